// pelkan-account-service: the account service and the web application's
// pages on loopback, for development and tests. The first line of standard
// output is the base address; e-mail codes follow as "code for <e-mail>: <digits>".
#include <httplib.h>
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service.h"

namespace {

constexpr const char* kUsage =
    "usage: pelkan-account-service [--port N] [--user EMAIL:PASSWORD]... [--withhold-bot-check | --fail-bot-check]\n"
    "                              [--code-ttl SECONDS] [--session-ttl SECONDS] [--resend-after SECONDS]\n"
    "Serves on 127.0.0.1 (port 0 picks a free one) and prints the base address first.\n";

bool number(const char* text, long max, long& out) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, out);
  return ec == std::errc() && p == end && out >= 0 && out <= max;
}

int usage(const std::string& problem) {
  std::fprintf(stderr, "pelkan-account-service: %s\n%s", problem.c_str(), kUsage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using pelkan::accountservice::Options;
  Options options;
  long port = 0;
  std::vector<std::string> users;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    long n = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (arg == "--port") {
      const char* v = value();
      if (!v || !number(v, 65535, port)) return usage("--port takes a number from 0 to 65535");
    } else if (arg == "--user") {
      const char* v = value();
      if (!v || !std::strchr(v, ':')) return usage("--user takes EMAIL:PASSWORD");
      users.emplace_back(v);
    } else if (arg == "--withhold-bot-check") {
      options.botCheck = Options::BotCheck::Withhold;
    } else if (arg == "--fail-bot-check") {
      options.botCheck = Options::BotCheck::Fail;
    } else if (arg == "--code-ttl" || arg == "--session-ttl" || arg == "--resend-after") {
      const char* v = value();
      if (!v || !number(v, 10L * 365 * 24 * 3600, n)) return usage(arg + " takes a number of seconds");
      (arg == "--code-ttl"      ? options.codeLifetime
       : arg == "--session-ttl" ? options.sessionLifetime
                                : options.resendAfter) = std::chrono::seconds(n);
    } else {
      return usage("unknown argument " + arg);
    }
  }

  // Codes go to standard output, one whole line at a time, even when several
  // requests run at once.
  std::mutex out;
  pelkan::accountservice::Service service(options, [&out](std::string_view line) {
    std::lock_guard lock(out);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  });
  for (const std::string& u : users) {
    size_t colon = u.find(':');
    if (!service.addUser(u.substr(0, colon), u.substr(colon + 1)))
      return usage("--user needs a usable e-mail address before the colon");
  }

  // Signals are taken by one thread that stops the server; handlers could not.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  server.set_payload_max_length(64 * 1024);  // every form and JSON body here is tiny
  service.install(server);
  server.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // Paths only: bodies and headers carry passwords, codes and tokens.
    std::fprintf(stderr, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
  });
  int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                        : (server.bind_to_port("127.0.0.1", static_cast<int>(port)) ? static_cast<int>(port) : -1);
  if (bound <= 0) {
    std::fprintf(stderr, "pelkan-account-service: cannot listen on 127.0.0.1:%ld\n", port);
    return 1;
  }
  {
    std::lock_guard lock(out);
    std::printf("http://127.0.0.1:%d\n", bound);
    std::fflush(stdout);
  }

  std::thread stopper([&] {
    int sig = 0;
    sigwait(&stopSignals, &sig);
    server.stop();
  });
  bool ok = server.listen_after_bind();
  // The server may also end on its own; wake the stopper so it can be joined.
  pthread_kill(stopper.native_handle(), SIGTERM);
  stopper.join();
  return ok ? 0 : 1;
}
