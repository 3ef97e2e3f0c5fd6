/*
 * Turns a send's JSON request into a Request and its Response back into JSON text. parseRequest
 * checks types member by member and stops at the first wrong one, so a caller gets either a whole
 * record or an error. toJson estimates the output size, then appends keys, punctuation and values
 * in a fixed order to a JsonOut. That writer tracks no nesting or commas, so toJson itself must
 * keep the JSON well formed.
 */
#include "send/types.h"

#include <rapidjson/internal/dtoa.h>

#include <charconv>
#include <cmath>

#include "base/utf8.h"

namespace pelkan::send {
namespace {

// Absent and null both give "", so parseRequest accepts a request with no method or url; only a
// value of another type fails.
Result<std::string> stringMember(const json::Value& v, std::string_view name) {
  const json::Value* m = json::member(v, name);
  if (!m || m->IsNull()) return std::string();
  if (!m->IsString()) return fail("the request's " + std::string(name) + " must be a string");
  return std::string(json::view(*m));
}

// The response record is written straight into one reserved string, as
// RapidJSON's writer would write it (same escapes, same number forms), but
// without its per-character key checks and the final copy.
class JsonOut {
 public:
  explicit JsonOut(size_t reserve) { s_.reserve(reserve); }
  void raw(std::string_view t) { s_.append(t); }
  void string(std::string_view v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    s_.push_back('"');
    size_t run = 0;  // start of the bytes not yet written
    for (size_t i = 0; i < v.size(); ++i) {
      auto c = static_cast<unsigned char>(v[i]);
      // Bytes from 0x80 up pass unchanged, so UTF-8 sequences stay whole, but nothing here checks
      // them.
      if (c >= 0x20 && c != '"' && c != '\\') continue;
      // Plain bytes are copied in runs: for a"b the quote at i = 1 flushes a and sets run to 2,
      // and the append after the loop writes b.
      s_.append(v.data() + run, i - run);
      run = i + 1;
      switch (c) {
        case '"': s_.append("\\\""); break;
        case '\\': s_.append("\\\\"); break;
        case '\b': s_.append("\\b"); break;
        case '\f': s_.append("\\f"); break;
        case '\n': s_.append("\\n"); break;
        case '\r': s_.append("\\r"); break;
        case '\t': s_.append("\\t"); break;
        default: {
          const char u[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
          s_.append(u, sizeof u);
        }
      }
    }
    s_.append(v.data() + run, v.size() - run);
    s_.push_back('"');
  }
  // Text that may hold invalid UTF-8 (header bytes as received).
  void text(std::string_view v) {
    if (utf8::valid(v))
      string(v);
    else
      string(utf8::repaired(v));
  }
  void integer(long long v) {
    // The longest long long, the minimum, takes 20 characters, so to_chars cannot run out of room.
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s_.append(buf, r.ptr);
  }
  void number(double d) {
    // JSON has no NaN or infinity, so either is written as zero.
    if (!std::isfinite(d)) d = 0;
    char buf[32];
    char* end = rapidjson::internal::dtoa(d, buf);
    s_.append(buf, end);
  }
  std::string take() { return std::move(s_); }

 private:
  std::string s_;
};

}  // namespace

Result<Request> parseRequest(const json::Value& v) {
  if (!v.IsObject()) return fail("the request must be a JSON object");
  Request r;
  r.method = PELKAN_TRY(stringMember(v, "method"));
  r.url = PELKAN_TRY(stringMember(v, "url"));
  if (const json::Value* h = json::member(v, "headers"); h && !h->IsNull()) {
    if (!h->IsArray()) return fail("the request's headers must be an array");
    for (const auto& e : h->GetArray()) {
      if (!e.IsObject()) return fail("each request header must be an object");
      Header header;
      header.name = PELKAN_TRY(stringMember(e, "name"));
      header.value = PELKAN_TRY(stringMember(e, "value"));
      // Order and repeated names are kept, and an entry without a name is stored with an empty
      // one.
      r.headers.push_back(std::move(header));
    }
  }
  if (const json::Value* b = json::member(v, "body"); b && !b->IsNull()) {
    if (!b->IsString()) return fail("the request's body must be a string or null");
    r.body = std::string(json::view(*b));
  }
  if (const json::Value* s = json::member(v, "hasSecrets"); s && !s->IsNull()) {
    if (!s->IsBool()) return fail("the request's hasSecrets must be a boolean");
    r.hasSecrets = s->GetBool();
  }
  return r;
}

std::string toJson(const Response& r) {
  // An estimate, not a limit: escapes can outgrow it and the string then reallocates. A header's
  // fixed text is 23 characters with its comma, within the 24 allowed.
  size_t room = r.body.size() + 256;
  for (const auto& h : r.headers) room += h.name.size() + h.value.size() + 24;
  for (const auto& p : r.phases) room += p.name.size() + 40;
  JsonOut out(room);
  out.raw("{\"status\":");
  out.integer(r.status);
  out.raw(",\"headers\":[");
  bool first = true;
  for (const auto& h : r.headers) {
    out.raw(first ? "{\"name\":" : ",{\"name\":");
    first = false;
    out.text(h.name);
    out.raw(",\"value\":");
    out.text(h.value);
    out.raw("}");
  }
  out.raw("],\"body\":");
  // Unlike header text, the body is not repaired, so it must already be valid UTF-8.
  out.string(r.body);
  out.raw(",\"encoding\":");
  out.string(r.encoding);
  out.raw(",\"durationMs\":");
  out.number(r.durationMs);
  out.raw(",\"sizeBytes\":");
  out.integer(r.sizeBytes);
  out.raw(",\"phases\":[");
  first = true;
  for (const auto& p : r.phases) {
    out.raw(first ? "{\"name\":" : ",{\"name\":");
    first = false;
    out.string(p.name);
    out.raw(",\"ms\":");
    out.number(p.ms);
    out.raw("}");
  }
  out.raw("]");
  if (!r.redirectBlocked.empty()) {
    out.raw(",\"redirectBlocked\":");
    out.string(r.redirectBlocked);
  }
  out.raw("}");
  return out.take();
}

}  // namespace pelkan::send
