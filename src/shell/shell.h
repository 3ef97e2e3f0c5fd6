#pragma once
// The desktop application shell the host talks to. Backends: gtk.* (WebKitGTK
// on Linux); room for win.* later.
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace pelkan::shell {

struct AssetRequest {
  std::string path;  // URL path as requested, e.g. "/assets/app.js"
};

struct AssetResponse {
  int status = 200;
  std::string contentType;
  std::string_view body;  // static data
  std::string owned;      // when not empty, the body (and `body` is ignored)
  std::vector<std::pair<std::string, std::string>> headers;
};

using AssetHandler = std::function<AssetResponse(const AssetRequest&)>;
using Middleware = std::function<AssetHandler(AssetHandler)>;

// The one bound native object: a call by method name with the JSON text of
// its arguments and a cancellation, answered with JSON text or an error.
using NativeCall = std::function<Result<std::string>(std::string_view method, std::string_view args, std::stop_token)>;

struct MenuItem {
  std::string label;
  std::string accelerator;  // GTK accelerator syntax, e.g. "<Control>z"
  std::string action;       // "undo", "redo", "cut", "copy", "paste", "delete", "select-all",
                            // "zoom-reset", "zoom-in", "zoom-out"; empty for a separator
};
struct Menu {
  std::string label;
  std::vector<MenuItem> items;
};

struct WindowSettings {
  std::string name = "main";
  std::string title;
  std::string iconName;  // from the desktop's icon theme; empty keeps the default
  int width = 0, height = 0;
  int minWidth = 0, minHeight = 0;
  std::string startPage = "/";
  bool devTools = false;
  bool zoomGestures = false;
};

struct Settings {
  std::string name;
  std::string description;
  std::string instanceId;  // single instance per id
  AssetHandler assets;
  Middleware middleware;
  NativeCall service;
  std::function<void()> onShutdown;
  // Origins other than the interface's own that a frame of the page may load
  // (the web application's bot-check page). Nothing else is navigated to.
  std::vector<std::string> frameOrigins;
  // The main window. Its web view is made and starts loading the start page
  // right after the single-instance check, so the page's process starts
  // while the rest is set up; the window itself follows (createWindow).
  WindowSettings window;
};

class Shell {
 public:
  virtual ~Shell() = default;

  // Save-file dialog on the current window, proposing `suggestedName`.
  // Returns the chosen path, or nothing when the user cancelled. Safe to call
  // from any thread; waits for the user.
  virtual Result<std::optional<std::string>> saveFileDialog(std::string_view suggestedName) = 0;
  // Opens the address in the system browser without waiting for it.
  virtual Result<void> openUrl(std::string_view url) = 0;
};

// A platform backend: configured with settings, given the menu and the main
// window, then run until the application quits.
class Application : public Shell {
 public:
  // Hands over to a running instance with the same id when there is one;
  // then `handedOver()` is true and the process should exit 0.
  virtual Result<void> configure(Settings settings) = 0;
  virtual bool handedOver() const = 0;
  virtual void setMenu(std::vector<Menu> menu) = 0;
  // Puts the web view, already loading, in the main window.
  virtual void createWindow() = 0;
  virtual Result<void> run() = 0;
};

}  // namespace pelkan::shell
