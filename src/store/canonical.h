#pragma once
// The canonical JSON form of a workspace document: object members sorted by
// name (byte order) at every depth, the last of duplicate names kept, numbers
// exactly as written, no white space. Equal documents give equal text, so
// their hashes can stand for them.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace pelkan::store {

// A parsed JSON value. Objects hold their members already sorted and
// de-duplicated; numbers keep their text.
struct Json {
  enum class Type : unsigned char { Null, False, True, Number, String, Array, Object };
  Type type = Type::Null;
  std::string text;             // Number as written, String decoded
  struct Member;                // a name and its value
  std::vector<Json> items;      // Array
  std::vector<Member> members;  // Object

  bool isObject() const { return type == Type::Object; }
  bool isString() const { return type == Type::String; }
  // The member named exactly name, or nullptr (also for a non-object).
  Json* find(std::string_view name);
  const Json* find(std::string_view name) const;
};

// Named like a pair's halves. Not a std::pair: that one asks whether Json can
// be built before Json is complete, which some compilers refuse.
struct Json::Member {
  std::string first;
  Json second;
};

// A document as the store reads it: the tree and its `id`.
struct Parsed {
  Json root;
  // The top-level member matched as `id` regardless of letter case, the last
  // one counting: its text when it is a string, nullopt when absent or not a
  // string.
  std::optional<std::string> id;
};

// Parses the first JSON value of text (anything after it is ignored). Only
// well-formed UTF-8 is accepted.
Result<Parsed> parse(std::string_view text);

// The canonical text of a parsed value.
std::string canonical(const Json& v);

// True when text is a JSON object that parse accepts and canonical writes back
// unchanged, checked without building the tree. False also where the check
// does not decide (white space, member names with escapes, numbers near the
// reader's limits): then parse.
bool isCanonicalObject(std::string_view text);

// parse + canonical for one document, which must be a JSON object.
Result<std::string> normalise(std::string_view text);

}  // namespace pelkan::store
