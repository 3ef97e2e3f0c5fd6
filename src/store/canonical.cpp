#include "store/canonical.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>

namespace pelkan::store {

namespace {

// Deeper documents are refused rather than risking the stack of the writer
// and of the destructor, which recurse.
constexpr size_t kMaxDepth = 10000;

bool isIdName(std::string_view s) { return s.size() == 2 && (s[0] | 0x20) == 'i' && (s[1] | 0x20) == 'd'; }

struct Builder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
  std::vector<Json> open;         // containers being filled, innermost last
  std::vector<std::string> keys;  // the pending member name of each open container
  Json root;
  bool done = false;
  bool tooDeep = false;
  // `id` of the top-level object: the last member matching it, kept only
  // when that member is a string.
  bool idNext = false;
  std::optional<std::string> id;

  bool add(Json v) {
    if (open.empty()) {
      root = std::move(v);
      done = true;
      return true;
    }
    Json& top = open.back();
    if (top.type == Json::Type::Array) {
      top.items.push_back(std::move(v));
    } else {
      if (open.size() == 1 && idNext) {
        // A later null or number hides an earlier string: the stored document
        // keeps the last member, so the row must not go by the first.
        if (v.type == Json::Type::String)
          id = v.text;
        else
          id.reset();
      }
      top.members.emplace_back(std::move(keys.back()), std::move(v));
    }
    return true;
  }
  bool scalar(Json::Type t, const char* s = nullptr, rapidjson::SizeType n = 0) {
    Json v;
    v.type = t;
    if (s) v.text.assign(s, n);
    return add(std::move(v));
  }
  bool push(Json::Type t) {
    if (open.size() >= kMaxDepth) {
      tooDeep = true;
      return false;
    }
    Json v;
    v.type = t;
    open.push_back(std::move(v));
    keys.emplace_back();
    return true;
  }
  Json pop() {
    Json v = std::move(open.back());
    open.pop_back();
    keys.pop_back();
    return v;
  }

  bool Null() { return scalar(Json::Type::Null); }
  bool Bool(bool b) { return scalar(b ? Json::Type::True : Json::Type::False); }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return scalar(Json::Type::Number, s, n); }
  bool String(const char* s, rapidjson::SizeType n, bool) { return scalar(Json::Type::String, s, n); }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    keys.back().assign(s, n);
    if (open.size() == 1) idNext = isIdName(keys.back());
    return true;
  }
  bool StartObject() { return push(Json::Type::Object); }
  bool StartArray() { return push(Json::Type::Array); }
  bool EndArray(rapidjson::SizeType) { return add(pop()); }
  bool EndObject(rapidjson::SizeType) {
    Json v = pop();
    auto& m = v.members;
    auto less = [](const auto& a, const auto& b) { return a.first < b.first; };
    // Stored documents come sorted already: strictly ascending names need
    // neither sorting nor de-duplication.
    bool ascending = true;
    for (size_t i = 1; i < m.size() && ascending; ++i) ascending = m[i - 1].first < m[i].first;
    if (ascending) return add(std::move(v));
    if (m.size() <= 24) {
      // Insertion sort: stable and without the buffer stable_sort allocates.
      for (size_t i = 1; i < m.size(); ++i)
        for (size_t j = i; j > 0 && less(m[j], m[j - 1]); --j) std::swap(m[j], m[j - 1]);
    } else {
      std::stable_sort(m.begin(), m.end(), less);
    }
    // Of equal names the last written survives; stable sorting kept their order.
    size_t out = 0;
    for (size_t i = 0; i < m.size(); ++i) {
      if (i + 1 < m.size() && m[i].first == m[i + 1].first) continue;
      if (out != i) m[out] = std::move(m[i]);
      ++out;
    }
    m.resize(out);
    return add(std::move(v));
  }
};

void writeString(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;  // start of the pending run of bytes that need no escape
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
  }
  out.append(s.data() + run, s.size() - run);
  out.push_back('"');
}

void write(std::string& out, const Json& v) {
  switch (v.type) {
    case Json::Type::Null: out += "null"; break;
    case Json::Type::False: out += "false"; break;
    case Json::Type::True: out += "true"; break;
    case Json::Type::Number: out += v.text; break;
    case Json::Type::String: writeString(out, v.text); break;
    case Json::Type::Array:
      out.push_back('[');
      for (size_t i = 0; i < v.items.size(); ++i) {
        if (i) out.push_back(',');
        write(out, v.items[i]);
      }
      out.push_back(']');
      break;
    case Json::Type::Object:
      out.push_back('{');
      for (size_t i = 0; i < v.members.size(); ++i) {
        if (i) out.push_back(',');
        writeString(out, v.members[i].first);
        out.push_back(':');
        write(out, v.members[i].second);
      }
      out.push_back('}');
      break;
  }
}

// Scanning for isCanonicalObject: each reads one item at text[i] and moves i
// past it, or returns false.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isContinuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// One UTF-8 sequence of two or more bytes, as strict as the reader's check:
// no overlong forms, no surrogates, nothing past U+10FFFF.
bool scanMultibyte(std::string_view t, size_t& i) {
  auto at = [&](size_t k) { return i + k < t.size() ? static_cast<unsigned char>(t[i + k]) : 0; };
  const unsigned char c = at(0);
  unsigned char lo = 0x80, hi = 0xbf;  // range of the second byte
  size_t n;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0) lo = 0xa0;
    if (c == 0xed) hi = 0x9f;
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0) lo = 0x90;
    if (c == 0xf4) hi = 0x8f;
  } else {
    return false;
  }
  if (at(1) < lo || at(1) > hi) return false;
  for (size_t k = 2; k < n; ++k)
    if (!isContinuation(at(k))) return false;
  i += n;
  return true;
}

// A string as the writer writes it; escaped tells whether it holds escapes
// (then its bytes are not its decoded text).
bool scanString(std::string_view t, size_t& i, bool& escaped) {
  escaped = false;
  ++i;  // the opening quote
  while (i < t.size()) {
    const auto c = static_cast<unsigned char>(t[i]);
    if (c == '"') {
      ++i;
      return true;
    }
    if (c < 0x20) return false;
    if (c >= 0x80) {
      if (!scanMultibyte(t, i)) return false;
      continue;
    }
    if (c != '\\') {
      ++i;
      continue;
    }
    escaped = true;
    if (i + 1 >= t.size()) return false;
    switch (t[i + 1]) {
      case '"':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': i += 2; continue;
      case 'u': break;
      default: return false;
    }
    // Only control characters without a short escape are written as \u00xx.
    if (i + 6 > t.size() || t.substr(i + 2, 2) != "00" || (t[i + 4] != '0' && t[i + 4] != '1') || !isHex(t[i + 5]))
      return false;
    const int v = (t[i + 4] - '0') * 16 + (t[i + 5] <= '9' ? t[i + 5] - '0' : t[i + 5] - 'a' + 10);
    if (v == '\b' || v == '\f' || v == '\n' || v == '\r' || v == '\t') return false;
    i += 6;
  }
  return false;
}

bool scanLiteral(std::string_view t, size_t& i) {
  for (std::string_view word : {"true", "false", "null"})
    if (t.substr(i, word.size()) == word) {
      i += word.size();
      return true;
    }
  return false;
}

// A number the reader surely takes: it refuses magnitudes beyond a double's,
// so very long integer parts and large exponents are left to it.
bool scanNumber(std::string_view t, size_t& i) {
  auto digit = [&] { return i < t.size() && t[i] >= '0' && t[i] <= '9'; };
  if (i < t.size() && t[i] == '-') ++i;
  if (!digit()) return false;
  if (t[i] == '0') {
    ++i;
  } else {
    const size_t start = i;
    while (digit()) ++i;
    if (i - start > 300) return false;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    if (!digit()) return false;
    while (digit()) ++i;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (!digit()) return false;
    int exp = 0;
    while (digit()) {
      exp = std::min(exp * 10 + (t[i++] - '0'), 1000);
      if (!negative && exp > 308) return false;
    }
  }
  return true;
}

}  // namespace

const Json* Json::find(std::string_view name) const {
  if (type != Type::Object) return nullptr;
  auto it = std::lower_bound(members.begin(), members.end(), name,
                             [](const auto& m, std::string_view n) { return std::string_view(m.first) < n; });
  return it != members.end() && it->first == name ? &it->second : nullptr;
}

Json* Json::find(std::string_view name) { return const_cast<Json*>(std::as_const(*this).find(name)); }

Result<Parsed> parse(std::string_view text) {
  rapidjson::MemoryStream ms(text.data(), text.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(ms);
  Builder b;
  rapidjson::Reader reader;
  constexpr unsigned kFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag |
                              rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag;
  rapidjson::ParseResult r = reader.Parse<kFlags>(in, b);
  if (b.tooDeep) return fail("invalid JSON: nested more than " + std::to_string(kMaxDepth) + " levels deep");
  if (r.IsError() || !b.done)
    return fail("invalid JSON at offset " + std::to_string(r.Offset()) + ": " +
                rapidjson::GetParseError_En(r.IsError() ? r.Code() : rapidjson::kParseErrorDocumentEmpty));
  Parsed p;
  p.root = std::move(b.root);
  if (p.root.isObject()) p.id = std::move(b.id);
  return p;
}

std::string canonical(const Json& v) {
  std::string out;
  write(out, v);
  return out;
}

bool isCanonicalObject(std::string_view t) {
  if (t.empty() || t[0] != '{') return false;
  struct Open {
    bool object;
    bool named = false;     // a member name has been read
    std::string_view last;  // the last member name, unescaped
  };
  std::vector<Open> open;
  size_t i = 0;
  // The reader's states: a value, a member name, what follows a value.
  enum { Value, Name, After } state = Value;
  while (true) {
    if (state == Value) {
      if (i >= t.size()) return false;
      const char c = t[i];
      if (c == '{' || c == '[') {
        if (open.size() >= kMaxDepth) return false;
        open.push_back({c == '{'});
        ++i;
        if (i < t.size() && t[i] == (c == '{' ? '}' : ']')) {
          ++i;
          open.pop_back();
          state = After;
        } else {
          state = c == '{' ? Name : Value;
        }
        continue;
      }
      bool escaped;
      const bool ok = c == '"'                             ? scanString(t, i, escaped)
                      : c == '-' || (c >= '0' && c <= '9') ? scanNumber(t, i)
                                                           : scanLiteral(t, i);
      if (!ok) return false;
      state = After;
    } else if (state == Name) {
      if (i >= t.size() || t[i] != '"') return false;
      const size_t start = i + 1;
      bool escaped;
      if (!scanString(t, i, escaped) || escaped) return false;
      const std::string_view name = t.substr(start, i - 1 - start);
      Open& o = open.back();
      // Written names ascend strictly: no sorting and no duplicates to drop.
      if (o.named && !(o.last < name)) return false;
      o.named = true;
      o.last = name;
      if (i >= t.size() || t[i] != ':') return false;
      ++i;
      state = Value;
    } else {
      if (open.empty()) return i == t.size();
      if (i >= t.size()) return false;
      if (t[i] == ',') {
        ++i;
        state = open.back().object ? Name : Value;
      } else if (t[i] == (open.back().object ? '}' : ']')) {
        ++i;
        open.pop_back();
      } else {
        return false;
      }
    }
  }
}

Result<std::string> normalise(std::string_view text) {
  Parsed p = PELKAN_TRY(parse(text));
  if (!p.root.isObject()) return fail("a document must be a JSON object");
  return canonical(p.root);
}

}  // namespace pelkan::store
