#include "send/hop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/ascii.h"
#include "net/loopback.h"
#include "send/build.h"

namespace pelkan::send {
namespace {

// A redirect body is kept only in case the redirect is not followed; past
// this the transfer stops, so that an endless one cannot hold the hop up,
// and the body, if it turns out final, is too large.
constexpr size_t kRedirectBodyLimit = 64u << 20;
// A little under libcurl's own limit of the request line and headers, which
// also holds what it adds itself.
constexpr size_t kRequestHeadLimit = (1u << 20) - 4096;

// A received header line's part without its blanks and line end.
std::string_view trimOws(std::string_view s) { return ascii::trim(s); }
using ascii::equalFold;

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// A Host override of blanks only would make libcurl send no Host at all.
std::optional<std::string> hostFault(std::string_view host) {
  if (auto fault = headerFault("Host", host)) return fault;
  if (blank(host)) return std::string("invalid Host header");
  return std::nullopt;
}

bool ipLiteral(const std::string& host) {
  unsigned char buf[16];
  return inet_pton(AF_INET, host.c_str(), buf) == 1 || inet_pton(AF_INET6, host.c_str(), buf) == 1;
}

const char* env(const char* upper, const char* lower) {
  const char* v = std::getenv(upper);
  if (!v || !*v) v = std::getenv(lower);
  return v && *v ? v : nullptr;
}

struct Proxy {
  std::string url;  // empty: direct
  std::string noProxy;
};

// Whether a NO_PROXY list names host: "*", the host itself, or a domain
// that holds it (with or without a leading dot), letters in any case.
bool excluded(std::string_view list, std::string_view host) {
  for (size_t from = 0; from <= list.size();) {
    size_t comma = list.find(',', from);
    std::string_view entry = ascii::trim(list.substr(from, comma == std::string_view::npos ? comma : comma - from));
    from = comma == std::string_view::npos ? list.size() + 1 : comma + 1;
    if (entry == "*") return true;
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry.ends_with('.')) entry.remove_suffix(1);
    if (entry.empty() || entry.size() > host.size()) continue;
    std::string_view tail = host.substr(host.size() - entry.size());
    if (ascii::equalFold(tail, entry) && (tail.size() == host.size() || host[host.size() - entry.size() - 1] == '.'))
      return true;
  }
  return false;
}

// The usual environment convention, read per request; loopback, in every
// spelling the resolver takes for it, is direct.
Proxy proxyFor(const Authority& target) {
  Proxy p;
  std::string_view host = target.host;
  if (host.ends_with('.')) host.remove_suffix(1);  // the root of the name space, not another name
  if (net::isLoopbackHost(host)) return p;
  const char* v = target.scheme == "https" ? env("HTTPS_PROXY", "https_proxy") : env("HTTP_PROXY", "http_proxy");
  if (!v) return p;
  const char* n = env("NO_PROXY", "no_proxy");
  // Decided here rather than by the transport alone, so that the name this
  // hop looks up, and its timing, are the target's.
  if (n && excluded(n, host)) return p;
  p.url = v;
  if (n) p.noProxy = n;
  return p;
}

// Checks one Content-Length field against the ones before it (in length):
// a list of equal decimal lengths that fit the transport's 63 bits.
std::optional<std::string> lengthFault(std::string_view value, std::optional<uint64_t>& length) {
  constexpr uint64_t kMost = static_cast<uint64_t>(std::numeric_limits<curl_off_t>::max());
  for (size_t from = 0;;) {
    size_t comma = value.find(',', from);
    std::string_view part = ascii::trim(value.substr(from, comma == std::string_view::npos ? comma : comma - from));
    uint64_t n = 0;
    if (part.empty()) return "the response's Content-Length is not a number";
    for (char c : part) {
      if (c < '0' || c > '9') return "the response's Content-Length is not a number";
      if (n > (kMost - static_cast<uint64_t>(c - '0')) / 10) return "the response's Content-Length is too large";
      n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (length && *length != n) return "the response has two different Content-Length values";
    length = n;
    if (comma == std::string_view::npos) return std::nullopt;
    from = comma + 1;
  }
}

size_t onHeader(char* data, size_t size, size_t n, void* p) {
  auto* hop = static_cast<Hop*>(p);
  std::string_view line(data, size * n);
  if (line.starts_with("HTTP/")) {
    if (!hop->firstByteAt) hop->firstByteAt = Clock::now();
    // A new response head (an interim 1xx may come first).
    hop->status = 0;
    hop->received.clear();
    hop->contentEncoding.clear();
    hop->location.clear();
    hop->contentLength.reset();
    size_t sp = line.find(' ');
    if (sp != std::string_view::npos) {
      std::string_view code = line.substr(sp + 1, 3);
      char digits[4] = {};
      code.copy(digits, 3);
      hop->status = std::atoi(digits);
    }
    return line.size();
  }
  if (hop->headComplete) return line.size();  // trailers are not headers
  if (line == "\r\n" || line == "\n") {
    if (hop->status >= 200) {
      hop->headComplete = true;
      hop->headAt = Clock::now();
      if (!followable(hop->status, hop->location)) {
        hop->decoder = std::make_unique<BodyDecoder>(encodingTokens(hop->contentEncoding));
        if (hop->contentLength)
          hop->decoder->expect(static_cast<size_t>(std::min<uint64_t>(*hop->contentLength, SIZE_MAX)));
      }
    }
    return line.size();
  }
  if ((line.front() == ' ' || line.front() == '\t') && !hop->received.empty()) {
    hop->received.back().value += " " + std::string(trimOws(line));  // folded line
    return line.size();
  }
  size_t colon = line.find(':');
  if (colon == std::string_view::npos) return line.size();
  Header h{std::string(trimOws(line.substr(0, colon))), std::string(trimOws(line.substr(colon + 1)))};
  if (equalFold(h.name, "content-encoding")) hop->contentEncoding.push_back(h.value);
  if (equalFold(h.name, "location") && hop->location.empty()) hop->location = h.value;
  if (equalFold(h.name, "content-length")) {
    // The transport would read a length it cannot hold as no length, and
    // take the last of several: either way a cut body would read as whole.
    if (auto fault = lengthFault(h.value, hop->contentLength)) {
      hop->answerFault = std::move(fault);
      return 0;
    }
  }
  hop->received.push_back(std::move(h));
  return line.size();
}

int onProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* hop = static_cast<Hop*>(p);
  if (!hop->wroteAt && ulnow >= static_cast<curl_off_t>(hop->uploadSize)) hop->wroteAt = Clock::now();
  return 0;
}

size_t onBody(char* data, size_t size, size_t n, void* p) {
  auto* hop = static_cast<Hop*>(p);
  size_t len = size * n;
  if (hop->decoder) {
    auto r = hop->decoder->write({data, len});
    if (!r) {
      hop->bodyError = std::move(r).error();
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    if (hop->raw.size() + len > kRedirectBodyLimit) {
      hop->rawOverflow = true;
      hop->raw.clear();
      return CURL_WRITEFUNC_ERROR;
    }
    hop->raw.append(data, len);
  }
  return len;
}

curl_socket_t onOpenSocket(void* p, curlsocktype, curl_sockaddr* address) {
  return static_cast<Sockets*>(p)->open(*address);
}

int onCloseSocket(void* p, curl_socket_t fd) {
  static_cast<Sockets*>(p)->close(fd);
  return 0;
}

// Called once the connection for the request is there, new or kept, before
// anything of the request is written.
int onPrereq(void* p, char*, char* localIp, int, int localPort) {
  auto* hop = static_cast<Hop*>(p);
  if (!hop->checkKept || !localIp) return CURL_PREREQFUNC_OK;
  curl_socket_t fd = hop->pool.sockets().byLocalEnd(localIp, localPort);
  if (fd == CURL_SOCKET_BAD) return CURL_PREREQFUNC_OK;
  pollfd waiting{fd, POLLIN, 0};
  if (::poll(&waiting, 1, 0) <= 0) return CURL_PREREQFUNC_OK;
  // Unasked-for bytes, or the peer's close: a stopped transfer that has
  // not sent anything makes libcurl close the connection.
  hop->staleConnection = true;
  return CURL_PREREQFUNC_ABORT;
}

std::string endKey(std::string_view ip, int port) { return std::string(ip) + " " + std::to_string(port); }

}  // namespace

curl_socket_t Sockets::open(const curl_sockaddr& address) {
  curl_socket_t fd = ::socket(address.family, address.socktype | SOCK_CLOEXEC, address.protocol);
  if (fd != CURL_SOCKET_BAD) unnamed_.push_back(fd);
  return fd;
}

void Sockets::close(curl_socket_t fd) {
  std::erase(unnamed_, fd);
  std::erase_if(named_, [&](const auto& entry) { return entry.second == fd; });
  ::close(fd);
}

curl_socket_t Sockets::byLocalEnd(std::string_view ip, int port) {
  // Each socket is named once, when first asked for after it connected.
  for (auto it = unnamed_.begin(); it != unnamed_.end();) {
    sockaddr_storage local{};
    socklen_t size = sizeof local;
    char text[INET6_ADDRSTRLEN] = {};
    int localPort = 0;
    if (::getsockname(*it, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
      if (local.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&local);
        inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        localPort = ntohs(a->sin_port);
      } else if (local.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&local);
        inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        localPort = ntohs(a->sin6_port);
      }
    }
    if (localPort == 0) {
      ++it;
      continue;
    }
    named_[endKey(text, localPort)] = *it;
    it = unnamed_.erase(it);
  }
  auto found = named_.find(endKey(ip, port));
  return found == named_.end() ? CURL_SOCKET_BAD : found->second;
}

Easy EasyPool::take() {
  {
    std::lock_guard lock(mu_);
    if (!spare_.empty()) {
      Easy e = std::move(spare_.back());
      spare_.pop_back();
      return e;
    }
  }
  Easy e(curl_easy_init());
  if (e) fixed(e.get());
  return e;
}

void EasyPool::give(Easy e) {
  if (!e) return;
  // The hop that owned these is gone.
  curl_easy_setopt(e.get(), CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(e.get(), CURLOPT_PRIVATE, nullptr);
  // libcurl keeps the last system error on the transfer and never clears
  // it, so a later failure would be explained by this one's: such a
  // transfer is not kept.
  long osErrno = 0;
  curl_easy_getinfo(e.get(), CURLINFO_OS_ERRNO, &osErrno);
  if (osErrno != 0) return;
  std::lock_guard lock(mu_);
  if (spare_.size() < kKeep) spare_.push_back(std::move(e));
}

void EasyPool::fixed(CURL* e) const {
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, onOpenSocket);
  curl_easy_setopt(e, CURLOPT_OPENSOCKETDATA, &sockets_);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETFUNCTION, onCloseSocket);
  curl_easy_setopt(e, CURLOPT_CLOSESOCKETDATA, &sockets_);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, onPrereq);
  curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 30L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 30L);
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, 90L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str());
}

Result<std::shared_ptr<Hop>> prepareHop(EasyPool& pool, const std::vector<Header>& headers, const Target& target,
                                        Clock::time_point deadline, bool fresh) {
  auto hop = std::make_shared<Hop>(pool);
  if (!hop->easy) return fail("could not create a transfer");
  CURL* e = hop->easy.get();
  const std::string& method = target.method;

  // libcurl builds a request head of at most 1 MiB and reports a longer one
  // as out of memory; it is refused here with the limit named.
  size_t headSize = target.url.size() + (target.host ? target.host->size() : 0);
  for (const Header& h : headers) headSize += h.name.size() + h.value.size() + 4;
  if (headSize > kRequestHeadLimit)
    return fail("the URL and headers are larger than 1 MB, the most a request can carry");

  // Headers: the first request's, less what the policy removed.
  List list;
  // The head stays the same once there is one; a failed append leaves the
  // list as it was.
  auto add = [&](const std::string& line) {
    if (curl_slist* head = curl_slist_append(list.get(), line.c_str()); head && !list) list.reset(head);
  };
  bool contentType = false;
  for (const Header& h : headers) {
    if (target.followed > 0 && h.name == "Referer") continue;
    if (target.stripCredentials && (h.name == "Authorization" || h.name == "Proxy-Authorization" || h.name == "Cookie"))
      continue;
    if (auto fault = headerFault(h.name, h.value)) return fail(*fault);
    if (h.name == "Content-Type") contentType = true;
    // libcurl drops a header whose value is only blanks, and "Name;" is its
    // way to send one with an empty value: such a header goes out empty.
    add(blank(h.value) ? h.name + ";" : h.name + ": " + h.value);
  }
  // An empty Host override means the URL's host.
  if (target.host && !target.host->empty()) {
    if (auto fault = hostFault(*target.host)) return fail(*fault);
    add("Host: " + *target.host);
  }
  // A HEAD answer has no body to wait for, and libcurl puts none on a HEAD
  // request: rather than drop the user's body unseen, the send is refused.
  if (method == "HEAD" && target.body) return fail("a HEAD request cannot carry a body; remove the body or use GET");
  // A POST, PUT or PATCH without a body still says its length is zero.
  const bool zeroLength = method == "POST" || method == "PUT" || method == "PATCH";
  const bool posted = method != "HEAD" && (target.body || zeroLength);
  // With a body libcurl would add these on its own; only the user's are
  // sent. Without one it adds neither, and every entry costs it a look.
  if (posted) {
    add("Expect:");
    if (!contentType) add("Content-Type:");
  }
  hop->headers = std::move(list);

  const std::string& url = target.url;
  auto a = authority(url);
  Proxy proxy = a ? proxyFor(*a) : Proxy{};

  curl_easy_setopt(e, CURLOPT_PRIVATE, hop.get());
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, hop->headers.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, hop->errbuf);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, hop.get());
  curl_easy_setopt(e, CURLOPT_WRITEDATA, hop.get());
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, hop.get());
  curl_easy_setopt(e, CURLOPT_PREREQDATA, hop.get());
  curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, fresh ? 1L : 0L);
  // Over TLS, records nobody asked for are normal (session tickets, HTTP/2
  // frames), so waiting bytes tell nothing there.
  hop->checkKept = !fresh && a && a->scheme == "http";
  // Waiting for a connection that might multiplex pays only where HTTP/2 is
  // offered, over TLS; libcurl would otherwise hold a cleartext send back
  // until the one before it ended.
  curl_easy_setopt(e, CURLOPT_PIPEWAIT, a && a->scheme == "https" ? 1L : 0L);
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOPROXY, proxy.noProxy.c_str());
  // Through a proxy the only name this client looks up is the proxy's.
  if (auto via = proxy.url.empty()
                     ? std::nullopt
                     : authority(proxy.url.find("://") == std::string::npos ? "http://" + proxy.url : proxy.url))
    hop->lookupHost = via->host;
  else if (a)
    hop->lookupHost = a->host;

  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<long long>(1, left)));

  // The method and body as a fresh handle has them (no body, GET), then
  // this hop's: a kept handle still holds the last request's.
  curl_easy_setopt(e, CURLOPT_POSTFIELDS, nullptr);
  curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
  curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, nullptr);
  long progress = 0;
  if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (posted) {
      hop->body = target.body.value_or("");
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop->body.size()));
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, hop->body.data());
      if (!hop->body.empty()) {
        hop->uploadSize = hop->body.size();
        progress = 1;
      }
    }
  }
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, progress ? 0L : 1L);
  return hop;
}

HopTimes hopTimes(Hop& hop) {
  CURL* e = hop.easy.get();
  curl_off_t lookup = 0, connect = 0, handshake = 0, pre = 0, start = 0;
  long connects = 0;
  curl_easy_getinfo(e, CURLINFO_NAMELOOKUP_TIME_T, &lookup);
  curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connect);
  curl_easy_getinfo(e, CURLINFO_APPCONNECT_TIME_T, &handshake);
  curl_easy_getinfo(e, CURLINFO_PRETRANSFER_TIME_T, &pre);
  curl_easy_getinfo(e, CURLINFO_STARTTRANSFER_TIME_T, &start);
  curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &connects);
  HopTimes t;
  t.newConnection = connects > 0;
  t.lookedUp = t.newConnection && !ipLiteral(hop.lookupHost);
  t.tls = t.newConnection && handshake > 0;
  t.answered = hop.status > 0;
  using us = std::chrono::microseconds;
  t.lookupDone = us(lookup);
  t.connected = us(connect);
  t.handshakeDone = us(handshake);
  t.written = us(pre);
  t.firstByte = us(start);
  // With a body, Waiting runs from its last byte written to the first byte
  // of the answer, on our own clock.
  if (hop.wroteAt && hop.firstByteAt && *hop.wroteAt <= *hop.firstByteAt) {
    t.written = {};
    t.firstByte = std::chrono::duration_cast<std::chrono::nanoseconds>(*hop.firstByteAt - *hop.wroteAt);
  }
  return t;
}

Failure transportFailure(Hop& hop, Clock::time_point deadline) {
  Failure f;
  f.curlCode = hop.result;
  long err = 0;
  curl_easy_getinfo(hop.easy.get(), CURLINFO_OS_ERRNO, &err);
  f.osErrno = static_cast<int>(err);
  f.text = hop.errbuf[0] ? std::string(hop.errbuf) : std::string(curl_easy_strerror(hop.result));
  if (hop.result == CURLE_OPERATION_TIMEDOUT && Clock::now() >= deadline) f.kind = Failure::Deadline;
  // The chunked reader words it as a read failure: "Out of memory in chunked-encoding".
  const bool overLimit = hop.result == CURLE_OUT_OF_MEMORY || f.text.starts_with("Out of memory");
  if (overLimit && hop.firstByteAt) {
    f.text = hop.headComplete ? "the response's trailers are larger than 64 KB, the most that are read"
                              : "a response header line is larger than 100 KB, the most that is read";
  }
  f.lookupHost = hop.lookupHost;
  return f;
}

}  // namespace pelkan::send
