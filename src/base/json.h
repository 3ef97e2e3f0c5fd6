#pragma once
// Small RapidJSON helpers for the native-method seam.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelkan::json {

using Value = rapidjson::Value;
using Document = rapidjson::Document;
using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Parses text into a document; the error names the offset. A lone UTF-16
// surrogate escape ("\ud83d" without its pair) reads as U+FFFD.
Result<Document> parse(std::string_view text);
// The text with every lone surrogate escape replaced by "\ufffd"; none when
// it holds no such escape.
std::optional<std::string> mendSurrogates(std::string_view text);
// The text with every number whose digits are all zero but that has a
// fraction or an exponent ("0e5", "-0.00E+300", "0.000…0") written as 0.0 or
// -0.0, which the reader would otherwise misread; none when it has none.
std::optional<std::string> mendZeros(std::string_view text);
std::string stringify(const Value& v);
// The text fn writes through a writer.
template <class Fn>
std::string written(Fn&& fn) {
  rapidjson::StringBuffer sb;
  Writer w(sb);
  fn(w);
  return {sb.GetString(), sb.GetSize()};
}
// JSON string literal of s (quotes included).
std::string quote(std::string_view s);

// The error object of a native method: {"code","message"}, or {"message"}
// alone when the error has no code.
std::string errorObject(const Error& e);

// Positional arguments of a native method call, with clear errors for
// missing or mistyped ones.
class Args {
 public:
  explicit Args(const Value& array) : a_(array) {}
  size_t size() const { return a_.Size(); }
  Result<std::string> string(size_t i, std::string_view name) const;
  Result<bool> boolean(size_t i, std::string_view name) const;
  Result<const Value*> value(size_t i, std::string_view name) const;
  // Fails when more than n arguments were given.
  Result<void> atMost(size_t n) const;

 private:
  const Value& a_;
};

inline std::string_view view(const Value& v) { return {v.GetString(), v.GetStringLength()}; }
// Member lookup that tolerates a non-object and a missing member.
const Value* member(const Value& obj, std::string_view name);

}  // namespace pelkan::json
