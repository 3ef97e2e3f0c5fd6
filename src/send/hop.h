#pragma once
// One request on the wire: the libcurl transfer that carries it, what its
// callbacks gather as the answer arrives, and how it is set up.
#include <curl/curl.h>

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "net/curl.h"
#include "send/decode.h"
#include "send/explain.h"
#include "send/handoff.h"
#include "send/redirect.h"
#include "send/timer.h"
#include "send/types.h"

namespace pelkan::send {

using Clock = std::chrono::steady_clock;

using net::Easy;
using net::List;

// The sockets of the engine's connections, so that a kept connection can be
// looked at before a request goes out on it. Engine thread only: libcurl
// opens, closes and hands connections over inside the engine's calls.
class Sockets {
 public:
  curl_socket_t open(const curl_sockaddr& address);
  void close(curl_socket_t fd);
  // The socket whose local end is ip and port, or CURL_SOCKET_BAD.
  curl_socket_t byLocalEnd(std::string_view ip, int port);

 private:
  std::vector<curl_socket_t> unnamed_;                       // local end not known yet
  std::map<std::string, curl_socket_t, std::less<>> named_;  // "ip port"
};

// Easy handles kept for the next request: creating and freeing one per
// request costs more than the request itself on a kept-alive connection.
// What is the same for every request is set once, when a handle is made; a
// kept handle is not reset, so every hop sets each of the other options
// anew (see prepareHop) and nothing of one request reaches the next.
class EasyPool {
 public:
  explicit EasyPool(std::string caFile) : caFile_(std::move(caFile)) {}

  Easy take();
  void give(Easy e);
  Sockets& sockets() { return sockets_; }

 private:
  void fixed(CURL* e) const;

  static constexpr size_t kKeep = 64;
  const std::string caFile_;
  std::mutex mu_;  // guards spare_
  std::vector<Easy> spare_;
  Sockets sockets_;
};

// The sender fills a hop, the engine runs it and its callbacks, and hands it
// back once libcurl is done with it.
struct Hop {
  explicit Hop(EasyPool& p) : pool(p), easy(p.take()) {}
  ~Hop() { pool.give(std::move(easy)); }
  Hop(const Hop&) = delete;
  Hop& operator=(const Hop&) = delete;

  EasyPool& pool;
  uint64_t id = 0;
  Easy easy;
  std::string lookupHost;  // the name this hop's connection is made to
  List headers;
  std::string body;
  char errbuf[CURL_ERROR_SIZE] = {};

  // Filled on the engine thread while the transfer runs.
  int status = 0;
  bool headComplete = false;
  Clock::time_point headAt;
  // When a body goes out, the transport's own marks for it do not bound
  // Waiting; these mark when it was all written and when the answer began.
  size_t uploadSize = 0;
  std::optional<Clock::time_point> wroteAt, firstByteAt;
  std::vector<Header> received;
  std::vector<std::string> contentEncoding;
  std::string location;
  std::optional<uint64_t> contentLength;
  // Why the answer cannot be read as HTTP (lying or conflicting lengths):
  // the transfer stops at once and the send fails with this.
  std::optional<std::string> answerFault;
  std::unique_ptr<BodyDecoder> decoder;  // none for a redirect candidate
  std::string raw;                       // a redirect candidate's body
  bool rawOverflow = false;
  std::optional<Error> bodyError;

  // Checked before the request goes out on a kept plain-HTTP connection:
  // bytes already waiting there were never asked for, and would be read as
  // this request's answer. Such a hop stops unsent and is made again on a
  // fresh connection.
  bool checkKept = false;
  bool staleConnection = false;

  // Set once by the engine.
  CURLcode result = CURLE_OK;
  bool cancelled = false;
  Completion done;
};

// A hop for target, with the first request's headers less what the
// redirect policy removed. Fails with the reason when the request cannot go
// on the wire as it stands.
// fresh: on a new connection, not a kept one.
Result<std::shared_ptr<Hop>> prepareHop(EasyPool& pool, const std::vector<Header>& headers, const Target& target,
                                        Clock::time_point deadline, bool fresh = false);

// The finished hop's connection events.
HopTimes hopTimes(Hop& hop);
// The finished hop's transport failure; deadline is the send's.
// libcurl reports a response header line or trailers past its limits as out
// of memory; the failure names the limit instead.
Failure transportFailure(Hop& hop, Clock::time_point deadline);

}  // namespace pelkan::send
