#pragma once
// Real servers on loopback for the send tests: a raw HTTP/1.1 server whose
// requests are kept byte for byte, a TLS server, nghttpd for HTTP/2, a
// forward proxy, and a test CA made with the openssl command.
#include <sys/types.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "send/types.h"

namespace pelkan::send::test {

struct Seen {
  std::string head;  // request line and headers exactly as received
  std::string method, target;
  std::vector<Header> headers;
  std::string body;
  // The first value of a header (case-insensitive), or nothing.
  const std::string* header(std::string_view name) const;
  size_t count(std::string_view name) const;
};

struct Reply {
  std::string bytes;  // the whole response as sent
  bool close = false;
  std::function<void(int fd)> stream;  // sends more after bytes, then the connection closes
  int delayMs = 0;
};

// A reply with status, extra header lines and body; Content-Length is added.
Reply reply(int status, std::string_view headers, std::string_view body);

class RawServer {
 public:
  using Handler = std::function<Reply(const Seen&)>;
  enum Mode { Http, CloseAtOnce, Silent, AnswerAnything };
  explicit RawServer(Handler h, Mode mode = Http);
  ~RawServer();
  int port() const { return port_; }
  std::string url(std::string_view path, std::string_view host = "127.0.0.1") const;
  std::vector<Seen> seen() const;
  int connections() const { return connections_; }
  int closedByPeer() const { return closedByPeer_; }
  // Request bytes taken from every connection so far.
  size_t bytesIn() const { return bytesIn_; }

 private:
  void accept();
  void serve(int fd);
  Handler handler_;
  Mode mode_;
  int listen_ = -1, port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0}, closedByPeer_{0};
  std::atomic<size_t> bytesIn_{0};
  mutable std::mutex mu_;  // guards seen_ and workers_
  std::vector<Seen> seen_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

// A CA and leaf certificates for 127.0.0.1, localhost and this machine's
// name, made once per test program.
struct Pki {
  std::string dir, caFile, leafCert, leafKey, selfCert, selfKey;
  static const Pki& get();
};

// cpp-httplib's TLS server with a handler over the same Seen record.
class TlsServer {
 public:
  TlsServer(const std::string& cert, const std::string& key, std::function<Reply(const Seen&)> handler);
  ~TlsServer();
  int port() const { return port_; }
  std::string url(std::string_view path, std::string_view host = "localhost") const;
  std::vector<Seen> seen() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int port_ = 0;
};

// A child process stopped (by its id) when this goes away.
class Process {
 public:
  Process(std::vector<std::string> argv);
  ~Process();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

// pelkan-send run on one request (JSON): its exit status, what it printed
// and its peak resident memory in KiB. The peak includes this process's size
// when it was spawned.
struct ProgramRun {
  int exit = -1;
  std::string output;
  long peakKiB = 0;
};
ProgramRun runSendProgram(const std::string& requestJson);

int freePort();
// A socket listening on 127.0.0.1 at a port the system picks (set in port);
// -1 when none could be made.
int listenLoopback(int backlog, int& port);
bool waitListening(int port, int timeoutMs = 5000);
// A fresh folder, removed when the program ends.
std::string tempDir(std::string_view tag);
// The full path of a program, looking in the sbin folders too.
std::string findProgram(std::string_view name);
// The machine's own name, when it resolves to loopback only; else empty.
std::string loopbackHostName();

// Compression with the real libraries.
std::string gzip(std::string_view data, int level = 6);
std::string zlibWrap(std::string_view data);
std::string rawDeflate(std::string_view data, int level = 6);
std::string brotli(std::string_view data);
std::string zstd(std::string_view data);

}  // namespace pelkan::send::test
