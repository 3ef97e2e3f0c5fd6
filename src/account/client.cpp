/*
 * Signs a user in to the account service and keeps the resulting session as one JSON item in the
 * key ring. Network methods hand call a target that copies parsed JSON into a local object; call
 * runs one blocking exchange and returns success or an error. Both ways of signing in end in keep,
 * which overwrites the item. Check works on a copy loaded earlier, with mu_ released during its
 * exchanges, so replace and forget compare tokens before they touch the ring. Clients are made by
 * New, which checks the base address first.
 */
#include "account/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "base/ascii.h"
#include "base/codes.h"
#include "base/utf8.h"
#include "net/curl.h"
#include "net/loopback.h"

namespace pelkan::account {
namespace {

constexpr size_t kMaxBody = 1 << 20;
// 604,800 seconds as nanoseconds. The cast comes before the multiplication, which would overflow
// int.
constexpr __int128 kRefreshWithin = static_cast<__int128>(7 * 24 * 3600) * 1'000'000'000;

// ---- lenient JSON reading -------------------------------------------------

// Answers and the stored item are parsed without recursion: a body of deeply
// nested brackets, well inside the 1 MiB cap, would otherwise overflow the
// stack of the calling thread.
Result<json::Document> parseText(std::string_view text) {
  // When mendZeros gives a string, text becomes a view of it, so zeroed has to live until Parse is
  // done. An error offset then counts within that string.
  std::optional<std::string> zeroed = json::mendZeros(text);
  if (zeroed) text = *zeroed;
  json::Document d;
  d.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (d.HasParseError()) return fail("invalid JSON at offset " + std::to_string(d.GetErrorOffset()));
  return d;
}

// The member called name; an exact match wins over one differing in case.
const json::Value* field(const json::Value& obj, std::string_view name) {
  if (!obj.IsObject()) return nullptr;
  // A folded match does not end the scan, because an exact one may follow: in
  // {"Token":"a","token":"b"} the name token gives b. Among several equal matches the first one
  // wins.
  const json::Value* folded = nullptr;
  for (auto it = obj.MemberBegin(); it != obj.MemberEnd(); ++it) {
    std::string_view key = json::view(it->name);
    if (key == name) return &it->value;
    if (!folded && ascii::equalFold(key, name)) folded = &it->value;
  }
  return folded;
}

// Absent or null reads as empty; anything but text is a shape error.
Result<std::string> text(const json::Value& obj, std::string_view name) {
  const json::Value* v = field(obj, name);
  if (!v || v->IsNull()) return std::string();
  if (!v->IsString()) return fail(std::string(name) + " is not text");
  return std::string(json::view(*v));
}

// Null passes as an object without members: field finds nothing in it and the readers keep their
// defaults. Callers that need a value therefore test for empty strings afterwards.
Result<void> object(const json::Value& v) {
  if (!v.IsObject() && !v.IsNull()) return fail("the answer is not an object");
  return {};
}

// Reads the nested form of the service's answers, {"session":{"expiresAt":"..."}}. The stored
// record has expiresAt at the top level, where readSession looks for it.
Result<Time> expiresAt(const json::Value& obj) {
  const json::Value* session = field(obj, "session");
  if (!session || session->IsNull()) return Time{};
  PELKAN_TRYV(object(*session));
  const json::Value* at = field(*session, "expiresAt");
  if (!at || at->IsNull()) return Time{};
  if (!at->IsString()) return fail("expiresAt is not text");
  return parseTime(json::view(*at));
}

// token, user and session.expiresAt: the sign-in answer and the stored record.
Result<Session> readRecord(const json::Value& v) {
  // The expiry is left zero here because the two forms hold it in different places; readSession
  // and intoRecord each fill it in.
  PELKAN_TRYV(object(v));
  Session s;
  s.token = PELKAN_TRY(text(v, "token"));
  if (const json::Value* u = field(v, "user")) s.user = PELKAN_TRY(readUser(*u));
  return s;
}

void writeUser(json::Writer& w, const User& u) {
  w.StartObject();
  w.Key("id");
  w.String(u.id);
  w.Key("name");
  w.String(u.name);
  w.Key("email");
  w.String(u.email);
  w.EndObject();
}

// ---- libcurl ----------------------------------------------------------------

using net::Easy;
using net::List;
using net::Multi;

// The easy handle is attached to the multi handle only while the transfer runs.
struct Attached {
  CURLM* multi;
  CURL* easy;
  // Runs on each return from call once the handle is added, before the handles themselves are
  // freed.
  ~Attached() { curl_multi_remove_handle(multi, easy); }
};

struct Sink {
  std::string body;
  bool cut = false;  // the answer went on beyond kMaxBody and was not read further
  // The blank line that ends the head of the last response began. libcurl
  // takes a connection closed inside the head for a complete response.
  bool headEnded = false;
};

// libcurl passes one header line at a time, without a terminating null. A transfer can bring
// several heads, such as an interim 100 before the final 200, so each status line clears headEnded
// again.
size_t headerLine(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/"))
    sink->headEnded = false;
  else if (line == "\r\n" || line == "\n")
    sink->headEnded = true;
  return line.size();
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  // The body never grows past kMaxBody, so room cannot wrap. With 1,048,570 bytes held and 16
  // arriving, room is 6: six bytes are kept, and the 0 returned makes libcurl end with
  // CURLE_WRITE_ERROR, which call accepts when cut is set.
  size_t len = size * count, room = kMaxBody - sink->body.size();
  if (len > room) {
    sink->body.append(data, room);
    sink->cut = true;
    return 0;  // ends the transfer
  }
  sink->body.append(data, len);
  return len;
}

// Without the cast, bytes from 0x80 up would be negative where char is signed and would count as
// control characters.
bool headerSafe(std::string_view v) {
  return std::none_of(v.begin(), v.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The host exactly as the address writes it (brackets kept). libcurl hands
// back a rewritten host ("127.1" and "2130706433" become 127.0.0.1,
// "%6cocalhost" becomes localhost), and only literal loopback addresses and
// "localhost" itself may use plain http. text is a URL libcurl accepted.
std::string_view hostAsWritten(std::string_view text) {
  size_t sep = text.find("://");
  if (sep == std::string_view::npos) return {};
  std::string_view authority = text.substr(sep + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.starts_with('[')) return authority.substr(0, authority.find(']') + 1);
  return authority.substr(0, authority.find(':'));
}

// ---- quoting ------------------------------------------------------------

bool whiteSpace(char32_t c) {
  return c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// White space, Unicode's as well as ASCII's, trimmed from both ends: an
// address pasted from a web page often ends in a no-break space.
std::string_view trimmed(std::string_view s) {
  char32_t cp = 0;
  while (!s.empty()) {
    size_t n = utf8::decodeAt(s, 0, cp);
    if (n == 0 || !whiteSpace(cp)) break;
    s.remove_prefix(n);
  }
  while (!s.empty()) {
    // Steps back over at most three continuation bytes to the start of the last character. For a
    // no-break space, C2 A0, start lands on C2 and n is 2. If the decoded length does not reach
    // the end, the tail is malformed and stays.
    size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t n = utf8::decodeAt(s, start, cp);
    if (n != s.size() - start || !whiteSpace(cp)) break;
    s.remove_suffix(n);
  }
  return s;
}

// Format characters, private-use and non-characters: shown as escapes so
// that an address that looks right on screen shows what it really holds.
bool invisible(char32_t c) {
  // The test against 0xFFFE matches the last two code points of each plane, such as U+FFFF and
  // U+1FFFE.
  return c == 0xAD || (c >= 0x600 && c <= 0x605) || c == 0x61C || c == 0x6DD || c == 0x70F || c == 0x180E ||
         (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
         (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xFDD0 && c <= 0xFDEF) ||
         (c & 0xFFFE) == 0xFFFE || (c >= 0xE0000 && c <= 0xE007F) || c >= 0xF0000;
}

}  // namespace

// This error and the two below carry fixed texts for the user. The underlying cause is dropped
// where they are raised, so only the code tells them apart.
Error unreachable() {
  return Error(codes::kUnreachable, "Pelkan could not be reached. Check your connection and try again.");
}
Error serviceError() {
  return Error(codes::kServiceError, "Pelkan is not answering right now. Try again in a minute.");
}
Error keychainError() {
  return Error(codes::kKeychain, "You could not be kept signed in, because this computer's keychain is locked.");
}

std::string quoted(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t n = utf8::decodeAt(s, i, cp);
    // A byte that does not decode is written as two hex digits, 0xff as \xff, and only that byte
    // is skipped, so decoding resumes at the next one.
    if (n == 0) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
      ++i;
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (cp < 0x20 || cp == 0x7f) {
          out += "\\x";
          out += hex[cp >> 4];
          out += hex[cp & 15];
        } else if ((cp >= 0x80 && cp <= 0x9f) || (cp != ' ' && whiteSpace(cp)) || invisible(cp)) {
          out += cp < 0x10000 ? "\\u" : "\\U";
          for (int shift = cp < 0x10000 ? 12 : 28; shift >= 0; shift -= 4) out += hex[(cp >> shift) & 15];
        } else {
          out.append(s.substr(i, n));
        }
    }
    i += n;
  }
  return out + "\"";
}

std::string toJson(const User& u) {
  return json::written([&](json::Writer& w) { writeUser(w, u); });
}

std::string toJson(const Challenge& c) {
  return json::written([&](json::Writer& w) {
    w.StartObject();
    w.Key("challengeId");
    w.String(c.challengeId);
    w.Key("resendAfterS");
    w.Int64(c.resendAfterS);
    w.EndObject();
  });
}

// This is the form save stores and readSession reads back. The member names must stay in step on
// both sides: an item whose token is not found counts as signed out.
std::string toJson(const Session& s) {
  return json::written([&](json::Writer& w) {
    w.StartObject();
    w.Key("token");
    w.String(s.token);
    w.Key("expiresAt");
    w.String(formatTime(s.expiresAt));
    w.Key("user");
    writeUser(w, s.user);
    w.EndObject();
  });
}

Result<User> readUser(const json::Value& v) {
  PELKAN_TRYV(object(v));
  User u;
  u.id = PELKAN_TRY(text(v, "id"));
  u.name = PELKAN_TRY(text(v, "name"));
  u.email = PELKAN_TRY(text(v, "email"));
  return u;
}

// A bad expiry fails the whole record, which Client::read then treats as no session.
Result<Session> readSession(std::string_view textIn) {
  json::Document d = PELKAN_TRY(parseText(textIn));
  PELKAN_TRYV(object(d));
  Session s = PELKAN_TRY(readRecord(d));
  if (const json::Value* at = field(d, "expiresAt"); at && !at->IsNull()) {
    if (!at->IsString()) return fail("expiresAt is not text");
    s.expiresAt = PELKAN_TRY(parseTime(json::view(*at)));
  }
  return s;
}

Result<std::shared_ptr<Client>> Client::New(std::string_view base, std::string_view version, std::string_view os,
                                            std::shared_ptr<vault::Ring> ring) {
  if (auto missing = net::curlMissing()) return fail(std::move(*missing));
  auto notAnAddress = [&] { return fail(quoted(base) + " is not an API address"); };
  net::Url url(curl_url());
  if (!url) return fail("out of memory");
  std::string text(base);
  // c_str would end at an embedded null, and libcurl would check only the part before it.
  if (text.find('\0') != std::string::npos) return notAnAddress();
  // The flag lets libcurl parse schemes it does not support, so such an address gets the https
  // message below rather than being called no address at all.
  if (curl_url_set(url.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return notAnAddress();
  // libcurl takes "https:///x" as the host x; an address written without a host is not one.
  if (size_t sep = text.find("://"); sep == std::string::npos || text.compare(sep + 3, 1, "/") == 0)
    return notAnAddress();
  // Both pointers start as null and stay so when a part is missing, which is why the return codes
  // are not looked at. CurlText then owns the strings.
  char* rawHost = nullptr;
  char* rawScheme = nullptr;
  curl_url_get(url.get(), CURLUPART_HOST, &rawHost, 0);
  curl_url_get(url.get(), CURLUPART_SCHEME, &rawScheme, 0);
  net::CurlText host(rawHost), scheme(rawScheme);
  if (!host || !*host || !scheme) return notAnAddress();

  // Decided on the text as given, not on libcurl's host. The result both permits plain http and,
  // as direct_, turns proxies off in call.
  const bool local = net::isWrittenLoopback(hostAsWritten(text));
  std::string_view sch(scheme.get());
  if (sch != "https" && !(sch == "http" && local)) return fail("the API address must use https");
  if (!ring) return fail("the account client needs a key ring");

  while (!text.empty() && text.back() == '/') text.pop_back();
  net::initCurl();
  std::string agent = "Pelkan Desktop/" + std::string(version) + " (" + std::string(os) + ")";
  // The constructor is private, so make_shared cannot reach it.
  return std::shared_ptr<Client>(new Client(std::move(text), std::move(agent), std::move(ring), local));
}

// Blocks the calling thread until the answer is complete, the limit passes or stop is requested.
// An empty token sends no Authorization header, and an empty target leaves a successful body
// unparsed.
Result<void> Client::call(std::stop_token stop, std::string_view method, std::string_view path, std::string_view token,
                          const std::optional<Body>& body, const Target& target, std::chrono::milliseconds limit) {
  std::string payload;
  if (body) {
    // Members are written in key order, whatever order the caller listed them in.
    Body sorted = *body;
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    payload = json::written([&](json::Writer& w) {
      w.StartObject();
      for (const auto& [k, v] : sorted) {
        w.Key(k.data(), static_cast<rapidjson::SizeType>(k.size()));
        w.String(v.data(), static_cast<rapidjson::SizeType>(v.size()));
      }
      w.EndObject();
    });
  }

  Easy easy(curl_easy_init());
  Multi multi(curl_multi_init());
  if (!easy || !multi) return fail("could not start an exchange with the account service");
  // A header value with a line break would smuggle in headers of its own.
  if (!headerSafe(token)) return fail(unreachable());

  List headers;
  auto add = [&](const std::string& line) {
    // Appending returns the head of the same list, so the old pointer is released before reset;
    // otherwise reset would free the nodes just extended. On failure the old list is still owned
    // and gets freed.
    curl_slist* next = curl_slist_append(headers.get(), line.c_str());
    if (next) {
      (void)headers.release();
      headers.reset(next);
    }
    return next != nullptr;
  };
  // A name with nothing after the colon removes a header libcurl would add itself: the form
  // Content-Type of a POST without a body, and Expect, which can delay sending while waiting for a
  // 100 answer.
  bool built = add("User-Agent: " + agent_) && add("Accept: application/json") && add("X-Pelkan-Client: bearer") &&
               add(body ? "Content-Type: application/json" : "Content-Type:") && add("Expect:") &&
               (token.empty() || add("Authorization: Bearer " + std::string(token)));
  if (!built) return fail("could not start an exchange with the account service");

  // New stripped trailing slashes from base_, so the slash that begins path is the only one
  // between them.
  std::string url = base_ + std::string(path);
  Sink sink;
  CURL* e = easy.get();
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect is not followed, so the token and password go to no other address; a 3xx status
  // ends as an error below.
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  if (direct_) curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, headerLine);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &sink);
  if (method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    // libcurl keeps this pointer without copying, so payload must outlive the transfer. It is set
    // even when empty, since a POST without it would take its data from the read callback.
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, payload.c_str());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, std::string(method).c_str());
  }

  if (curl_multi_add_handle(multi.get(), e) != CURLM_OK) return fail(unreachable());
  Attached attached{multi.get(), e};
  std::atomic<bool> cancelled = false;
  // If stop was already requested, the callback runs right here and the loop returns before
  // anything is sent. Being declared last, onStop is destroyed first, and its destructor waits for
  // a running callback, so the wakeup cannot touch a freed multi handle.
  std::stop_callback onStop(stop, [&] {
    cancelled = true;
    curl_multi_wakeup(multi.get());
  });
  for (int running = 1;;) {
    if (cancelled) return fail(unreachable());
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) return fail(unreachable());
    if (running == 0) break;
    // A wakeup sent just before this call is not lost: it ends the next poll at once. Without one,
    // the wait lasts at most a second.
    if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) return fail(unreachable());
  }
  CURLcode done = CURLE_OK;
  int queued = 0;
  while (CURLMsg* msg = curl_multi_info_read(multi.get(), &queued))
    if (msg->msg == CURLMSG_DONE) done = msg->data.result;
  // An answer cut at kMaxBody goes on, so its status still counts; its incomplete JSON then
  // normally fails to parse and gives the service error.
  if (done != CURLE_OK && !(done == CURLE_WRITE_ERROR && sink.cut)) return fail(unreachable());
  // A head cut off by the server is no answer at all.
  if (!sink.headEnded) return fail(unreachable());

  long status = 0;
  curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
  // The service's own error is passed on only when code and message are both non-empty text. A 502
  // with an HTML page becomes serviceError instead.
  if (status < 200 || status > 299) {
    auto doc = parseText(sink.body);
    if (doc && doc->IsObject()) {
      auto code = text(*doc, "code");
      auto message = text(*doc, "message");
      if (code && message && !code->empty() && !message->empty()) return fail(Error(*code, *message));
    }
    return fail(serviceError());
  }
  if (target) {
    auto doc = parseText(sink.body);
    // The reason a target gives for failing is dropped. What it has already written to the
    // caller's object may be partial, so callers use that object only after success.
    if (!doc || !target(*doc)) return fail(serviceError());
  }
  return {};
}

// Only a ring failure is an error. A missing item, one that cannot be parsed and one without a
// token all read as signed out.
Result<std::optional<Session>> Client::read() {
  auto item = ring_->get(kSessionItem);
  if (!item) {
    if (is(item.error(), vault::kNotFound)) return std::optional<Session>();
    return fail(std::move(item).error());
  }
  auto s = readSession(*item);
  if (!s || s->token.empty()) return std::optional<Session>();
  return std::optional<Session>(std::move(*s));
}

Result<void> Client::save(const Session& s) { return ring_->set(kSessionItem, toJson(s)); }

Result<std::optional<Session>> Client::load() {
  std::lock_guard lock(mu_);
  return read();
}

// Another thread may have signed out or in during the exchange. If the ring held token A when
// Check began and holds B now, writing would undo the newer sign-in, so nothing is written.
void Client::replace(std::string_view oldToken, const Session& next) {
  std::lock_guard lock(mu_);
  auto stored = read();
  if (stored && *stored && (*stored)->token == oldToken)
    ignore(save(next), "the answer stands; an unkept refresh is refreshed again next time");
}

// Removes the item only if it still holds the rejected token. Unlike replace, it reports ring
// failures to the caller.
Result<void> Client::forget(std::string_view token) {
  std::lock_guard lock(mu_);
  auto stored = PELKAN_TRY(read());
  if (!stored || stored->token != token) return {};
  return ring_->remove(kSessionItem);
}

Result<User> Client::keep(const Session& answer) {
  // The readers accept missing members, so this is where an answer without a token or user id is
  // refused, before it can overwrite a stored session.
  if (answer.token.empty() || answer.user.id.empty()) return fail(serviceError());
  {
    std::lock_guard lock(mu_);
    if (!save(answer)) return fail(keychainError());
  }
  return answer.user;
}

namespace {
// The target that reads a sign-in answer into a record.
auto intoRecord(Session& out) {
  // Holds a reference to the caller's record, which works because call finishes with the target
  // before it returns.
  return [&out](const json::Value& v) -> Result<void> {
    out = PELKAN_TRY(readRecord(v));
    out.expiresAt = PELKAN_TRY(expiresAt(v));
    return {};
  };
}
}  // namespace

// The email is trimmed, but the password is sent exactly as typed, since spaces may belong to it.
Result<User> Client::SignIn(std::stop_token stop, std::string_view email, std::string_view password) {
  Session answer;
  PELKAN_TRYV(call(stop, "POST", "/api/v1/auth/login", "",
                   Body{{"email", std::string(trimmed(email))}, {"password", std::string(password)}},
                   intoRecord(answer)));
  return keep(answer);
}

Result<Challenge> Client::StartCode(std::stop_token stop, std::string_view email, std::string_view botCheckToken) {
  Challenge c;
  PELKAN_TRYV(call(stop, "POST", "/api/v1/auth/email/start", "",
                   Body{{"email", std::string(trimmed(email))}, {"turnstileToken", std::string(botCheckToken)}},
                   [&c](const json::Value& v) -> Result<void> {
                     PELKAN_TRYV(object(v));
                     c.challengeId = PELKAN_TRY(text(v, "challengeId"));
                     const json::Value* after = field(v, "resendAfterS");
                     if (after && !after->IsNull()) {
                       // A number such as 30.5 and the text "30" are both refused; an absent or
                       // null value leaves 0.
                       if (!after->IsInt64()) return fail("resendAfterS is not an integer");
                       c.resendAfterS = after->GetInt64();
                     }
                     return {};
                   }));
  if (c.challengeId.empty()) return fail(serviceError());
  return c;
}

// Takes the challengeId that StartCode returned and from there follows the same path as SignIn.
Result<User> Client::VerifyCode(std::stop_token stop, std::string_view challengeId, std::string_view code,
                                std::string_view password) {
  Session answer;
  PELKAN_TRYV(call(
      stop, "POST", "/api/v1/auth/email/verify", "",
      Body{{"challengeId", std::string(challengeId)}, {"code", std::string(code)}, {"password", std::string(password)}},
      intoRecord(answer)));
  return keep(answer);
}

Result<std::optional<User>> Client::Current() {
  auto stored = PELKAN_TRY(load());
  if (!stored) return std::optional<User>();
  return std::optional<User>(stored->user);
}

// Runs up to two exchanges: the session query, then a refresh if the expiry is near. Ring failures
// from load and forget are returned, but a failed refresh or write-back is not.
Result<std::optional<User>> Client::Check(std::stop_token stop) {
  auto stored = PELKAN_TRY(load());
  if (!stored) return std::optional<User>();

  User seen;
  auto asked = call(stop, "GET", "/api/v1/auth/session", stored->token, std::nullopt,
                    [&seen](const json::Value& v) -> Result<void> {
                      PELKAN_TRYV(object(v));
                      if (const json::Value* u = field(v, "user")) seen = PELKAN_TRY(readUser(*u));
                      return {};
                    });
  if (!asked) {
    // Decided by the code in the answer's body, not by the HTTP status. Any other failure returns
    // the stored user as if the check had succeeded.
    if (asked.error().code() == codes::kUnauthenticated) {
      PELKAN_TRYV(forget(stored->token));
      return std::optional<User>();
    }
    return std::optional<User>(stored->user);
  }

  Session copy = *stored;
  // An answer without a user id leaves the stored user in place.
  if (!seen.id.empty()) copy.user = seen;
  // Six days left triggers a refresh, eight do not, and an expiry already past is negative and
  // does too. The zero time is excluded, as it would otherwise count as long expired on every
  // check.
  if (!stored->expiresAt.isZero() && stored->expiresAt.nanosAfter(now()) < kRefreshWithin) {
    Session renewed;
    auto refreshed = call(stop, "POST", "/api/v1/auth/refresh", stored->token, std::nullopt,
                          [&renewed](const json::Value& v) -> Result<void> {
                            PELKAN_TRYV(object(v));
                            renewed.token = PELKAN_TRY(text(v, "token"));
                            renewed.expiresAt = PELKAN_TRY(expiresAt(v));
                            return {};
                          });
    if (refreshed && !renewed.token.empty()) {
      copy.token = renewed.token;
      copy.expiresAt = renewed.expiresAt;
    }
  }
  // An unchanged record is not written again. The old token is passed so that replace can tell
  // whether the item is still the one checked.
  if (copy != *stored) replace(stored->token, copy);
  return std::optional<User>(copy.user);
}

Result<void> Client::SignOut(std::stop_token stop) {
  // Loaded before the removal because the logout call needs the token. A failed load does not stop
  // the removal; a failed removal returns at once and the service is not told.
  auto stored = load();
  {
    std::lock_guard lock(mu_);
    PELKAN_TRYV(ring_->remove(kSessionItem));
  }
  if (stored && *stored)
    ignore(call(stop, "POST", "/api/v1/auth/logout", (*stored)->token, std::nullopt, {}, std::chrono::seconds(10)),
           "signed out here already; the service's session ends on its own");
  return {};
}

}  // namespace pelkan::account
