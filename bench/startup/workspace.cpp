// Grows a workspace the program has saved (its first-run samples and tab)
// to COUNT requests, through the store the program itself uses: each new
// request is a copy of a stored one under its own id, name and place.
// Usage: startup_workspace DATA_DIR COUNT
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/json.h"
#include "store/store.h"
#include "vault/ring.h"
#include "vault/vault.h"

namespace {

template <class T>
T must(pelkan::Result<T> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "startup_workspace: %s: %s\n", what, r.error().message().c_str());
    std::exit(1);
  }
  return std::move(*r);
}
void must(pelkan::Result<void> r, const char* what) {
  if (!r) {
    std::fprintf(stderr, "startup_workspace: %s: %s\n", what, r.error().message().c_str());
    std::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: startup_workspace DATA_DIR COUNT\n");
    return 2;
  }
  std::string dir = argv[1];
  long count = std::atol(argv[2]);
  // A data directory named by the environment keeps its keys in files there.
  auto vault = std::make_shared<pelkan::vault::Vault>(pelkan::vault::makeFolder(dir));
  auto store = must(pelkan::store::Store::open(dir, vault), "open");
  auto ws = must(store->load(false), "load");
  auto& requests = ws.lists[2];
  if (requests.empty()) {
    std::fprintf(stderr, "startup_workspace: %s holds no request to copy\n", dir.c_str());
    return 1;
  }
  const std::string model = requests.front();
  for (long i = static_cast<long>(requests.size()); i < count; ++i) {
    auto doc = must(pelkan::json::parse(model), "parse");
    auto& a = doc.GetAllocator();
    std::string n = std::to_string(i);
    doc["id"].SetString(("bench_req_" + n).c_str(), a);
    doc["name"].SetString(("Request " + n).c_str(), a);
    char key[32];
    std::snprintf(key, sizeof key, "z%08ld", i);  // after the samples, in order
    doc["sortKey"].SetString(key, a);
    doc["url"].SetString(("{{baseUrl}}/posts/" + n).c_str(), a);
    requests.push_back(pelkan::json::stringify(doc));
  }
  must(store->save(ws), "save");
  must(store->close(), "close");
  std::printf("%zu requests in %s\n", requests.size(), dir.c_str());
  return 0;
}
