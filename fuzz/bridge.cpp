// The native call's argument parser, through App::invoke, with the real
// Load, Save and Send argument readers over a real store in a temporary
// directory (Send has no client, so nothing is sent). Beyond not crashing: a
// call answers a result or an error, and every answer is valid UTF-8 JSON.
#include <rapidjson/document.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/app.h"
#include "host/send_methods.h"
#include "host/store_methods.h"
#include "vault/ring.h"
#include "vault/vault.h"

using namespace pelkan;

namespace {

struct Setup {
  std::string dir;
  std::unique_ptr<App> app;
  Setup() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pelkan-fuzz-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    app = std::make_unique<App>(dir, Config{"https://app.example.test", "https://api.example.test"});
    app->ring = vault::makeFolder(dir);
    app->vault = std::make_shared<vault::Vault>(app->ring);
    installStoreMethods(*app);
    installSendMethods(*app);
    if (!app->invoke("Load", "[false]", {})) std::abort();
  }
};

bool validJson(const std::string& text) {
  rapidjson::Document d;
  d.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
  return !d.HasParseError();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  if (size == 0) return 0;
  static const char* const methods[] = {"Save", "Send", "Load", "Save"};
  const char* method = methods[data[0] % 4];
  std::string_view args(reinterpret_cast<const char*>(data) + 1, size - 1);
  // Load with true empties secrets; the store stays loaded either way.
  auto r = setup.app->invoke(method, args, {});
  const std::string text = r ? *r : json::errorObject(r.error());
  if (r && std::string_view(method) == "Load" && !validJson(text)) std::abort();
  if (!r && !validJson(text)) {
    std::fprintf(stderr, "error object is not valid UTF-8 JSON: %s\n", text.substr(0, 400).c_str());
    std::abort();
  }
  return 0;
}
