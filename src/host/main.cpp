// Pelkan: one window over the embedded interface and its native methods.
#include <cstdio>

#include "base/cli.h"

#include "host/csp.h"
#include "host/file_server.h"
#include "host/host_methods.h"
#include "host/startup.h"
#include "host/store_methods.h"
#include "shell/gtk.h"

using namespace pelkan;

namespace {

constexpr std::string_view kHelp =
    "Usage: pelkan [--help | --version]\n"
    "\n"
    "Pelkan, a lightweight API client: compose HTTP requests, keep them in collections,\n"
    "send them from this computer and read the response with its timing.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Environment:\n"
    "  PELKAN_DATA_DIR  keep the workspace in this directory (development: secrets are\n"
    "                   sealed under a key kept in a file there, not in the key ring)\n"
    "\n"
    "The workspace lives in $XDG_CONFIG_HOME/Pelkan (~/.config/Pelkan by default).\n"
    "A second start with the same workspace brings the running window to the front.\n";

int fatal(const Error& e) {
  std::fprintf(stderr, "pelkan: %s\n", e.message().c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A status here means the command line has been dealt with, so the program ends before any
  // start-up work.
  if (auto status = cli::handle({"pelkan", PELKAN_VERSION, kHelp}, argc, argv)) return *status;
  auto loc = locations(processEnvironment());
  if (!loc) return fatal(loc.error());
  Config config = buildConfig();
  auto policy = contentSecurityPolicy(embeddedFiles(), config.webAppUrl);
  if (!policy) return fatal(policy.error());
  auto app = makeLocalApp(*loc, config);

  auto shell = shell::makeGtkApplication(argc, argv);
  // A borrowed pointer: main owns the shell, and App must not use it after the shell is gone.
  app->shell = shell.get();

  shell::Settings settings;
  settings.name = std::string(kAppName);
  settings.description = std::string(kAppDescription);
  // The cleaned id, since the shell refuses some characters that instanceId may hold.
  settings.instanceId = loc->appId;
  settings.assets = fileServer(embeddedFiles());
  settings.middleware = withPolicy(*policy);
  // The captured shared pointer keeps App alive for as long as the shell holds this callback.
  settings.service = [a = app](std::string_view method, std::string_view args, std::stop_token stop) {
    return a->invoke(method, args, std::move(stop));
  };
  settings.onShutdown = [a = app] { a->close(); };
  // The same origin goes into the policy's frame-src; the two must agree for the web application
  // to be framed.
  settings.frameOrigins = {config.webAppUrl};
  shell::WindowSettings& window = settings.window;
  window.name = "main";
  window.title = std::string(kAppName);
  window.iconName = "com.pelkan.desktop";  // the installed icon, also for development instances
  window.width = 1360;
  window.height = 860;
  window.minWidth = 1024;
  window.minHeight = 600;
  if (auto r = shell->configure(std::move(settings)); !r) return fatal(r.error());
  // Another instance has taken over the start. Leaving before loadEarly keeps this process from
  // opening the workspace that instance is using.
  if (shell->handedOver()) return 0;
  // Started before connectApp so that reading the workspace overlaps with making the network
  // clients.
  loadEarly(*app);
  // The page's process is starting by now; the network clients are made
  // while it does (they are not called before the page is in).
  if (auto r = connectApp(*app, config); !r) {
    // The early load may still be running with a reference to App; the store's close step waits
    // for it and then shuts the store.
    app->close();
    return fatal(r.error());
  }

  shell->setMenu(menu());
  shell->createWindow();
  if (auto r = shell->run(); !r) return fatal(r.error());
  // The shell is declared after app and so is destroyed first; clearing the pointer keeps App from
  // holding a dangling one.
  app->shell = nullptr;
  return 0;
}
