#include "send/types.h"

namespace pelkan::send {
namespace {

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
size_t sequenceAt(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) n = 2;
  else if (c == 0xE0) n = 3, lo = 0xA0;
  else if (c == 0xED) n = 3, hi = 0x9F;
  else if (c >= 0xE1 && c <= 0xEF) n = 3;
  else if (c == 0xF0) n = 4, lo = 0x90;
  else if (c >= 0xF1 && c <= 0xF3) n = 4;
  else if (c == 0xF4) n = 4, hi = 0x8F;
  else return 0;
  if (i + n > s.size()) return 0;
  if (b(i + 1) < lo || b(i + 1) > hi) return 0;
  for (size_t k = 2; k < n; ++k)
    if (b(i + k) < 0x80 || b(i + k) > 0xBF) return 0;
  return n;
}

Result<std::string> stringMember(const json::Value& v, std::string_view name) {
  const json::Value* m = json::member(v, name);
  if (!m || m->IsNull()) return std::string();
  if (!m->IsString()) return fail("the request's " + std::string(name) + " must be a string");
  return std::string(json::view(*m));
}

void writeString(json::Writer& w, std::string_view s) {
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
}

}  // namespace

bool validUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    // Fast path over ASCII, eight bytes at a time.
    while (i + 8 <= s.size()) {
      uint64_t w;
      __builtin_memcpy(&w, s.data() + i, 8);
      if (w & 0x8080808080808080ULL) break;
      i += 8;
    }
    if (i >= s.size()) break;
    size_t n = sequenceAt(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string sanitizeUtf8(std::string_view s) {
  if (validUtf8(s)) return std::string(s);
  std::string out;
  out.reserve(s.size() + 8);
  for (size_t i = 0; i < s.size();) {
    size_t n = sequenceAt(s, i);
    if (n == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  return out;
}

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
  rapidjson::StringBuffer sb;
  sb.Reserve(r.body.size() + 512);
  json::Writer w(sb);
  w.StartObject();
  w.Key("status");
  w.Int(r.status);
  w.Key("headers");
  w.StartArray();
  for (const auto& h : r.headers) {
    w.StartObject();
    w.Key("name");
    writeString(w, sanitizeUtf8(h.name));
    w.Key("value");
    writeString(w, sanitizeUtf8(h.value));
    w.EndObject();
  }
  w.EndArray();
  w.Key("body");
  writeString(w, r.body);
  w.Key("encoding");
  writeString(w, r.encoding);
  w.Key("durationMs");
  w.Double(r.durationMs);
  w.Key("sizeBytes");
  w.Int64(r.sizeBytes);
  w.Key("phases");
  w.StartArray();
  for (const auto& p : r.phases) {
    w.StartObject();
    w.Key("name");
    writeString(w, p.name);
    w.Key("ms");
    w.Double(p.ms);
    w.EndObject();
  }
  w.EndArray();
  if (!r.redirectBlocked.empty()) {
    w.Key("redirectBlocked");
    writeString(w, r.redirectBlocked);
  }
  w.EndObject();
  return {sb.GetString(), sb.GetSize()};
}

}  // namespace pelkan::send
