#include "send/client.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/base64.h"
#include "send/build.h"
#include "send/decode.h"
#include "send/explain.h"
#include "send/timer.h"

namespace pelkan::send {
namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// A redirect body is kept only in case the redirect is not followed; past
// this the transfer stops, so that an endless one cannot hold the hop up,
// and the body, if it turns out final, is too large.
constexpr size_t kRedirectBodyLimit = 64u << 20;

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

// ASCII only, without the locale: header names are tokens.
bool equalFold(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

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

bool loopback(const std::string& host) {
  if (equalFold(host, "localhost")) return true;
  unsigned char b[16];
  if (inet_pton(AF_INET, host.c_str(), b) == 1) return b[0] == 127;
  if (inet_pton(AF_INET6, host.c_str(), b) == 1) {
    static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(b, one, 16) == 0 || (std::memcmp(b, mapped, 12) == 0 && b[12] == 127);
  }
  return false;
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

// The usual environment convention, read per request; loopback is direct.
Proxy proxyFor(const Authority& target) {
  Proxy p;
  if (loopback(target.host)) return p;
  const char* v = target.scheme == "https" ? env("HTTPS_PROXY", "https_proxy") : env("HTTP_PROXY", "http_proxy");
  if (!v) return p;
  p.url = v;
  if (const char* n = env("NO_PROXY", "no_proxy")) p.noProxy = n;
  return p;
}

size_t onHeader(char* data, size_t size, size_t n, void* p);
size_t onBody(char* data, size_t size, size_t n, void* p);
int onProgress(void* p, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);

// Easy handles kept for the next request: creating and freeing one per
// request costs more than the request itself on a kept-alive connection.
// What is the same for every request is set once, when a handle is made; a
// kept handle is not reset, so every hop sets each of the other options
// anew (see prepareHop) and nothing of one request reaches the next.
class EasyPool {
 public:
  explicit EasyPool(std::string caFile) : caFile_(std::move(caFile)) {}

  Easy take() {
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
  void give(Easy e) {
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

 private:
  void fixed(CURL* e) const {
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(e, CURLOPT_HTTP_CONTENT_DECODING, 0L);
    curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, 30L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, 30L);
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, 90L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str());
  }

  static constexpr size_t kKeep = 64;
  const std::string caFile_;
  std::mutex mu_;  // guards spare_
  std::vector<Easy> spare_;
};

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until ready() holds or the budget is spent; true when it holds. A
// thread that has just gone to sleep costs tens of microseconds to wake on a
// loaded or virtual machine, more than a loopback exchange, so both sides of
// a hand-off first wait a little awake.
template <typename F>
bool spinFor(std::chrono::microseconds budget, F ready) {
  const auto until = Clock::now() + budget;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      cpuRelax();
    }
    if (Clock::now() >= until) return ready();
  }
}

// Tells the sender its hop is over. The engine's last touch of the hop is one
// atomic exchange; the futex wake after it uses the address only as a key, so
// the sender may free the hop the moment it sees the flag.
class Completion {
 public:
  void set() {
    if (state_.exchange(kDone, std::memory_order_acq_rel) == kSleeping)
      ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
  // Spins for at most spin before it sleeps.
  void wait(std::chrono::microseconds spin) {
    if (spin.count() > 0 && spinFor(spin, [&] { return state_.load(std::memory_order_acquire) == kDone; })) return;
    uint32_t expected = kRunning;
    if (!state_.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel)) return;  // done meanwhile
    while (state_.load(std::memory_order_acquire) != kDone)
      ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&state_), FUTEX_WAIT_PRIVATE, kSleeping, nullptr, nullptr, 0);
  }

 private:
  static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
  static constexpr uint32_t kRunning = 0, kDone = 1, kSleeping = 2;
  std::atomic<uint32_t> state_{kRunning};
};

}  // namespace

// One request on the wire. The sender fills it, the engine runs it and its
// callbacks, and hands it back once libcurl is done with it.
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
  size_t contentLength = 0;
  std::unique_ptr<BodyDecoder> decoder;  // none for a redirect candidate
  std::string raw;                       // a redirect candidate's body
  bool rawOverflow = false;
  std::optional<Error> bodyError;

  // Set once by the engine.
  CURLcode result = CURLE_OK;
  bool cancelled = false;
  Completion done;
};

namespace {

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
    hop->contentLength = 0;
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
      if (!(isRedirect(hop->status) && !hop->location.empty())) {
        hop->decoder = std::make_unique<BodyDecoder>(encodingTokens(hop->contentEncoding));
        if (hop->contentLength) hop->decoder->expect(hop->contentLength);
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
  if (equalFold(h.name, "content-length")) hop->contentLength = std::strtoull(h.value.c_str(), nullptr, 10);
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

}  // namespace

struct Client::Engine {
  struct Command {
    enum { Add, Cancel } what;
    Hop* hop = nullptr;  // Add
    uint64_t id = 0;     // Cancel
  };

  CURLM* multi = nullptr;
  std::mutex mu;  // guards queue and stopping
  std::vector<Command> queue;
  bool stopping = false;
  // Posted commands not yet taken, and whether the engine sleeps in
  // curl_multi_poll: a sender wakes it only then, saving a system call and a
  // wake-up per send while it spins.
  std::atomic<size_t> queued{0};
  std::atomic<bool> asleep{false};
  // Senders waiting awake for their hop; a few at most, the rest sleep.
  std::atomic<int> spinners{0};
  std::atomic<uint64_t> nextId{1};
  std::map<uint64_t, Hop*> active;  // engine thread only
  EasyPool easies;
  std::thread thread;

  // How long the engine stays awake for the next command once a transfer
  // ended: a sender that reads one answer and sends again is back sooner.
  static constexpr std::chrono::microseconds kIdleSpin{200};
  static constexpr int kSpinners = 2;
  static constexpr std::chrono::microseconds kSpinMin{200}, kSpinMax{2000};
  // Recent hops' time from post to completion, in nanoseconds.
  std::atomic<int64_t> typicalHop{0};

  explicit Engine(std::string caFile) : easies(std::move(caFile)) {
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 50L);
    curl_multi_setopt(multi, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
    thread = std::thread([this] { run(); });
  }

  ~Engine() {
    {
      std::lock_guard lock(mu);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    thread.join();
    curl_multi_cleanup(multi);
  }

  void post(Command c) {
    {
      std::lock_guard lock(mu);
      if (stopping && c.what == Command::Add) {
        c.hop->result = CURLE_ABORTED_BY_CALLBACK;
        std::strncpy(c.hop->errbuf, "the send client is closed", CURL_ERROR_SIZE - 1);
        c.hop->done.set();
        return;
      }
      queue.push_back(c);
      queued.fetch_add(1);
    }
    // Pairs with the engine's store before it sleeps: either it sees the
    // command or this sees it asleep.
    if (asleep.load()) curl_multi_wakeup(multi);
  }

  // How long a sender waits awake for its hop. Sleeping costs a wake-up,
  // which on a loaded or virtual machine takes as long as a loopback
  // exchange; so a sender whose hops have lately been that quick spins
  // through a few of them, and one whose peer is slower sleeps at once,
  // where the wake-up is small beside the exchange.
  std::chrono::microseconds spinBudget() const {
    auto typical = std::chrono::nanoseconds(typicalHop.load(std::memory_order_relaxed));
    if (typical > kSpinMax) return {};
    return std::clamp(std::chrono::duration_cast<std::chrono::microseconds>(typical * 3), kSpinMin, kSpinMax);
  }

  void wait(Hop& hop, Clock::time_point posted) {
    auto budget = spinBudget();
    bool spin = spinners.fetch_add(1, std::memory_order_relaxed) < kSpinners;
    hop.done.wait(spin ? budget : std::chrono::microseconds{});
    spinners.fetch_sub(1, std::memory_order_relaxed);
    // A moving mean over the last several hops; a lost update between two
    // senders only leaves the older figure.
    int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - posted).count();
    int64_t mean = typicalHop.load(std::memory_order_relaxed);
    typicalHop.store(mean + (took - mean) / 8, std::memory_order_relaxed);
  }

  void finish(Hop* hop, CURLcode result, bool cancelled) {
    curl_multi_remove_handle(multi, hop->easy.get());
    active.erase(hop->id);
    hop->result = result;
    hop->cancelled = cancelled;
    hop->done.set();
  }

  void run() {
    std::vector<Command> commands;
    for (;;) {
      commands.clear();
      bool stop;
      {
        std::lock_guard lock(mu);
        commands.swap(queue);
        queued.store(0);
        stop = stopping;
      }
      for (const Command& c : commands) {
        if (c.what == Command::Add) {
          active[c.hop->id] = c.hop;
          CURLMcode rc = curl_multi_add_handle(multi, c.hop->easy.get());
          if (rc != CURLM_OK) {
            std::strncpy(c.hop->errbuf, curl_multi_strerror(rc), CURL_ERROR_SIZE - 1);
            finish(c.hop, CURLE_FAILED_INIT, false);
          }
        } else if (auto it = active.find(c.id); it != active.end()) {
          // Removing an unfinished transfer closes its connection.
          finish(it->second, CURLE_ABORTED_BY_CALLBACK, true);
        }
      }
      if (stop) break;
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      bool ended = false;
      while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        Hop* hop = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &hop);
        CURLcode result = m->data.result;
        if (hop) finish(hop, result, false);
        ended = true;
      }
      if (ended && active.empty() && spinFor(kIdleSpin, [&] { return queued.load(std::memory_order_relaxed) != 0; }))
        continue;
      asleep.store(true);
      if (queued.load() == 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
      asleep.store(false, std::memory_order_relaxed);
    }
    // Whatever still runs ends with the client.
    while (!active.empty()) {
      Hop* hop = active.begin()->second;
      std::strncpy(hop->errbuf, "the send client is closed", CURL_ERROR_SIZE - 1);
      finish(hop, CURLE_ABORTED_BY_CALLBACK, false);
    }
  }
};

namespace {

std::once_flag curlInit;

// What one send carries from hop to hop.
struct SendState {
  Built built;
  bool hasSecrets = false;
  bool stripCredentials = false;
  std::string firstUrl;
  Clock::time_point deadline;
  PhaseTimer timer;

  std::mutex mu;  // guards cancelled and currentHop
  bool cancelled = false;
  uint64_t currentHop = 0;
};


}  // namespace

Client::Client(std::string userAgent, ClientOptions options)
    : userAgent_(std::move(userAgent)), options_(std::move(options)) {
  std::call_once(curlInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  engine_ = std::make_unique<Engine>(options_.caFile);
}

Client::~Client() = default;

namespace {

Result<std::unique_ptr<Hop>> prepareHop(EasyPool& pool, const SendState& s, const std::string& url, const std::string& method,
                                        const std::optional<std::string>& body, const std::optional<std::string>& host,
                                        bool firstHop, std::string* faultText) {
  auto hop = std::make_unique<Hop>(pool);
  if (!hop->easy) return fail("could not create a transfer");
  CURL* e = hop->easy.get();

  // Headers: the first request's, less what the policy removed.
  curl_slist* list = nullptr;
  auto add = [&](const std::string& line) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (next) list = next;
  };
  bool contentType = false;
  for (const Header& h : s.built.headers) {
    if (!firstHop && h.name == "Referer") continue;
    if (s.stripCredentials && (h.name == "Authorization" || h.name == "Proxy-Authorization" || h.name == "Cookie"))
      continue;
    if (auto fault = headerFault(h.name, h.value)) {
      curl_slist_free_all(list);
      *faultText = *fault;
      return std::unique_ptr<Hop>();
    }
    if (h.name == "Content-Type") contentType = true;
    // libcurl drops a header whose value is only blanks, and "Name;" is its
    // way to send one with an empty value: such a header goes out empty.
    add(blank(h.value) ? h.name + ";" : h.name + ": " + h.value);
  }
  // An empty Host override means the URL's host.
  if (host && !host->empty()) {
    if (auto fault = hostFault(*host)) {
      curl_slist_free_all(list);
      *faultText = *fault;
      return std::unique_ptr<Hop>();
    }
    add("Host: " + *host);
  }
  // A POST, PUT or PATCH without a body still says its length is zero.
  const bool zeroLength = method == "POST" || method == "PUT" || method == "PATCH";
  const bool posted = method != "HEAD" && (body || zeroLength);
  // With a body libcurl would add these on its own; only the user's are
  // sent. Without one it adds neither, and every entry costs it a look.
  if (posted) {
    add("Expect:");
    if (!contentType) add("Content-Type:");
  }
  hop->headers.reset(list);

  auto a = authority(url);
  Proxy proxy = a ? proxyFor(*a) : Proxy{};

  curl_easy_setopt(e, CURLOPT_PRIVATE, hop.get());
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, hop->headers.get());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, hop->errbuf);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, hop.get());
  curl_easy_setopt(e, CURLOPT_WRITEDATA, hop.get());
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, hop.get());
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.url.c_str());
  curl_easy_setopt(e, CURLOPT_NOPROXY, proxy.noProxy.c_str());
  // Through a proxy the only name this client looks up is the proxy's.
  if (auto via = proxy.url.empty() ? std::nullopt : authority(proxy.url.find("://") == std::string::npos ? "http://" + proxy.url : proxy.url))
    hop->lookupHost = via->host;
  else if (a)
    hop->lookupHost = a->host;

  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.deadline - Clock::now()).count();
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
      hop->body = body.value_or("");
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
  f.lookupHost = hop.lookupHost;
  return f;
}

}  // namespace

Result<Response> Client::send(const Request& request, std::stop_token stop) {
  SendState s;
  s.deadline = Clock::now() + options_.deadline;
  s.built = PELKAN_TRY(build(request, userAgent_));
  s.hasSecrets = request.hasSecrets;
  s.firstUrl = request.url;

  std::stop_callback onStop(stop, [&] {
    uint64_t id;
    {
      std::lock_guard lock(s.mu);
      s.cancelled = true;
      id = s.currentHop;
    }
    if (id) engine_->post({Engine::Command::Cancel, nullptr, id});
  });
  auto cancelled = [&] { return explain(Failure{Failure::Cancelled}, s.firstUrl); };
  // Whatever else went wrong, a send whose stop fired reads as cancelled.
  auto outcome = [&]() -> Result<Response> {
    const Clock::time_point started = Clock::now();
    std::string url = s.built.url;
    // The URL of the request just made as written, not as the parser wrote
    // it back: origins compare ports as text, and the parser drops a
    // leading zero.
    std::string written = request.url;
    std::string method = s.built.method;
    std::optional<std::string> body = s.built.body;
    std::optional<std::string> host = s.built.host;
    std::string redirectBlocked;
    int followed = 0;
    std::unique_ptr<Hop> hop;

    for (;;) {
      std::string fault;
      auto prepared = prepareHop(engine_->easies, s, url, method, body, host, followed == 0, &fault);
      if (!prepared) fault = prepared.error().message();
      if (!prepared || !*prepared) return fail(explain(Failure{Failure::Unsendable, 0, 0, fault, ""}, s.firstUrl));
      hop = std::move(*prepared);
      hop->id = engine_->nextId++;
      const Clock::time_point posted = Clock::now();
      {
        // Posted under the send's lock: a stop that reads this hop's id posts
        // its cancel after the add, never before it, where the engine would
        // drop it and let the transfer run on.
        std::lock_guard lock(s.mu);
        if (s.cancelled) return fail(cancelled());
        s.currentHop = hop->id;
        engine_->post({Engine::Command::Add, hop.get(), 0});
      }
      engine_->wait(*hop, posted);
      {
        std::lock_guard lock(s.mu);
        s.currentHop = 0;
      }
      if (hop->cancelled) return fail(cancelled());

      // A redirect whose body was cut at its limit still has its head.
      if (hop->rawOverflow && hop->result == CURLE_WRITE_ERROR) hop->result = CURLE_OK;
      if (hop->result != CURLE_OK) {
        if (hop->bodyError) {
          if (!hop->bodyError->code().empty()) return fail(*hop->bodyError);
          return fail(explain(Failure{Failure::Read, 0, 0, hop->bodyError->message(), ""}, s.firstUrl));
        }
        return fail(explain(transportFailure(*hop, s.deadline), s.firstUrl));
      }
      s.timer.addHop(hopTimes(*hop));

      if (!(isRedirect(hop->status) && !hop->location.empty())) break;
      if (followed >= 10) return fail(explain(Failure{Failure::TooManyRedirects}, s.firstUrl));
      auto next = resolve(url, hop->location);
      if (!next) return fail(explain(Failure{Failure::Read, 0, 0, next.error().message(), ""}, s.firstUrl));
      bool absolute = authority(hop->location).has_value();
      std::string nextWritten = *next;
      auto from = authority(written);
      if (absolute)
        nextWritten = hop->location;
      else if (from && std::string_view(hop->location).starts_with("//"))
        nextWritten = from->scheme + ":" + hop->location;
      else if (sameOrigin(url, *next))
        nextWritten = written;  // a path-only Location stays on the origin as written
      if (!sameOrigin(written, nextWritten)) {
        if (s.hasSecrets) {
          redirectBlocked = "cross-origin-with-secrets";
          break;
        }
        s.stripCredentials = true;
      }
      if (hop->status == 301 || hop->status == 302 || hop->status == 303) {
        if (method != "HEAD") method = "GET";
        body.reset();
      }
      // A Host override survives only a relative Location.
      if (absolute) host.reset();
      url = *next;
      written = std::move(nextWritten);
      ++followed;
    }

    // The final response's body: streamed through its decoder, or kept raw when
    // it was a redirect that is not followed.
    std::string bytes;
    if (hop->decoder) {
      auto r = hop->decoder->finish();
      if (!r) {
        if (!r.error().code().empty()) return fail(r.error());
        return fail(explain(Failure{Failure::Read, 0, 0, r.error().message(), ""}, s.firstUrl));
      }
      bytes = std::move(hop->decoder->body());
    } else {
      if (hop->rawOverflow) return fail(Error("response_too_large", "The response is larger than 50 MB."));
      auto r = readBody(encodingTokens(hop->contentEncoding), hop->raw);
      if (!r) {
        if (!r.error().code().empty()) return fail(r.error());
        return fail(explain(Failure{Failure::Read, 0, 0, r.error().message(), ""}, s.firstUrl));
      }
      bytes = std::move(*r);
    }
    const Clock::time_point ended = Clock::now();
    if (stop.stop_requested()) return fail(cancelled());

    Response out;
    out.status = hop->status;
    out.headers = headerList(hop->received);
    out.durationMs = millis(ended - started);
    out.sizeBytes = static_cast<long long>(bytes.size());
    out.phases = s.timer.phases();
    Clock::time_point head = hop->headComplete ? hop->headAt : ended;
    out.phases.push_back({"Download", millis(ended - head)});
    out.redirectBlocked = std::move(redirectBlocked);
    if (validUtf8(bytes)) {
      out.body = std::move(bytes);
      out.encoding = "utf-8";
    } else {
      out.body = base64::encode(bytes);
      out.encoding = "base64";
    }
    return out;
  }();
  if (!outcome && stop.stop_requested()) return fail(cancelled());
  return outcome;
}

}  // namespace pelkan::send
