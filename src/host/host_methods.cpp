/*
 * Registers the methods that save a file through a dialog, report the web application's address
 * and open its pages in the browser, and builds the menu table. Each method checks its arguments
 * before acting. Those that need app.shell look it up at call time, so they can be installed
 * before a shell is attached. The lambdas hold App by reference and live in its own method table.
 */
#include "host/host_methods.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/base64.h"

namespace pelkan {
namespace {

std::string lastElement(std::string_view name) {
  // Both separators: the name comes from the interface, whatever the platform.
  // Trailing ones are dropped, as path functions do ("exports/" is "exports").
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.remove_suffix(1);
  // "C:\dir/a.json" gives "a.json"; a name made only of separators gives an empty string.
  size_t cut = name.find_last_of("/\\");
  return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

Result<void> writeFile(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errnoError("open " + path, errno));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      // A signal arrived before any byte was written, so the same range is tried again.
      if (errno == EINTR) continue;
      // Saved first because close may overwrite errno.
      int err = errno;
      ::close(fd);
      return fail(errnoError("write " + path, err));
    }
    // write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers the
    // other 6.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // Some file systems report a failed write only at close, so success is not claimed before this
  // check.
  if (::close(fd) != 0) return fail(errnoError("close " + path, errno));
  return {};
}

Result<std::string> openPage(App& app, std::string_view tab) {
  if (!app.shell) return fail("no shell to open the browser");
  PELKAN_TRYV(app.shell->openUrl(app.config.webAppUrl + "/login?from=desktop&tab=" + std::string(tab)));
  return std::string("null");
}

}  // namespace

void installHostMethods(App& app) {
  app.add("SaveFile", [&app](const json::Value& a, std::stop_token) -> Result<std::string> {
    json::Args args(a);
    PELKAN_TRYV(args.atMost(2));
    std::string name = PELKAN_TRY(args.string(0, "file name"));
    std::string content = PELKAN_TRY(args.string(1, "content"));
    // Base64 lets arbitrary bytes travel in a JSON string. Decoding comes before the dialog, so
    // malformed content fails without asking the user for a place.
    std::string bytes = PELKAN_TRY(base64::decode(content));
    if (!app.shell) return fail("no shell to show the save dialog");
    auto chosen = app.shell->saveFileDialog(lastElement(name));
    if (!chosen) return fail(Error::wrap("open the save dialog", std::move(chosen).error()));
    // The outer result says whether the dialog worked, the inner one whether a path was chosen. No
    // path is an ordinary answer, not an error.
    if (!*chosen) return std::string("false");
    PELKAN_TRYV(writeFile(**chosen, bytes));
    return std::string("true");
  });
  app.add("WebApp", [&app](const json::Value& a, std::stop_token) -> Result<std::string> {
    PELKAN_TRYV(json::Args(a).atMost(0));
    return json::quote(app.config.webAppUrl);
  });
  app.add("OpenSignUp", [&app](const json::Value& a, std::stop_token) -> Result<std::string> {
    PELKAN_TRYV(json::Args(a).atMost(0));
    return openPage(app, "signup");
  });
  app.add("OpenForgotPassword", [&app](const json::Value& a, std::stop_token) -> Result<std::string> {
    PELKAN_TRYV(json::Args(a).atMost(0));
    return openPage(app, "forgot");
  });
}

std::vector<shell::Menu> menu() {
  return {
      {"Edit",
       {{"Undo", "<Control>z", "undo"},
        {"Redo", "<Control><Shift>z", "redo"},
        {},
        {"Cut", "<Control>x", "cut"},
        {"Copy", "<Control>c", "copy"},
        {"Paste", "<Control>v", "paste"},
        {"Delete", "BackSpace", "delete"},
        {},
        {"Select All", "<Control>a", "select-all"}}},
      {"View",
       {{"Actual Size", "<Control>0", "zoom-reset"},
        {"Zoom In", "<Control>plus", "zoom-in"},
        {"Zoom Out", "<Control>minus", "zoom-out"}}},
  };
}

}  // namespace pelkan
