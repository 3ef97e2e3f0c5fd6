// pelkan-testhost --data-dir DIR [--port N] [--web-app-url URL] [--account-url URL]
// Serves the embedded interface and the real native methods on 127.0.0.1;
// the first line of standard output is the page address with its token.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "host/csp.h"
#include "host/file_server.h"
#include "host/files.h"
#include "host/locations.h"
#include "host/startup.h"
#include "testhost/server.h"
#include "testhost/test_shell.h"

using namespace pelkan;

namespace {

int usage() {
  std::fprintf(stderr, "usage: pelkan-testhost --data-dir DIR [--port N] [--web-app-url URL] [--account-url URL]\n");
  return 2;
}

int fatal(const std::string& message) {
  std::fprintf(stderr, "pelkan-testhost: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir;
  int port = 0;
  Config config = buildConfig();
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return usage();
    std::string value = argv[++i];
    if (arg == "--data-dir")
      dir = value;
    else if (arg == "--port") {
      char* end = nullptr;
      long p = std::strtol(value.c_str(), &end, 10);
      if (end == value.c_str() || *end != '\0' || p < 0 || p > 65535) return usage();
      port = static_cast<int>(p);
    } else if (arg == "--web-app-url")
      config.webAppUrl = value;
    else if (arg == "--account-url")
      config.accountApiUrl = value;
    else
      return usage();
  }
  if (dir.empty()) return usage();

  // Signals are taken by one thread with sigwait, so they are blocked in
  // every thread started from here on.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  Locations loc;
  loc.dir = dir;
  loc.instanceId = "com.pelkan.desktop.dev." + baseName(dir);
  loc.appId = applicationId(loc.instanceId);
  loc.development = true;

  auto policy = contentSecurityPolicy(embeddedFiles(), config.webAppUrl);
  if (!policy) return fatal(policy.error().message());
  auto app = makeApp(loc, config);
  if (!app) return fatal(app.error().message());
  testhost::TestShell shell(dir);
  (*app)->shell = &shell;

  std::string token = testhost::randomToken();
  if (token.empty()) return fatal("no random source for the token");
  testhost::Server server(*app, withPolicy(*policy)(fileServer(embeddedFiles())), token);
  auto bound = server.bind(port);
  if (!bound) return fatal(bound.error().message());
  std::printf("http://127.0.0.1:%d/?token=%s\n", *bound, token.c_str());
  std::fflush(stdout);

  std::thread waiter([&] {
    int sig = 0;
    sigwait(&signals, &sig);
    server.stop();
  });
  server.run();
  // run() also returns when listening fails; wake the waiter either way.
  pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  (*app)->close();
  (*app)->shell = nullptr;
  return 0;
}
