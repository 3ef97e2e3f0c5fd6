// The redirect policy as a table: one hop's answer and request in, the next
// hop or the end of the send out. No server is needed.
#include <gtest/gtest.h>

#include "send/redirect.h"

namespace pelkan::send {
namespace {

// The first two fields are the parsed URL and the URL as written, the same here. The two nullopts
// are the body and the Host override.
Target get(std::string url) { return Target{url, url, "GET", std::nullopt, std::nullopt}; }
Target post(std::string url) { return Target{url, url, "POST", std::string("a=1"), std::nullopt}; }
// The Target is taken and returned by value, so these helpers can wrap one another inside a table
// row without touching a shared object.
Target withHost(Target t, std::string host) {
  t.host = std::move(host);
  return t;
}
// As the user wrote it; the parser writes a port of 080 back as 80.
Target writtenAs(Target t, std::string written) {
  // Only the written form changes. With url at port 80 and written at 080, a row can show which of
  // the two the origin check reads: a Location with port 80 then counts as another origin.
  t.written = std::move(written);
  return t;
}
// Sets how many redirects came before this hop. With 9 the next one is still followed and is
// number ten; with 10 the answer is TooMany.
Target followed(Target t, int n) {
  t.followed = n;
  return t;
}

// Rows are filled by position. The fields after kind have defaults, so a Final or TooMany row
// stops there, while a Blocked or BadLocation row must spell out the empty strings and the three
// flags to reach why.
struct Row {
  const char* name;
  int status;
  const char* location;
  Target current;
  bool hasSecrets;
  Next::Kind kind;
  // Follow: the next hop.
  const char* url = "";
  // The form expected to be carried on for the next origin check, which can differ from url.
  const char* written = "";
  const char* method = "";
  bool keepsBody = false;
  bool keepsHost = false;
  // True when the hop leaves the origin, so that credentials must not go along.
  bool strips = false;
  const char* why = "";  // Blocked: the reason; BadLocation: a part of it
};

TEST(Redirect, Table) {
  const Row rows[] = {
      {"a final answer", 200, "http://a.test/next", get("http://a.test/"), false, Next::Final},
      {"a redirect without a Location", 302, "", get("http://a.test/"), false, Next::Final},
      {"not a redirect status", 304, "/x", get("http://a.test/"), false, Next::Final},
      {"a path on the same origin", 302, "/next", get("http://a.test/start"), false, Next::Follow, "http://a.test/next",
       "http://a.test/start", "GET"},
      {"302 turns a POST into a GET without its body", 302, "/next", post("http://a.test/"), false, Next::Follow,
       "http://a.test/next", "http://a.test/", "GET"},
      {"303 the same", 303, "/next", post("http://a.test/"), false, Next::Follow, "http://a.test/next",
       "http://a.test/", "GET"},
      {"301 the same", 301, "/next", post("http://a.test/"), false, Next::Follow, "http://a.test/next",
       "http://a.test/", "GET"},
      {"307 keeps the method and the body", 307, "/next", post("http://a.test/"), false, Next::Follow,
       "http://a.test/next", "http://a.test/", "POST", true},
      {"308 the same", 308, "/next", post("http://a.test/"), false, Next::Follow, "http://a.test/next",
       "http://a.test/", "POST", true},
      {"HEAD stays HEAD", 303, "/next", Target{"http://a.test/", "http://a.test/", "HEAD"}, false, Next::Follow,
       "http://a.test/next", "http://a.test/", "HEAD"},
      {"another origin leaves the credentials behind", 302, "http://b.test/x", get("http://a.test/"), false,
       Next::Follow, "http://b.test/x", "http://b.test/x", "GET", false, false, true},
      {"another scheme is another origin", 301, "https://a.test/", get("http://a.test/"), false, Next::Follow,
       "https://a.test/", "https://a.test/", "GET", false, false, true},
      {"another port is another origin", 307, "http://a.test:8080/", get("http://a.test/"), false, Next::Follow,
       "http://a.test:8080/", "http://a.test:8080/", "GET", false, false, true},
      {"an absolute URL on the same origin keeps the credentials", 302, "http://A.test:80/x", get("http://a.test/"),
       false, Next::Follow, "http://A.test:80/x", "http://A.test:80/x", "GET"},
      {"a path keeps a port written with a leading zero", 302, "/x",
       writtenAs(get("http://a.test:80/"), "http://a.test:080/"), false, Next::Follow, "http://a.test:80/x",
       "http://a.test:080/", "GET"},
      {"ports compare as written", 302, "http://a.test:80/x", writtenAs(get("http://a.test:80/"), "http://a.test:080/"),
       false, Next::Follow, "http://a.test:80/x", "http://a.test:80/x", "GET", false, false, true},
      {"a send with secrets stays on its origin", 302, "http://b.test/x", get("http://a.test/"), true, Next::Blocked,
       "", "", "", false, false, false, "cross-origin-with-secrets"},
      {"the same for a scheme-relative Location", 302, "//b.test/x", get("http://a.test/"), true, Next::Blocked, "", "",
       "", false, false, false, "cross-origin-with-secrets"},
      {"a send with secrets follows on its origin", 302, "/x", get("http://a.test/"), true, Next::Follow,
       "http://a.test/x", "http://a.test/", "GET"},
      {"a Host override survives a path", 302, "/x", withHost(get("http://a.test/"), "h.test"), false, Next::Follow,
       "http://a.test/x", "http://a.test/", "GET", false, true},
      {"a Host override survives an absolute URL on its origin", 302, "http://a.test/x",
       withHost(get("http://a.test/"), "h.test"), false, Next::Follow, "http://a.test/x", "http://a.test/x", "GET",
       false, true},
      {"a Host override stays behind on another origin", 302, "http://b.test/x",
       withHost(get("http://a.test/"), "h.test"), false, Next::Follow, "http://b.test/x", "http://b.test/x", "GET",
       false, false, true},
      {"the same for another origin written without a scheme", 302, "//b.test/x",
       withHost(get("http://a.test/"), "h.test"), false, Next::Follow, "http://b.test/x", "http://b.test/x", "GET",
       false, false, true},
      {"the tenth redirect is followed", 302, "/x", followed(get("http://a.test/"), 9), false, Next::Follow,
       "http://a.test/x", "http://a.test/", "GET"},
      {"the eleventh is not", 302, "/x", followed(get("http://a.test/"), 10), false, Next::TooMany},
      {"a Location that is not a URL", 302, "http://[::1/x", get("http://a.test/"), false, Next::BadLocation, "", "",
       "", false, false, false, "failed to parse Location header"},
  };
  for (const Row& r : rows) {
    // Adds the row's name to any failure below, since the line number is the same for every row.
    SCOPED_TRACE(r.name);
    Next n = redirect(r.status, r.location, r.current, r.hasSecrets);
    // A wrong kind ends the whole test, because the checks below read fields that have a meaning
    // for one kind only.
    ASSERT_EQ(n.kind, r.kind);
    if (r.kind == Next::Blocked) {
      EXPECT_EQ(n.why, r.why);
    }
    if (r.kind == Next::BadLocation) {
      // Looks for a part of the text, so the rest of the parser's message may change freely.
      EXPECT_NE(n.why.find(r.why), std::string::npos) << n.why;
    }
    if (r.kind != Next::Follow) continue;
    EXPECT_EQ(n.target.url, r.url);
    EXPECT_EQ(n.target.written, r.written);
    EXPECT_EQ(n.target.method, r.method);
    // The row says just whether a body goes along; when it does, it must equal the one in the
    // current request.
    EXPECT_EQ(n.target.body.has_value(), r.keepsBody);
    if (r.keepsBody) {
      EXPECT_EQ(n.target.body, r.current.body);
    }
    EXPECT_EQ(n.target.host.has_value(), r.keepsHost);
    EXPECT_EQ(n.target.stripCredentials, r.strips);
    // The count travels in the target. The limit therefore works only when each hop's target is
    // passed back in as the next current one.
    EXPECT_EQ(n.target.followed, r.current.followed + 1);
  }
}

TEST(Redirect, CredentialsOnceLeftBehindStayBehind) {
  Target t = get("http://a.test/");
  Next away = redirect(302, "http://b.test/", t, false);
  // The target of this hop is the input of the next call, so the test cannot go on unless it was
  // followed.
  ASSERT_EQ(away.kind, Next::Follow);
  // The second hop starts from away.target, as in a real chain, and not from t. It ends on the
  // first origin again, yet the credentials are still expected to be left out.
  Next back = redirect(302, "http://a.test/", away.target, false);
  ASSERT_EQ(back.kind, Next::Follow);
  EXPECT_TRUE(back.target.stripCredentials);
}

}  // namespace
}  // namespace pelkan::send
