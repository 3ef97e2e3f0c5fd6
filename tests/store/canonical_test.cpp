/*
 * Pins down the one text form that JSON documents are reduced to: members sorted by the bytes of
 * their decoded names at every depth, the last of equal names kept, numbers left as written, white
 * space dropped. Tables of inputs go through normalise, which returns the rewritten text, and
 * isCanonicalObject, which judges the text as it stands. The two are held against each other: a
 * yes must mean that normalise returns the very same bytes, while a no may also fall on canonical
 * text. For the id of a document, parse is called directly.
 */
#include <gtest/gtest.h>

#include "store/canonical.h"

using pelkan::store::isCanonicalObject;
using pelkan::store::normalise;
using pelkan::store::parse;

namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

}  // namespace

TEST(Normalise, CanonicalForm) {
  const Case cases[] = {
      {"members sorted", R"({"b":1,"a":2,"c":3})", R"({"a":2,"b":1,"c":3})"},
      {"sorted at every depth", R"({"z":{"y":1,"x":[{"b":1,"a":{"d":0,"c":0}}]},"a":[]})",
       R"({"a":[],"z":{"x":[{"a":{"c":0,"d":0},"b":1}],"y":1}})"},
      {"byte order, not locale", "{\"b\":1,\"B\":2,\"\xc3\xa9\":3,\"a\":4,\"_\":5}",
       "{\"B\":2,\"_\":5,\"a\":4,\"b\":1,\"\xc3\xa9\":3}"},
      {"last duplicate wins", R"({"a":1,"b":0,"a":3})", R"({"a":3,"b":0})"},
      {"duplicates deep inside", R"({"o":{"k":{"x":1},"k":{"y":2}}})", R"({"o":{"k":{"y":2}}})"},
      {"numbers as written",
       R"({"a":1.0,"b":-0,"c":1E+300,"d":123456789012345678901234567890,"e":0.1e-2,"f":1e-400,"g":0.10000000000000000001})",
       R"({"a":1.0,"b":-0,"c":1E+300,"d":123456789012345678901234567890,"e":0.1e-2,"f":1e-400,"g":0.10000000000000000001})"},
      {"white space removed", " {\n \"a\" : [ 1 ,\t2 , { } ] ,\r\n \"b\" : null } ", R"({"a":[1,2,{}],"b":null})"},
      {"escapes decoded and re-escaped", R"({"s":"\u0041\/<>&\u00e9\n\t\u0001\u001f\"\\\b\f\r"})",
       "{\"s\":\"A/<>&\xc3\xa9\\n\\t\\u0001\\u001f\\\"\\\\\\b\\f\\r\"}"},
      {"surrogate pair becomes UTF-8", R"({"e":"\ud83d\ude00"})", "{\"e\":\"\xf0\x9f\x98\x80\"}"},
      {"escaped member names sort by their decoded bytes", R"({"\u0062":1,"a":2})", R"({"a":2,"b":1})"},
      {"literals", R"({"t":true,"f":false,"n":null})", R"({"f":false,"n":null,"t":true})"},
      {"only the first value is read", R"({"a":1} {"b":2})", R"({"a":1})"},
  };
  for (const auto& c : cases) {
    auto got = normalise(c.in);
    ASSERT_TRUE(got) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.out) << c.name;
    EXPECT_EQ(normalise(*got).value(), *got) << c.name << ": the canonical form is a fixed point";
    // A quick check that refused everything would fail here. A yes can be asked of each row
    // because no expected output has a member name that needs an escape; such names get a no even
    // in canonical text.
    EXPECT_TRUE(isCanonicalObject(*got)) << c.name << ": the quick check knows canonical text";
  }
}

// The quick check may only say yes where parsing gives the text back.
TEST(Normalise, TheQuickCheckAgreesWithParsing) {
  // Yes and no rows sit on either side of the same edges. ED 9F BF is the last code point before
  // the surrogates and passes, ED A0 80 is the first surrogate and fails; F4 8F BF BF is U+10FFFF,
  // F4 90 80 80 lies past it. Among numbers, 1e309 and 400 nines overflow a double and fail, while
  // 1e-400 merely underflows and passes.
  const struct {
    std::string text;
    bool canonical;
  } cases[] = {
      {"{}", true},
      {R"({"a":[],"b":{},"c":[{},[[]],"",0,-0.5e-7,1E+300,true,false,null]})", true},
      {"{\"s\":\"\\\"\\\\\\b\\f\\n\\r\\t\\u0000\\u000b\\u001f\"}", true},
      {"{\"s\":\"\xc2\xa9\xe0\xa0\x80\xed\x9f\xbf\xef\xbf\xbf\xf0\x90\x80\x80\xf4\x8f\xbf\xbf\"}", true},
      {"{\"\xc3\xa9\":1,\"\xe2\x82\xac\":2}", true},
      {R"({"f":1e-400})", true},
      {R"({"a":1, "b":2})", false},
      {" {\"a\":1}", false},
      {"\xef\xbb\xbf{\"a\":1}", false},
      {R"({"a":1}{"b":2})", false},
      {R"({"b":1,"a":2})", false},
      {R"({"a":1,"a":2})", false},
      {R"({"B":1,"A":2})", false},
      {R"({"s":"\/"})", false},
      {R"({"s":"\u0041"})", false},
      {R"({"s":"\u000a"})", false},
      {R"({"s":"\u001F"})", false},
      {R"({"s":"\ud83d\ude00"})", false},
      {"{\"s\":\"\x01\"}", false},
      {"{\"s\":\"\xc0\x80\"}", false},
      {"{\"s\":\"\xe0\x9f\xbf\"}", false},
      {"{\"s\":\"\xed\xa0\x80\"}", false},
      {"{\"s\":\"\xf4\x90\x80\x80\"}", false},
      {"{\"s\":\"\x80\"}", false},
      {"{\"s\":\"\xe2\x82\"}", false},
      {R"({"a":01})", false},
      {R"({"a":1.})", false},
      {R"({"a":.5})", false},
      {R"({"a":-})", false},
      {R"({"a":1e})", false},
      {R"({"a":1e400})", false},
      {R"({"a":1e309})", false},
      {"{\"a\":" + std::string(400, '9') + "}", false},
      {R"({"a":tru})", false},
      {R"({"a":nul})", false},
      {R"({"a":NaN})", false},
      {R"({"a":[1,]})", false},
      {R"({"a":1,})", false},
      {R"({"a":"x)", false},
      {R"({"a")", false},
      {"[]", false},
      {"", false},
      // Names with escapes are left to parsing, which sorts them decoded.
      {R"({"a\"":1})", false},
      {"{\"a\":" + std::string(10001, '[') + std::string(10001, ']') + "}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isCanonicalObject(c.text), c.canonical) << c.text.substr(0, 80);
    if (c.canonical) {
      EXPECT_EQ(normalise(c.text).value(), c.text) << c.text.substr(0, 80);
    }
  }
}

// Every one-byte change of a canonical document: a yes from the quick check
// must be a text that parsing accepts and writes back unchanged.
TEST(Normalise, TheQuickCheckSaysYesOnlyToCanonicalText) {
  const std::string doc =
      "{\"a\":[1,-2.5e+3,true,null,{\"k\":\"\\u0001\\n\"}],\"b\":{\"c\":\"\xc3\xa9\xf0\x9f\x98\x80\",\"d\":false},"
      "\"e\":\"x\\\\y\\\"z\",\"f\":0}";
  ASSERT_TRUE(isCanonicalObject(doc));
  const std::string bytes = "\"\\{}[]:,.-+eE0129 atfnu/\x01\x7f\x80\xbf\xc3\xe0\xed\xf0\xf4\xff";
  size_t yes = 0;
  auto check = [&](const std::string& m) {
    if (!isCanonicalObject(m)) return;
    ++yes;
    auto got = normalise(m);
    // ASSERT returns from the lambda only, so a failing variant is reported and the loops go on
    // with the next one.
    ASSERT_TRUE(got) << m;
    EXPECT_EQ(*got, m);
  };
  // Each position gets a deletion, then for each listed byte a replacement and an insertion in
  // front of it. Deleting the dot of -2.5e+3 leaves -25e+3, still canonical and so compared with
  // normalise; deleting the 5 leaves -2.e+3, which is no number and is passed over.
  for (size_t i = 0; i < doc.size(); ++i) {
    check(doc.substr(0, i) + doc.substr(i + 1));
    for (char b : bytes) {
      std::string m = doc;
      m[i] = b;
      check(m);
      check(doc.substr(0, i) + b + doc.substr(i));
    }
  }
  // Without a lower bound the test would pass with nothing compared if the quick check refused
  // every variant.
  EXPECT_GT(yes, 100u) << "the changes should reach canonical texts too";
}

TEST(Normalise, Refusals) {
  const struct {
    const char* name;
    std::string in;
    std::string message;
  } cases[] = {
      {"an array", "[1,2]", "a document must be a JSON object"},
      {"a string", R"("x")", "a document must be a JSON object"},
      {"empty text", "", "invalid JSON"},
      {"truncated", R"({"a":)", "invalid JSON"},
      {"lone surrogate", R"({"a":"\ud800"})", "invalid JSON"},
      {"invalid UTF-8", "{\"a\":\"\xff\xfe\"}", "invalid JSON"},
      {"NaN", R"({"a":NaN})", "invalid JSON"},
      // The reader checks magnitudes even while it keeps the text.
      {"beyond the range of a double", R"({"a":1e400})", "invalid JSON"},
      {"too deep", std::string(10001, '[') + std::string(10001, ']'), "invalid JSON: nested more than"},
  };
  for (const auto& c : cases) {
    std::string in = c.in;
    // Wrapping the arrays in an object leaves depth as the only thing wrong with the text. The
    // name is compared through string_view because == on two const char* would compare addresses.
    if (std::string_view(c.name) == "too deep") in = "{\"a\":" + in + "}";
    auto got = normalise(in);
    ASSERT_FALSE(got) << c.name;
    EXPECT_TRUE(got.error().message().starts_with(c.message)) << c.name << ": " << got.error().message();
  }
  // Just inside the limit is fine.
  std::string deep = "{\"a\":" + std::string(9998, '[') + std::string(9998, ']') + "}";
  // The object and its 9998 arrays make 9999 levels, against 10002 in the refused text.
  EXPECT_TRUE(normalise(deep));
}

// Last means last in the text as written, not after sorting: {"id":"a","Id":"b"} gives b, although
// Id sorts before id. The last match counts whatever its type, so a later 5 or null clears an
// earlier string instead of being skipped. An id inside a nested object is ignored, and the whole
// name has to match.
TEST(Normalise, IdIsMatchedWithoutCaseAndTheLastCounts) {
  const struct {
    std::string in;
    std::optional<std::string> id;
  } cases[] = {
      {R"({"id":"r1"})", "r1"},
      {R"({"ID":"r1"})", "r1"},
      {R"({"id":"a","Id":"b"})", "b"},
      {R"({"iD":"b","id":"a"})", "a"},
      {R"({"id":"a","ID":null})", std::nullopt},
      {R"({"id":"a","id":null})", std::nullopt},
      {R"({"ID":null,"id":"a"})", "a"},
      {R"({"id":5,"ID":"a"})", "a"},
      {R"({"id":"a","ID":5})", std::nullopt},
      {R"({"id":5})", std::nullopt},
      {R"({"name":"x","inner":{"id":"deep"}})", std::nullopt},
      {R"({"id":"\u0072\u0031"})", "r1"},
      {R"({"idx":"a","i":"b"})", std::nullopt},
  };
  for (const auto& c : cases) {
    auto p = parse(c.in);
    ASSERT_TRUE(p) << c.in;
    EXPECT_EQ(p->id, c.id) << c.in;
  }
}
