#include "base/json.h"

#include <rapidjson/error/en.h>

namespace pelkan::json {

namespace {

// Deeper documents are refused: what later walks a document (writers,
// visitors) recurses once per level.
constexpr int kMaxDepth = 10'000;

bool tooDeep(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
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

}  // namespace

Result<Document> parse(std::string_view text) {
  if (tooDeep(text)) return fail("invalid JSON: nested more than " + std::to_string(kMaxDepth) + " levels deep");
  Document d;
  // Iterative, so deeply nested input from a page or a peer cannot exhaust the stack.
  d.Parse<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(text.data(), text.size());
  if (d.HasParseError())
    return fail(std::string("invalid JSON at offset ") + std::to_string(d.GetErrorOffset()) + ": " +
                rapidjson::GetParseError_En(d.GetParseError()));
  return d;
}

std::string stringify(const Value& v) {
  rapidjson::StringBuffer sb;
  Writer w(sb);
  v.Accept(w);
  return {sb.GetString(), sb.GetSize()};
}

std::string quote(std::string_view s) {
  rapidjson::StringBuffer sb;
  Writer w(sb);
  w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
  return {sb.GetString(), sb.GetSize()};
}

std::string errorObject(const Error& e) {
  std::string out = "{";
  if (!e.code().empty()) out += "\"code\":" + quote(e.code()) + ",";
  out += "\"message\":" + quote(e.message()) + "}";
  return out;
}

const Value* member(const Value& obj, std::string_view name) {
  if (!obj.IsObject()) return nullptr;
  auto it = obj.FindMember(Value(rapidjson::StringRef(name.data(), name.size())));
  return it == obj.MemberEnd() ? nullptr : &it->value;
}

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
  if (!v->IsBool())
    return fail("argument " + std::to_string(i + 1) + " (" + std::string(name) + ") must be a boolean");
  return v->GetBool();
}

Result<void> Args::atMost(size_t n) const {
  if (a_.Size() > n)
    return fail("expected " + std::to_string(n) + " argument" + (n == 1 ? "" : "s") + ", got " +
                std::to_string(a_.Size()));
  return {};
}

}  // namespace pelkan::json
