/*
 * Checks the error, result, base64 and JSON helpers purely through their return values, without
 * files or a network. Two small functions, one calling the other through PELKAN_TRY, supply a
 * success and a failure for the tests of errors and results. The base64 and JSON tests mostly sit
 * at the edges of what is accepted and compare exact text, so a change in wording or number format
 * shows up here. The tests share only constants and can run in any order.
 */
#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/json.h"
#include "base/result.h"

using namespace pelkan;

namespace {
const Error::Sentinel kNotFound{"not found"};
const Error::Sentinel kOther{"other"};

Result<int> lookup(bool ok) {
  if (!ok) return fail(Error::of(kNotFound));
  return 7;
}
Result<int> twice(bool ok) {
  // PELKAN_TRY either yields the value or returns the error from twice at once, so the doubling
  // sees only a real value: 7 becomes 14.
  int v = PELKAN_TRY(lookup(ok));
  return v * 2;
}
}  // namespace

TEST(Error, WrapKeepsIdentityCodeAndMessage) {
  Error inner = Error::of(kNotFound);
  // Each wrap puts its own text and ": " in front, so the outermost step reads first, and the
  // sentinel is still recognised through both layers.
  Error outer = Error::wrap("read the keychain", Error::wrap("get item", inner));
  EXPECT_EQ(outer.message(), "read the keychain: get item: not found");
  EXPECT_TRUE(is(outer, kNotFound));
  EXPECT_FALSE(is(outer, kOther));
  EXPECT_FALSE(is(Error("not found"), kNotFound)) << "same text is not the same error";
  EXPECT_EQ(Error::wrap("p", Error("timeout", "slow")).code(), "timeout");
}

TEST(Error, TryReturnsEarly) {
  EXPECT_EQ(twice(true).value(), 14);
  auto r = twice(false);
  ASSERT_FALSE(r);
  EXPECT_TRUE(is(r.error(), kNotFound));
}

TEST(Result, ConvertsFromExpectedAndIgnoreTakesAnyResult) {
  Result<int> fromExpected = std::expected<int, Error>(5);
  EXPECT_EQ(fromExpected.value(), 5);
  Result<int> failed = std::expected<int, Error>(std::unexpect, Error("code", "broke"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), "code");
  ignore(twice(false), "the failure is the point here");
  ignore(Result<void>{}, "nothing to see");
}

TEST(Base64, RoundTripAndStrictDecoding) {
  // Lengths 0 to 6 cover each remainder modulo 3, and so both kinds of padding. The last string
  // needs its explicit length because it starts with a NUL.
  for (const std::string& s :
       std::vector<std::string>{"", "f", "fo", "foo", "foob", "fooba", "foobar", std::string("\0\xff\x10", 3)})
    EXPECT_EQ(base64::decode(base64::encode(s)).value(), s);
  EXPECT_EQ(base64::encode("foobar"), "Zm9vYmFy");
  EXPECT_EQ(base64::encode("fo"), "Zm8=");
  // "Zm9=" and "Zh==" have the right shape but are refused for leftover bits. The 9 is 111101,
  // whose last two bits fall outside the output and must be zero, as in 8, which is 111100.
  struct Case {
    const char* in;
    bool ok;
  } cases[] = {
      {"Zm8=", true},  {"Zm8", false},  {"Zm8=\n", false}, {" Zm8=", false}, {"Zm9=", false}, {"Z===", false},
      {"Zm=8", false}, {"Zm8-", false}, {"Zg==", true},    {"Zh==", false},  {"====", false}, {"", true},
  };
  for (auto c : cases) EXPECT_EQ(base64::decode(c.in).has_value(), c.ok) << c.in;
}

TEST(Json, ArgsGiveClearErrors) {
  auto doc = json::parse(R"(["a", true, 3])").value();
  json::Args args(doc);
  EXPECT_EQ(args.string(0, "name").value(), "a");
  EXPECT_EQ(args.boolean(1, "flag").value(), true);
  // Positions are passed from 0 but reported from 1, so index 2 is "argument 3".
  EXPECT_EQ(args.string(2, "content").error().message(), "argument 3 (content) must be a string");
  EXPECT_EQ(args.string(3, "extra").error().message(), "missing argument 4 (extra)");
  EXPECT_EQ(args.atMost(2).error().message(), "expected 2 arguments, got 3");
  EXPECT_FALSE(json::parse("[1,").has_value());
  // Deep nesting is an error, not a stack overflow.
  EXPECT_FALSE(json::parse(std::string(4'000'000, '[')).has_value());
  // Exactly 10,000 levels are accepted and one more is refused.
  EXPECT_TRUE(json::parse(std::string(10'000, '[') + std::string(10'000, ']')).has_value());
  EXPECT_FALSE(json::parse(std::string(10'001, '[') + std::string(10'001, ']')).has_value());
  EXPECT_TRUE(json::parse("[\"[[[[\\\"\"]").has_value()) << "brackets inside strings do not count";
}

TEST(Json, ErrorObject) {
  EXPECT_EQ(json::errorObject(Error("timeout", "The request timed out.")),
            R"({"code":"timeout","message":"The request timed out."})");
  // An error without a code leaves the member out instead of writing an empty one.
  EXPECT_EQ(json::errorObject(Error("say \"hi\"\n")), R"({"message":"say \"hi\"\n"})");
}

TEST(Json, ZeroWrittenWithAFractionOrExponentReadsAsZero) {
  struct Case {
    std::string in, out;
  };
  // A zero written with a fraction or exponent becomes a floating 0.0 and keeps its sign, while
  // plain 0 and -0 come out as the integer 0. Look-alikes inside strings and keys stay untouched,
  // even after an escaped quote, and tiny values that are not zero must not be flattened.
  const Case cases[] = {
      {"[0e204]", "[0.0]"},
      {"[0e0204,-0.00E+300,0.000e-5]", "[0.0,-0.0,0.0]"},
      {R"({"a":0E5,"b":"0e204","c\"0e9":[1,0]})", R"({"a":0.0,"b":"0e204","c\"0e9":[1,0]})"},
      {"[0.5e3,10e2,1e-3,0,-0,0.0]", "[500.0,1000.0,0.001,0,0,0.0]"},
      {"[0.0000000000000000000000000000000000000000,-0.000000000000000000000000000000000]", "[0.0,-0.0]"},
      {"[0.000000000000000000001,0.0000000000000000000000000000000000001e5]", "[1e-21,1e-32]"},
  };
  for (const Case& c : cases) {
    auto d = pelkan::json::parse(c.in);
    ASSERT_TRUE(d) << c.in << ": " << d.error().message();
    EXPECT_EQ(pelkan::json::stringify(*d), c.out) << c.in;
  }
  EXPECT_FALSE(pelkan::json::parse("[00e1]")) << "still not JSON";
}
