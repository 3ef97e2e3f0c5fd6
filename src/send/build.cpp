#include "send/build.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>

#include "base/ascii.h"
#include "base/codes.h"
#include "base/utf8.h"
#include "net/curl.h"

namespace pelkan::send {
namespace {

constexpr std::string_view kFullUrl = "Enter a full URL, like http://localhost:3000 or https://api.example.com.";

std::optional<std::string> part(CURLU* u, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(u, which, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  net::CurlText hold(raw);
  return std::string(raw);
}

// Byte classes as plain tables: the C library's are calls through the locale
// for every character of every header.
struct TokenTable {
  bool token[256] = {};
  constexpr TokenTable() {
    for (int c = '0'; c <= '9'; ++c) token[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) token[c] = token[c - 'a' + 'A'] = true;
    for (char c : std::string_view("!#$%&'*+-.^_`|~")) token[static_cast<unsigned char>(c)] = true;
  }
};
constexpr TokenTable kTokens;

bool tokenChar(unsigned char c) { return kTokens.token[c]; }

// Unicode's White_Space: a name copied from a page often brings a no-break
// space or an ideographic one along.
bool whiteSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The length of the white space character that starts at s[i], or 0.
size_t spaceAt(std::string_view s, size_t i) {
  char32_t c;
  size_t n = utf8::decodeAt(s, i, c);
  return n && whiteSpace(c) ? n : 0;
}

std::string_view trim(std::string_view s) {
  while (!s.empty())
    if (size_t n = spaceAt(s, 0))
      s.remove_prefix(n);
    else
      break;
  while (!s.empty()) {
    // The last character starts at the last byte that is no continuation byte.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t n = spaceAt(s, start);
    if (n == 0 || start + n != s.size()) break;
    s.remove_suffix(n);
  }
  return s;
}

}  // namespace

bool isToken(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return tokenChar(static_cast<unsigned char>(c)); });
}

std::string canonicalName(std::string_view name) {
  if (!isToken(name)) return std::string(name);
  std::string out(name);
  bool up = true;
  for (char& c : out) {
    c = up ? ascii::upper(c) : ascii::lower(c);
    up = c == '-';
  }
  return out;
}

std::optional<std::string> headerFault(std::string_view name, std::string_view value) {
  if (!isToken(name)) return "invalid header field name " + json::quote(name);
  for (char ch : value) {
    auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7f) return "invalid header field value for " + json::quote(name);
  }
  return std::nullopt;
}

std::optional<Authority> authority(std::string_view url) {
  size_t sep = url.find("://");
  if (sep == std::string_view::npos || sep == 0) return std::nullopt;
  Authority a;
  a.scheme = std::string(url.substr(0, sep));
  for (char& c : a.scheme) c = ascii::lower(c);
  std::string_view rest = url.substr(sep + 3);
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  a.hostPort = std::string(rest);
  if (!rest.empty() && rest.front() == '[') {
    size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    a.host = std::string(rest.substr(1, close - 1));
    std::string_view after = rest.substr(close + 1);
    if (!after.empty() && after.front() == ':') a.port = std::string(after.substr(1));
  } else {
    size_t colon = rest.rfind(':');
    a.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) a.port = std::string(rest.substr(colon + 1));
  }
  return a;
}

std::string port(std::string_view url) {
  auto a = authority(url);
  if (a && !a->port.empty()) return a->port;
  return a && a->scheme == "https" ? "443" : "80";
}

bool sameOrigin(std::string_view a, std::string_view b) {
  auto x = authority(a), y = authority(b);
  if (!x || !y) return false;
  return x->scheme == y->scheme && ascii::equalFold(x->host, y->host) && port(a) == port(b);
}

Result<std::string> resolve(std::string_view base, std::string_view location) {
  net::Url u(curl_url());
  if (!u) return fail("out of memory");
  if (curl_url_set(u.get(), CURLUPART_URL, std::string(base).c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return fail("invalid redirect base " + json::quote(base));
  CURLUcode rc =
      curl_url_set(u.get(), CURLUPART_URL, std::string(location).c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE);
  if (rc != CURLUE_OK)
    return fail("failed to parse Location header " + json::quote(location) + ": " + curl_url_strerror(rc));
  auto out = part(u.get(), CURLUPART_URL);
  if (!out) return fail("failed to parse Location header " + json::quote(location));
  return *out;
}

namespace {

// What the URL steps of build make of a URL text; a pure function of it.
struct UrlOutcome {
  enum Kind { Ok, NoHost, Scheme, Unwritable, OutOfMemory } kind = Ok;
  std::string url;  // Ok: the URL as the parser writes it
};

UrlOutcome parseUrl(const std::string& text) {
  net::Url u(curl_url());
  if (!u) return {UrlOutcome::OutOfMemory, {}};
  // The parser reads a C string: a NUL would cut the URL short unseen.
  if (text.find('\0') != std::string::npos) return {UrlOutcome::NoHost, {}};
  if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE) != CURLUE_OK)
    return {UrlOutcome::NoHost, {}};
  auto a = authority(text);
  auto host = part(u.get(), CURLUPART_HOST);
  // The parser takes "http:///x" as host x; an empty authority has no host.
  if (!a || a->host.empty() || !host || host->empty()) return {UrlOutcome::NoHost, {}};
  auto scheme = part(u.get(), CURLUPART_SCHEME);
  if (!scheme || (*scheme != "http" && *scheme != "https")) return {UrlOutcome::Scheme, {}};
  auto url = part(u.get(), CURLUPART_URL);
  if (!url) return {UrlOutcome::Unwritable, {}};
  return {UrlOutcome::Ok, std::move(*url)};
}

// The last few URLs and what the parser made of them. Sending the same URL
// again and again is what people do with a client like this, and the parse
// with its write-back costs more than the rest of the request's assembly.
class UrlMemo {
 public:
  UrlOutcome get(const std::string& text) {
    if (text.size() > kLongest) return parseUrl(text);
    {
      std::lock_guard lock(mu_);
      for (const Entry& e : entries_)
        if (e.used && e.text == text) return e.outcome;
    }
    UrlOutcome out = parseUrl(text);
    if (out.kind == UrlOutcome::OutOfMemory) return out;
    std::lock_guard lock(mu_);
    Entry& e = entries_[next_];
    next_ = (next_ + 1) % entries_.size();
    e.used = true;
    e.text = text;
    e.outcome = out;
    return out;
  }

 private:
  static constexpr size_t kLongest = 2048;
  struct Entry {
    bool used = false;
    std::string text;
    UrlOutcome outcome;
  };
  std::mutex mu_;  // guards entries_ and next_
  std::array<Entry, 8> entries_;
  size_t next_ = 0;
};

UrlMemo& urlMemo() {
  static UrlMemo memo;
  return memo;
}

}  // namespace

Result<Built> build(const Request& r, std::string_view userAgent) {
  Built b;
  // 1. A full URL with a host, 2. only http and https.
  UrlOutcome url = urlMemo().get(r.url);
  switch (url.kind) {
    case UrlOutcome::OutOfMemory: return fail("out of memory");
    case UrlOutcome::NoHost: return fail(Error(codes::kUpstream, std::string(kFullUrl)));
    case UrlOutcome::Scheme: return fail(Error(codes::kUpstream, "Only http and https URLs can be sent."));
    default: break;
  }
  // 3. The body, whatever the method.
  if (r.body && !r.body->empty()) b.body = *r.body;
  // 4. The method.
  b.method = ascii::uppered(trim(r.method));
  if (b.method.empty()) b.method = "GET";
  if (!isToken(b.method)) return fail(Error(codes::kUpstream, "Use an HTTP method such as GET or POST."));
  // 5. The URL as the parser writes it.
  if (url.kind != UrlOutcome::Ok) return fail(Error(codes::kUpstream, std::string(kFullUrl)));
  b.url = std::move(url.url);
  // 6. Defaults, then 7. the user's headers in order.
  b.headers = {
      {"User-Agent", std::string(userAgent)}, {"Accept", "*/*"}, {"Accept-Encoding", std::string(kAcceptEncoding)}};
  std::vector<std::string> seen;
  for (const Header& h : r.headers) {
    std::string name = canonicalName(trim(h.name));
    if (name.empty()) continue;
    if (name == "Host") {
      b.host = h.value;
      continue;
    }
    if (name == "Content-Length" || name == "Transfer-Encoding") continue;
    if (std::find(seen.begin(), seen.end(), name) == seen.end()) {
      seen.push_back(name);
      std::erase_if(b.headers, [&](const Header& x) { return x.name == name; });
    }
    b.headers.push_back({std::move(name), h.value});
  }
  return b;
}

std::vector<Header> headerList(const std::vector<Header>& received) {
  std::vector<Header> out;
  out.reserve(received.size());
  for (const Header& h : received) out.push_back({canonicalName(h.name), h.value});
  // Stable: values of one name keep their arrival order. A usual head is
  // short enough for an insertion sort, which needs no buffer.
  auto before = [](const Header& x, const Header& y) { return x.name < y.name; };
  if (out.size() <= 32) {
    for (size_t i = 1; i < out.size(); ++i)
      for (size_t j = i; j > 0 && before(out[j], out[j - 1]); --j) std::swap(out[j], out[j - 1]);
  } else {
    std::stable_sort(out.begin(), out.end(), before);
  }
  for (Header& h : out)
    for (char& c : h.name) c = ascii::lower(c);
  return out;
}

}  // namespace pelkan::send
