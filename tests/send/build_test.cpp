// Request assembly and the URL rules, without a network.
#include <gtest/gtest.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <atomic>
#include <thread>

#include "base/utf8.h"
#include "send/build.h"
#include "send/types.h"

using namespace pelkan::send;

namespace {

// Pins which rule speaks first when a request is refused: the URL must be complete, then its
// scheme http or https, then the method a token. Each refusal carries the code upstream, so the
// message alone tells them apart.
TEST(Build, RefusesWhatCannotBeSent) {
  struct Case {
    std::string url;
    const char* method;
    const char* message;  // nullptr: accepted
  };
  const char* full = "Enter a full URL, like http://localhost:3000 or https://api.example.com.";
  const char* scheme = "Only http and https URLs can be sent.";
  const char* token = "Use an HTTP method such as GET or POST.";
  // The NUL case passes its length, 20, because a plain literal would end at the NUL and lose the
  // very byte under test.
  const Case cases[] = {
      {"localhost:3000", "GET", full},
      {"", "GET", full},
      {"http://", "GET", full},
      {"http:///path", "GET", full},
      {"mailto:someone@example.test", "GET", full},
      {std::string("http://127.0.0.1/a\0b", 20), "GET", full},
      {"http://127.0.0.1/a\nb", "GET", full},
      {"ftp://127.0.0.1/file", "GET", scheme},
      {"HTTP://127.0.0.1/", "GET", nullptr},
      {"ftp://127.0.0.1/", "GET /", scheme},  // the scheme is checked before the method
      {"http://127.0.0.1/", "GET /", token},
      {"http://127.0.0.1/", "PO ST", token},
      {"http://127.0.0.1/", "GET(", token},
      {"http://127.0.0.1/", "  patch ", nullptr},
      {"http://127.0.0.1/", "", nullptr},
      {"http://127.0.0.1/", "M-SEARCH", nullptr},
  };
  for (const Case& c : cases) {
    auto b = build(Request{c.method, c.url, {}, std::nullopt, false}, "UA");
    if (!c.message) {
      // gtest evaluates the streamed text only if the check fails, so error() is not called on a
      // successful result.
      EXPECT_TRUE(b.has_value()) << c.url << " " << c.method << ": " << b.error().message();
      continue;
    }
    ASSERT_FALSE(b.has_value()) << c.url << " " << c.method;
    EXPECT_EQ(b.error().code(), "upstream");
    EXPECT_EQ(b.error().message(), c.message) << c.url << " " << c.method;
  }
}

TEST(Build, NormalisesMethodAndUrl) {
  struct Case {
    const char* method;
    const char* url;
    const char* wantMethod;
    const char* wantUrl;
  };
  // Methods are trimmed, Unicode spaces included, and upper-cased, with GET for an empty one. In
  // the URL the scheme is lower-cased but the host keeps its case, dot segments collapse (/x/../y
  // becomes /y), a space becomes %20 and the fragment stays.
  const Case cases[] = {
      {"  get ", "HTTP://Example.test", "GET", "http://Example.test/"},
      {"", "http://a.test/x/../y?q=1#frag", "GET", "http://a.test/y?q=1#frag"},
      {"delete", "https://a.test:8443/a b", "DELETE", "https://a.test:8443/a%20b"},
      {"\xC2\xA0post\xE3\x80\x80\xE2\x80\xAF", "http://a.test/", "POST",
       "http://a.test/"},  // no-break, ideographic, narrow
      {"\xE2\x80\x83\x0Bput\xC2\x85", "http://a.test/", "PUT", "http://a.test/"},
  };
  for (const Case& c : cases) {
    auto b = build(Request{c.method, c.url, {}, std::nullopt, false}, "UA");
    ASSERT_TRUE(b) << b.error().message();
    EXPECT_EQ(b->method, c.wantMethod);
    EXPECT_EQ(b->url, c.wantUrl);
  }
}

// The parser's answer for a URL is remembered for the next send of it: a
// URL sent again, among more others than are remembered, and from many
// threads at once, builds exactly as it did the first time.
TEST(Build, AUrlSentAgainBuildsAsTheFirstTime) {
  std::vector<std::string> urls = {
      "HTTP://Example.test",
      "http://a.test/x/../y?q=1#frag",
      "https://a.test:8443/a b",
      "ftp://a.test/",
      "localhost:3000",
      "http:///x",
      std::string("http://a.test/\0b", 16),
      "http://a.test:0080/",
      "https://[::1]:8443/p",
      "http://a.test/" + std::string(3000, 'p'),
  };
  for (int i = 0; i < 12; ++i) urls.push_back("http://h" + std::to_string(i) + ".test/" + std::to_string(i));
  // Folds a result into one string, with a prefix that keeps a URL from being mistaken for an
  // error, so accepted and refused URLs are compared the same way.
  auto outcome = [](const std::string& url, const char* method) {
    auto b = build(Request{method, url, {}, std::nullopt, false}, "UA");
    return b ? "url " + b->url : "error " + b.error().message();
  };
  // The reference answers are gathered before any thread starts; the threads then only read first
  // and urls, so neither needs a lock.
  std::vector<std::string> first;
  for (const std::string& u : urls) first.push_back(outcome(u, "GET"));
  EXPECT_EQ(first[0], "url http://Example.test/");
  EXPECT_EQ(first[3], "error Only http and https URLs can be sent.");
  // A bad method still fails after the URL steps, remembered or not.
  EXPECT_EQ(outcome(urls[0], "G T"), "error Use an HTTP method such as GET or POST.");
  EXPECT_EQ(outcome(urls[4], "G T"), "error Enter a full URL, like http://localhost:3000 or https://api.example.com.");
  std::vector<std::thread> threads;
  std::atomic<int> mismatches{0};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round)
        for (size_t k = 0; k < urls.size(); ++k) {
          // 7 shares no factor with the 22 URLs, so a round still visits each index once but in
          // scattered order, and t + round shifts the start: with both 0 the indices run 0, 7, 14,
          // 21, 6 and so on.
          size_t i = (k * 7 + static_cast<size_t>(t + round)) % urls.size();
          if (outcome(urls[i], "GET") != first[i]) ++mismatches;
        }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches.load(), 0);
  // A last pass on one thread shows that the concurrent rounds left no wrong answer behind; substr
  // keeps the 3000-character URL from flooding the failure text.
  for (size_t i = 0; i < urls.size(); ++i) EXPECT_EQ(outcome(urls[i], "GET"), first[i]) << urls[i].substr(0, 40);
}

// The presence of bytes decides, not the method: a GET keeps its body, and an empty string is
// turned into nullopt, as if no body had been given.
TEST(Build, BodyIsSentWhateverTheMethodAndEmptyMeansNone) {
  auto withBody = build(Request{"GET", "http://a.test/", {}, std::string("x"), false}, "UA");
  auto empty = build(Request{"POST", "http://a.test/", {}, std::string(), false}, "UA");
  auto none = build(Request{"POST", "http://a.test/", {}, std::nullopt, false}, "UA");
  ASSERT_TRUE(withBody && empty && none);
  EXPECT_EQ(withBody->body, std::optional<std::string>("x"));
  EXPECT_FALSE(empty->body.has_value());
  EXPECT_FALSE(none->body.has_value());
}

// A letter is upper-cased at the start and after a hyphen and lower-cased elsewhere; an underscore
// starts no new word, as X_y shows. Names that are not tokens, through a space or a non-ASCII
// byte, come back untouched.
TEST(Build, CanonicalNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"content-type", "Content-Type"},
      {"X-API-KEY", "X-Api-Key"},
      {"www-authenticate", "Www-Authenticate"},
      {"a--b", "A--B"},
      {"x_y", "X_y"},
      {"bad name", "bad name"},
      {"ümlaut", "ümlaut"},
  };
  for (auto [in, want] : cases) EXPECT_EQ(canonicalName(in), want) << in;
}

TEST(Build, TheTokenSetIsExactlyTheHttpOne) {
  // Every byte on its own: digits, ASCII letters and these marks, nothing
  // else, whatever the locale would call a letter.
  const std::string_view marks = "!#$%&'*+-.^_`|~";
  for (int c = 0; c < 256; ++c) {
    const bool want = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c != 0 && marks.find(static_cast<char>(c)) != std::string_view::npos);
    const std::string one(1, static_cast<char>(c));
    EXPECT_EQ(isToken(one), want) << "byte " << c;
    // The leading X keeps the name non-empty, so a fault can come from the tested byte alone.
    EXPECT_EQ(!headerFault("X" + one, "v").has_value(), want) << "byte " << c;
    // Only ASCII letters change case.
    if (want) {
      // After the hyphen a lower-case letter moves down by 32, q (113) to Q (81); digits, marks
      // and capitals stay.
      EXPECT_EQ(canonicalName("a-" + one), "A-" + std::string(1, static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c)));
    }
  }
}

TEST(Build, HeaderFaultsAreTheOnesThatCouldChangeFraming) {
  struct Case {
    const char* name;
    std::string value;
    bool fault;
  };
  // Tabs, trailing spaces and bytes above 0x7F are let through in a value; CR, LF and NUL are not.
  // A name must be a non-empty token, so a space or colon in it is a fault.
  const Case cases[] = {
      {"X-Ok", "tab\tand spaces ", false},
      {"X-Ok", "caf\xc3\xa9", false},
      {"X-Bad", "a\r\nInjected: 1", true},
      {"X-Bad", "line\nfeed", true},
      {"X-Bad", std::string("nul\0", 4), true},
      {"Bad Name", "v", true},
      {"Bad:Name", "v", true},
      {"", "v", true},
  };
  for (const Case& c : cases) EXPECT_EQ(headerFault(c.name, c.value).has_value(), c.fault) << c.name;
}

TEST(Build, SameOriginAndPort) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Scheme, host without regard to case, and port must agree; user information is left out. A
  // missing port takes the scheme's default, but ports are compared as text, so 80 and 0080
  // differ.
  const Case cases[] = {
      {"http://example.test/a", "http://EXAMPLE.test:80/b", true},
      {"https://example.test/", "https://example.test:8443/", false},
      {"https://example.test/", "https://example.test:443/x", true},
      {"http://example.test/", "https://example.test/", false},
      {"http://example.test:80/", "http://example.test:0080/", false},
      {"http://[::1]:8080/", "http://[::1]:8080/x", true},
      {"http://[::1]:8080/", "http://[::2]:8080/", false},
      {"http://user:pw@example.test/", "http://example.test/", true},
      {"http://a.example.test/", "http://b.example.test/", false},
  };
  for (const Case& c : cases) EXPECT_EQ(sameOrigin(c.a, c.b), c.same) << c.a << " vs " << c.b;
  EXPECT_EQ(port("https://x.test/"), "443");
  EXPECT_EQ(port("http://x.test/"), "80");
  EXPECT_EQ(port("http://x.test:0080/"), "0080");
  // The colons inside the brackets belong to the address; the port follows the closing bracket.
  EXPECT_EQ(port("http://[::1]:9/"), "9");
}

TEST(Build, HeaderListSortsByCanonicalNameAndKeepsArrivalOrder) {
  std::vector<Header> got = headerList({{"x-b", "1"},
                                        {"Set-Cookie", "a=1"},
                                        {"content-type", "text/plain"},
                                        {"set-cookie", "b=2"},
                                        {"X-A", "2"},
                                        {"Content-Length", "3"}});
  // Names come out in lower case and sorted. The two cookies differ in case on arrival, count as
  // equal and keep their order, a=1 before b=2.
  std::vector<Header> want = {{"content-length", "3"},
                              {"content-type", "text/plain"},
                              {"set-cookie", "a=1"},
                              {"set-cookie", "b=2"},
                              {"x-a", "2"},
                              {"x-b", "1"}};
  EXPECT_EQ(got, want);
  EXPECT_TRUE(headerList({}).empty());
}

TEST(Build, Utf8Validation) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain ascii that is longer than eight bytes", true},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", true},
      {"\xc0\xaf", false},          // overlong
      {"\xed\xa0\x80", false},      // surrogate
      {"\xf4\x90\x80\x80", false},  // past U+10FFFF
      {"abc\xe2\x82", false},       // cut short
      {"\xff", false},
  };
  for (const Case& c : cases) EXPECT_EQ(pelkan::utf8::valid(c.bytes), c.valid) << c.bytes;
  // The literals are split because a hex escape takes every hex digit after it, and the b would be
  // read as part of the escape.
  EXPECT_EQ(pelkan::utf8::repaired("a\xff"
                                   "b"),
            "a\xEF\xBF\xBD"
            "b");
}

// Times are cut to whole microseconds, not rounded: 12,345,678 ns gives 12.345 although 12.346 is
// nearer, and 999 ns gives 0.0. A header byte that is not UTF-8 turns into U+FFFD.
TEST(Build, ResponseJsonHasTheRecordsMembers) {
  Response r;
  r.status = 201;
  r.headers = {{"x", "\xff"}};
  r.body = "hi";
  r.encoding = "utf-8";
  r.durationMs = millis(std::chrono::nanoseconds(12'345'678));
  r.sizeBytes = 2;
  r.phases = {{"Download", millis(std::chrono::nanoseconds(999))}};
  EXPECT_EQ(toJson(r), R"({"status":201,"headers":[{"name":"x","value":")"
                       "\xEF\xBF\xBD"
                       R"("}],"body":"hi","encoding":"utf-8",)"
                       R"("durationMs":12.345,"sizeBytes":2,"phases":[{"name":"Download","ms":0.0}]})");
  r.redirectBlocked = "cross-origin-with-secrets";
  // The closing brace in the searched text pins redirectBlocked as the last member; the exact
  // match above shows that it is absent when empty.
  EXPECT_NE(toJson(r).find(R"("redirectBlocked":"cross-origin-with-secrets"})"), std::string::npos);
}

// The record's JSON is byte for byte what RapidJSON's writer makes of it:
// every escape, every number form, text that is not UTF-8 made valid.
TEST(Build, ResponseJsonIsWhatAJsonWriterWrites) {
  // Rebuilds the record member by member, so order matters as much as values. Header names and
  // values are repaired first, while body, encoding and phase names go in byte for byte.
  auto reference = [](const Response& r) {
    rapidjson::StringBuffer sb;
    rapidjson::Writer<rapidjson::StringBuffer> w(sb);
    auto str = [&](const std::string& s) { w.String(s.data(), static_cast<rapidjson::SizeType>(s.size())); };
    w.StartObject();
    w.Key("status");
    w.Int(r.status);
    w.Key("headers");
    w.StartArray();
    for (const auto& h : r.headers) {
      w.StartObject();
      w.Key("name");
      str(pelkan::utf8::repaired(h.name));
      w.Key("value");
      str(pelkan::utf8::repaired(h.value));
      w.EndObject();
    }
    w.EndArray();
    w.Key("body");
    str(r.body);
    w.Key("encoding");
    str(r.encoding);
    w.Key("durationMs");
    w.Double(r.durationMs);
    w.Key("sizeBytes");
    w.Int64(r.sizeBytes);
    w.Key("phases");
    w.StartArray();
    for (const auto& p : r.phases) {
      w.StartObject();
      w.Key("name");
      str(p.name);
      w.Key("ms");
      w.Double(p.ms);
      w.EndObject();
    }
    w.EndArray();
    if (!r.redirectBlocked.empty()) {
      w.Key("redirectBlocked");
      str(r.redirectBlocked);
    }
    w.EndObject();
    return std::string(sb.GetString(), sb.GetSize());
  };
  std::string controls;
  for (int c = 0; c < 0x20; ++c) controls.push_back(static_cast<char>(c));
  struct Case {
    const char* name;
    std::string text;
    double ms;
    long long size;
  };
  // 9,007,199,254,740,993 is 2^53 + 1, which a double cannot hold, so a size routed through
  // floating point would end in 992. 1e21 and 1e-7 are large and small enough to be written with
  // an exponent.
  const Case cases[] = {
      {"plain", "hello", 12.345, 2},
      {"every control character", controls + "\x7f", 0.0, 0},
      {"quotes, backslashes and slashes", R"(a"b\c/d</script>)", 0.001, 9'007'199'254'740'993},
      {"text that is not UTF-8",
       "a\xff\xc0\x80"
       "b",
       299999.999, 52'428'800},
      {"multi-byte UTF-8 and U+2028", "\xc3\xa9\xe2\x80\xa8\xf0\x9f\x98\x80", 1e21, -1},
      {"a NUL inside", std::string("a\0b", 3), 1e-7, 1},
      {"empty", "", 123456789.123, 0},
  };
  for (const Case& c : cases) {
    Response r;
    r.status = 200;
    r.headers = {{c.text, c.text}, {"x", ""}};
    r.body = c.text;
    r.encoding = "utf-8";
    r.durationMs = c.ms;
    r.sizeBytes = c.size;
    r.phases = {{"Waiting", c.ms}, {c.text, 0.5}};
    EXPECT_EQ(toJson(r), reference(r)) << c.name;
    // The second comparison covers empty arrays and the optional member, which the case with empty
    // text leaves out altogether.
    r.headers.clear();
    r.phases.clear();
    r.redirectBlocked = c.text;
    EXPECT_EQ(toJson(r), reference(r)) << c.name << " without lists";
  }
}

}  // namespace
