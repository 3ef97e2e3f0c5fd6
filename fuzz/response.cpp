// The response reader: whatever bytes a server writes back reach the send
// operation through a raw socket on 127.0.0.1, as from a real server. Beyond
// not crashing: what comes back, a response or a failure, is valid UTF-8 JSON.
//
// Every hop other than 127.0.0.1 goes to a proxy on a loopback port where
// nothing listens, so that no redirect the input writes leaves the machine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <rapidjson/document.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "base/json.h"
#include "send/client.h"

using namespace pelkan;

namespace {

int listenLoopback(int& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0) std::abort();
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// Answers every connection with the current input, then closes it.
struct Server {
  std::mutex mu;
  std::string answer;
  int fd = -1, port = 0;

  Server() {
    fd = listenLoopback(port);
    std::thread([this] {
      for (;;) {
        int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::string head;
        char buf[4096];
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
          ssize_t n = ::recv(c, buf, sizeof buf, 0);
          if (n <= 0) break;
          head.append(buf, static_cast<size_t>(n));
        }
        std::string out;
        {
          std::lock_guard lock(mu);
          out = answer;
        }
        ::send(c, out.data(), out.size(), MSG_NOSIGNAL);
        ::shutdown(c, SHUT_WR);
        while (::recv(c, buf, sizeof buf, 0) > 0) {}
        ::close(c);
      }
    }).detach();
  }
};

bool validJson(const std::string& text) {
  rapidjson::Document d;
  d.Parse<rapidjson::kParseValidateEncodingFlag>(text.c_str(), text.size());
  return !d.HasParseError();
}

struct Setup {
  Server server;
  int closedPort = 0;
  std::unique_ptr<send::Client> client;
  Setup() {
    listenClosed();
    const std::string proxy = "http://127.0.0.1:" + std::to_string(closedPort);
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      ::setenv(name, proxy.c_str(), 1);
    ::setenv("no_proxy", "127.0.0.1", 1);
    ::setenv("NO_PROXY", "127.0.0.1", 1);
    send::ClientOptions options;
    options.deadline = std::chrono::seconds(5);
    client = std::make_unique<send::Client>("Pelkan/fuzz", options);
  }
  // A port bound but never listening: connections are refused.
  void listenClosed() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    closedPort = ntohs(a.sin_port);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;
  {
    std::lock_guard lock(setup.server.mu);
    setup.server.answer.assign(reinterpret_cast<const char*>(data), size);
  }
  send::Request r;
  r.method = size % 2 ? "GET" : "HEAD";
  r.url = "http://127.0.0.1:" + std::to_string(setup.server.port) + "/fuzz";
  r.headers.push_back({"Accept-Encoding", "gzip, deflate, br, zstd"});
  auto response = setup.client->send(r);
  const std::string text = response ? send::toJson(*response) : json::errorObject(response.error());
  if (!validJson(text)) {
    std::fprintf(stderr, "not valid UTF-8 JSON: %s\n", text.substr(0, 400).c_str());
    std::abort();
  }
  return 0;
}
