/*
 * Reads and writes JSON for native method calls. parse first mends surrogate escapes and odd zeros
 * in the text, then checks the depth and only then lets RapidJSON build the document, so the later
 * steps see the mended text. Both mending passes copy lazily: without a finding they return none
 * and the input is used as it is. stringify and quote go through written, while Args::string and
 * Args::boolean leave the range check to Args::value.
 */
#include "base/json.h"

#include <rapidjson/error/en.h>

namespace pelkan::json {

namespace {

// Deeper documents are refused: what later walks a document (writers,
// visitors) recurses once per level.
constexpr int kMaxDepth = 10'000;

// Counts open brackets outside strings; whether they match is left to the parser. Exactly
// kMaxDepth levels pass, one more is refused.
bool tooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxDepth) return true;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return false;
}

// Reads four hex digits starting at at, "00e9" giving 14 * 16 + 9 = 233; -1 means too few
// characters or one that is no hex digit.
int hexValue(std::string_view s, size_t at) {
  if (at + 4 > s.size()) return -1;
  int v = 0;
  for (size_t i = at; i < at + 4; ++i) {
    char c = s[i];
    int d = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                   : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

}  // namespace

std::optional<std::string> mendSurrogates(std::string_view text) {
  std::optional<std::string> out;
  size_t copied = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (!inString) {
      inString = c == '"';
      continue;
    }
    if (c == '"') {
      inString = false;
      continue;
    }
    if (c != '\\') continue;
    if (i + 1 < text.size() && text[i + 1] == 'u') {
      const int unit = hexValue(text, i + 2);
      if (unit >= 0xD800 && unit <= 0xDFFF) {
        // A high half needs a low half right behind it; a low half reached here has no partner
        // before it. hexValue succeeded, so i + 6 is within the text and substr cannot throw.
        const bool paired = unit <= 0xDBFF && text.substr(i + 6, 2) == "\\u" && hexValue(text, i + 8) >= 0xDC00 &&
                            hexValue(text, i + 8) <= 0xDFFF;
        if (paired) {
          // Twelve characters, the last by the loop's ++i.
          i += 11;
          continue;
        }
        if (!out) out.emplace();
        // The replacement is six characters long like the escape, so offsets stay the same.
        out->append(text.substr(copied, i - copied)).append("\\ufffd");
        copied = i + 6;
        i += 5;
        continue;
      }
    }
    ++i;  // the escaped character
  }
  if (out) out->append(text.substr(copied));
  return out;
}

std::optional<std::string> mendZeros(std::string_view text) {
  std::optional<std::string> out;
  size_t copied = 0;
  auto digit = [&](size_t i) { return i < text.size() && text[i] >= '0' && text[i] <= '9'; };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {  // over the string, escapes included
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c != '-' && !digit(i)) continue;
    const size_t start = i;
    size_t at = c == '-' ? i + 1 : i;
    // A single 0 as the whole integer part, as in "0.05" or "0e5"; "10" fails here at its first
    // digit.
    bool zero = at < text.size() && text[at] == '0' && !digit(at + 1);
    if (zero) {
      ++at;
      const bool fraction = at < text.size() && text[at] == '.';
      if (fraction)
        for (++at; at < text.size() && text[at] == '0'; ++at) {}
      const bool exponent = at < text.size() && (text[at] == 'e' || text[at] == 'E');
      // Plain 0 and -0 read right; with a fraction or an exponent the exact
      // reader may not.
      zero = !digit(at) && (fraction || exponent);
    }
    // Runs to the end of the number whether or not it is zero, so the "0e5" inside "10e5" is not
    // taken for a number of its own.
    size_t end = at;
    while (end < text.size() && (digit(end) || text[end] == '.' || text[end] == 'e' || text[end] == 'E' ||
                                 text[end] == '+' || text[end] == '-'))
      ++end;
    if (zero) {
      if (!out) out.emplace();
      out->append(text.substr(copied, start - copied)).append(c == '-' ? "-0.0" : "0.0");
      copied = end;
    }
    i = end - 1;
  }
  if (out) out->append(text.substr(copied));
  return out;
}

Result<Document> parse(std::string_view text) {
  // JSON.stringify writes a lone UTF-16 surrogate (text cut between the two
  // halves of a pair) as an escape the reader refuses; read it as U+FFFD so
  // that one such string cannot make every later call fail.
  std::optional<std::string> mended = mendSurrogates(text);
  if (mended) text = *mended;
  // RapidJSON's exact reader takes a zero with an exponent or many fraction
  // digits ("0e204", "0.000…0") for some number of its own making.
  if (std::optional<std::string> zeroed = mendZeros(text)) {
    // text may still point into the old string, which this assignment replaces, so it is set again
    // on the next line.
    mended = std::move(zeroed);
    text = *mended;
  }
  if (tooDeep(text)) return fail("invalid JSON: nested more than " + std::to_string(kMaxDepth) + " levels deep");
  Document d;
  // Iterative, so deeply nested input from a page or a peer cannot exhaust the stack.
  d.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
  // The offset counts in the mended text, so a rewritten zero before it can shift it.
  if (d.HasParseError())
    return fail(std::string("invalid JSON at offset ") + std::to_string(d.GetErrorOffset()) + ": " +
                rapidjson::GetParseError_En(d.GetParseError()));
  return d;
}

std::string stringify(const Value& v) {
  return written([&](Writer& w) { v.Accept(w); });
}

std::string quote(std::string_view s) {
  return written([&](Writer& w) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); });
}

std::string errorObject(const Error& e) {
  std::string out = "{";
  if (!e.code().empty()) out += "\"code\":" + quote(e.code()) + ",";
  out += "\"message\":" + quote(e.message()) + "}";
  return out;
}

const Value* member(const Value& obj, std::string_view name) {
  if (!obj.IsObject()) return nullptr;
  // StringRef borrows name with its length, so neither a copy nor a terminator is needed.
  auto it = obj.FindMember(Value(rapidjson::StringRef(name.data(), name.size())));
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

// a_ must be an array, which App::invoke checks first. i counts from 0, the message from 1: i = 0
// is "argument 1". The pointer leads into that array and is valid no longer than it.
Result<const Value*> Args::value(size_t i, std::string_view name) const {
  if (i >= a_.Size()) return fail("missing argument " + std::to_string(i + 1) + " (" + std::string(name) + ")");
  return &a_[static_cast<rapidjson::SizeType>(i)];
}

Result<std::string> Args::string(size_t i, std::string_view name) const {
  const Value* v = PELKAN_TRY(value(i, name));
  if (!v->IsString())
    return fail("argument " + std::to_string(i + 1) + " (" + std::string(name) + ") must be a string");
  return std::string(view(*v));
}

Result<bool> Args::boolean(size_t i, std::string_view name) const {
  const Value* v = PELKAN_TRY(value(i, name));
  if (!v->IsBool()) return fail("argument " + std::to_string(i + 1) + " (" + std::string(name) + ") must be a boolean");
  return v->GetBool();
}

Result<void> Args::atMost(size_t n) const {
  if (a_.Size() > n)
    return fail("expected " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") + ", got " +
                std::to_string(a_.Size()));
  return {};
}

}  // namespace pelkan::json
