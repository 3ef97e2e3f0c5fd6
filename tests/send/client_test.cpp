// The send client against real servers on loopback.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>

#include "base/base64.h"
#include "base/utf8.h"
#include "send/build.h"
#include "send/client.h"
#include "send/decode.h"
#include "support.h"

using namespace pelkan;
using namespace pelkan::send;
using namespace pelkan::send::test;

namespace {

// Drives one send client through requests to small servers started inside each test and checks
// both ends: the bytes a server recorded and the response or error that send returned. A test
// gives its server a handler, sends one request after another, and compares the newest entry of
// the server's record with the expected head. The fixture holds one client per test, so
// connections and kept transfers carry over from case to case, and many tables rely on that order.
// Tests about a fresh connection or a short deadline build a client of their own. The fixture also
// clears the proxy variables, so a proxy plays a part only where a test sets one.
constexpr const char* kUa = "Pelkan/0.1.0";

// The client is told to trust the test CA, without which requests to the TLS servers here would
// fail on their certificates. The default deadline is long enough that a slow machine does not end
// a send early; tests about timeouts pass a shorter one.
ClientOptions testOptions(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  ClientOptions o;
  o.caFile = Pki::get().caFile;
  o.deadline = deadline;
  return o;
}

// A request with no headers, no body and no secrets. The missing body is nullopt, which the tests
// tell apart from an empty string only where the method makes a difference.
Request get(std::string url) { return Request{"GET", std::move(url), {}, std::nullopt, false}; }

// Keeps the order in which the response lists its phases, so that a comparison checks order as
// well as presence.
std::vector<std::string> phaseNames(const Response& r) {
  std::vector<std::string> out;
  for (const Phase& p : r.phases) out.push_back(p.name);
  return out;
}

// The pointer goes into the response's own list, so it is good only while that response lives.
// Null means the phase was not listed, and callers that read ms from it need to know that it is
// there.
const Phase* phase(const Response& r, std::string_view name) {
  for (const Phase& p : r.phases)
    if (p.name == name) return &p;
  return nullptr;
}

// Clears the proxy variables for one test and restores them after.
struct ProxyEnv {
  // Both spellings are covered because the client reads both; a name missing here would leak in
  // from the machine and would not be restored.
  static constexpr const char* kNames[] = {"HTTP_PROXY",  "http_proxy", "HTTPS_PROXY",
                                           "https_proxy", "NO_PROXY",   "no_proxy"};
  // Holds only the variables that were set. One that was unset has no entry, which is how the
  // destructor knows to leave it unset.
  std::map<std::string, std::string> saved;
  ProxyEnv() {
    for (const char* n : kNames) {
      // The value is copied into the map before the variable is removed, since the pointer from
      // getenv need not survive the unsetenv that follows.
      if (const char* v = std::getenv(n)) saved[n] = v;
      ::unsetenv(n);
    }
  }
  ~ProxyEnv() {
    // Everything is removed first and the saved values are put back second. A variable that the
    // test set but the machine did not have would otherwise stay for the next test.
    for (const char* n : kNames) ::unsetenv(n);
    for (auto& [k, v] : saved) ::setenv(k.c_str(), v.c_str(), 1);
  }
  // Takes effect for the whole process, and is undone by the destructor only for the names in
  // kNames.
  void set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }
};

// Member order matters: env is constructed before client and destroyed after it, so the client
// lives entirely within the cleared environment.
struct SendTest : ::testing::Test {
  ProxyEnv env;  // no proxy from the machine's environment unless a test sets one
  Client client{kUa, testOptions()};
};

// ---------------------------------------------------------------------------
// Header assembly, checked on the bytes the server received.

TEST_F(SendTest, HeaderAssemblyOnTheWire) {
  RawServer server([](const Seen&) { return reply(200, "", "ok"); });
  // The servers listen on ports other than 80, so the Host header must carry the port.
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* name;
    Request request;
    std::string head;  // exact request head on the wire
    std::string body;
  };
  // These three lines follow Host in this order and come before the user's headers, unless the
  // user replaces one of them.
  const std::string defaults =
      "User-Agent: Pelkan/0.1.0\r\nAccept: */*\r\nAccept-Encoding: gzip, deflate, br, zstd\r\n";
  // Each expected head is put together as Host, remaining defaults, user headers in their given
  // order, then Content-Length. In the /c case accept and user-agent are both replaced, so only
  // Accept-Encoding is left of the defaults, and the user's two follow it. In the /b case the
  // method "get" goes out as GET, and " content-type " is trimmed to Content-Type, while the /h
  // case shows that a value keeps its blanks.
  std::vector<Case> cases = {
      {"defaults only", get(server.url("/a")), "GET /a HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "\r\n", ""},
      {"canonical names and repeats in order",
       Request{"get",
               server.url("/b"),
               {{"x-api-key", "a"}, {"X-API-KEY", "b"}, {" content-type ", "text/plain"}},
               std::nullopt,
               false},
       "GET /b HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults +
           "X-Api-Key: a\r\nX-Api-Key: b\r\nContent-Type: text/plain\r\n\r\n",
       ""},
      {"a user header replaces the default of its name",
       Request{"GET", server.url("/c"), {{"accept", "application/json"}, {"user-agent", "mine"}}, std::nullopt, false},
       "GET /c HTTP/1.1\r\nHost: " + hostPort +
           "\r\nAccept-Encoding: gzip, deflate, br, zstd\r\nAccept: application/json\r\nUser-Agent: mine\r\n\r\n",
       ""},
      {"Host override, the last one wins",
       Request{"GET", server.url("/d"), {{"host", "first.test"}, {"Host", "api.example.test"}}, std::nullopt, false},
       "GET /d HTTP/1.1\r\nHost: api.example.test\r\n" + defaults + "\r\n", ""},
      {"an empty Host override falls back to the URL's host",
       Request{"GET", server.url("/d2"), {{"Host", "api.example.test"}, {"Host", ""}}, std::nullopt, false},
       "GET /d2 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "\r\n", ""},
      {"a value of blanks only is sent, empty",
       Request{"GET", server.url("/d3"), {{"X-Blank", "  "}}, std::nullopt, false},
       "GET /d3 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "X-Blank:\r\n\r\n", ""},
      {"framing headers are the client's own",
       Request{" post ",
               server.url("/e"),
               {{"Content-Length", "999"}, {"Transfer-Encoding", "chunked"}},
               std::string("hello"),
               false},
       "POST /e HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "Content-Length: 5\r\n\r\n", "hello"},
      {"a GET with a body sends it", Request{"GET", server.url("/f"), {}, std::string("q"), false},
       "GET /f HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "Content-Length: 1\r\n\r\n", "q"},
      {"a POST without a body says so", Request{"POST", server.url("/g"), {}, std::string(), false},
       "POST /g HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "Content-Length: 0\r\n\r\n", ""},
      {"empty names are skipped, values are not trimmed, empty values are sent",
       Request{"DELETE", server.url("/h"), {{"  ", "x"}, {"X-Pad", " padded "}, {"X-Empty", ""}}, std::nullopt, false},
       "DELETE /h HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "X-Pad:  padded \r\nX-Empty:\r\n\r\n", ""},
      {"a cookie only when the request has one",
       Request{"GET", server.url("/i"), {{"cookie", "a=1"}}, std::nullopt, false},
       "GET /i HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "Cookie: a=1\r\n\r\n", ""},
  };
  for (const Case& c : cases) {
    // The server's record grows over the whole table, so each case is judged by what it adds.
    size_t before = server.seen().size();
    auto r = client.send(c.request);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    auto seen = server.seen();
    // Exactly one new entry proves that back() is this case's request, and that the client did not
    // send it twice.
    ASSERT_EQ(seen.size(), before + 1) << c.name;
    EXPECT_EQ(seen.back().head, c.head) << c.name;
    EXPECT_EQ(seen.back().body, c.body) << c.name;
  }
}

// A line break in a value would start a new header line, and a colon or blank in a name would move
// the point where the name ends. Such a header must fail the whole send; dropping it silently
// would hide the mistake from the user.
TEST_F(SendTest, HeadersThatCouldChangeFramingNeverReachTheWire) {
  RawServer server([](const Seen&) { return reply(200, "", "ok"); });
  struct Case {
    Header header;
    std::string message;
  };
  // The Host cases have their own rows because Host is handled apart from the other headers. A
  // Host of one blank is an error, whereas the empty Host in the previous test falls back to the
  // URL's host.
  const Case cases[] = {
      {{"X-Evil", "a\r\nX-Injected: 1"}, "The request failed: invalid header field value for \"X-Evil\""},
      {{"X-Evil", "line\nbreak"}, "The request failed: invalid header field value for \"X-Evil\""},
      {{"Bad Name", "v"}, "The request failed: invalid header field name \"Bad Name\""},
      {{"X:Colon", "v"}, "The request failed: invalid header field name \"X:Colon\""},
      {{"Host", "a.test\r\nX-Injected: 1"}, "The request failed: invalid header field value for \"Host\""},
      {{"Host", " "}, "The request failed: invalid Host header"},
  };
  for (const Case& c : cases) {
    auto r = client.send(Request{"GET", server.url("/"), {c.header}, std::nullopt, false});
    ASSERT_FALSE(r) << c.header.name;
    EXPECT_EQ(r.error().code(), "upstream");
    EXPECT_EQ(r.error().message(), c.message);
  }
  // Connections are counted and not requests, so even a connection opened and then abandoned would
  // show. One check after the loop covers all the cases.
  EXPECT_EQ(server.connections(), 0);
}

// The client keeps its transfers for the next request: nothing of one
// request (method, body, Host, headers, a failure) may reach the next.
TEST_F(SendTest, NothingOfOneRequestReachesTheNext) {
  // The HEAD answer announces 7 bytes that do not follow, as HTTP allows for HEAD. A client that
  // had lost track of the method would wait for them. Other answers echo method and body, so a GET
  // without a body gives "GET " with a trailing blank.
  RawServer server([](const Seen& s) {
    if (s.method == "HEAD") return Reply{"HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n"};
    return reply(200, "", s.method + " " + s.body);
  });
  const std::string hostPort = "127.0.0.1:" + std::to_string(server.port());
  const std::string defaults =
      "User-Agent: Pelkan/0.1.0\r\nAccept: */*\r\nAccept-Encoding: gzip, deflate, br, zstd\r\n";
  // A port that nobody listens on, so the connection is refused and the send fails before a
  // request is written.
  const std::string refused = "http://127.0.0.1:" + std::to_string(freePort()) + "/";
  struct Step {
    const char* name;
    Request request;
    std::string head;  // exact request head on the wire; empty: the send fails
    std::string answer;
  };
  // The order of the steps is the test: each one follows a step whose leftovers would show in it.
  // The POST to /3 sets a Host, a type, credentials and a body, and the GET to /4 must have none
  // of them. The PUT to /5 states a length of zero, which the DELETE to /6 must not repeat.
  // Credentials from the URL of /10 become an Authorization line right after Host, and must be
  // gone at /11.
  const Step steps[] = {
      {"a HEAD", Request{"HEAD", server.url("/1"), {}, std::nullopt, false},
       "HEAD /1 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "\r\n", ""},
      {"a GET after a HEAD has its body", get(server.url("/2")),
       "GET /2 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "\r\n", "GET "},
      {"a POST with a body, a type, a Host and credentials",
       Request{"POST",
               server.url("/3"),
               {{"Content-Type", "text/plain"}, {"Host", "a.test"}, {"Authorization", "Bearer t"}},
               std::string("hello"),
               true},
       "POST /3 HTTP/1.1\r\nHost: a.test\r\n" + defaults +
           "Content-Type: text/plain\r\nAuthorization: Bearer t\r\nContent-Length: 5\r\n\r\n",
       "POST hello"},
      {"a GET after it has none of them", get(server.url("/4")),
       "GET /4 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "\r\n", "GET "},
      {"a PUT without a body says its length is zero", Request{"PUT", server.url("/5"), {}, std::nullopt, false},
       "PUT /5 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "Content-Length: 0\r\n\r\n", "PUT "},
      {"a DELETE after it has no length", Request{"DELETE", server.url("/6"), {}, std::nullopt, false},
       "DELETE /6 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "\r\n", "DELETE "},
      {"a send that fails", Request{"POST", refused, {}, std::string("lost"), false}, "", ""},
      {"a HEAD after a failure", Request{"HEAD", server.url("/7"), {}, std::nullopt, false},
       "HEAD /7 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "\r\n", ""},
      {"an OPTIONS after a HEAD", Request{"OPTIONS", server.url("/8"), {}, std::nullopt, false},
       "OPTIONS /8 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "\r\n", "OPTIONS "},
      {"a GET with credentials in its URL", get("http://u:p@" + hostPort + "/10"),
       "GET /10 HTTP/1.1\r\nHost: " + hostPort + "\r\nAuthorization: Basic dTpw\r\n" + defaults + "\r\n", "GET "},
      {"a GET after it sends none", get(server.url("/11")),
       "GET /11 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "\r\n", "GET "},
  };
  for (const Step& step : steps) {
    size_t before = server.seen().size();
    auto r = client.send(step.request);
    // A step without an expected head must fail, and must leave the reachable server's record as
    // it was. The steps after it show that the failure left nothing behind.
    if (step.head.empty()) {
      ASSERT_FALSE(r) << step.name;
      EXPECT_EQ(server.seen().size(), before) << step.name;
      continue;
    }
    ASSERT_TRUE(r) << step.name << ": " << r.error().message();
    EXPECT_EQ(r->status, 200) << step.name;
    EXPECT_EQ(r->body, step.answer) << step.name;
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), before + 1) << step.name;
    EXPECT_EQ(seen.back().head, step.head) << step.name;
  }
  // A transfer stopped halfway, its request out and no answer yet, leaves
  // nothing behind either.
  RawServer silent([](const Seen&) { return Reply{}; }, RawServer::Silent);
  // The stop is requested from a second thread because send blocks this one until it ends.
  std::stop_source stop;
  // Waits until the server has received something, for at most 1000 times 10 ms, about ten
  // seconds. Stopping earlier could cancel the send before its request was out, which would leave
  // the halfway state untested.
  std::thread canceller([&] {
    for (int i = 0; i < 1000 && silent.bytesIn() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop.request_stop();
  });
  // Method, Host and body all differ from those of the GET that follows, so any one of them left
  // in the transfer would show in that request's head or in its echoed answer.
  auto cancelled = client.send(Request{"PATCH", silent.url("/x"), {{"Host", "b.test"}}, std::string("gone"), false},
                               stop.get_token());
  // The join comes before the assertions. A failed ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the program.
  canceller.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code(), "cancelled");
  auto after = client.send(get(server.url("/9")));
  ASSERT_TRUE(after) << after.error().message();
  EXPECT_EQ(after->body, "GET ");
  EXPECT_EQ(server.seen().back().head, "GET /9 HTTP/1.1\r\nHost: " + hostPort + "\r\n" + defaults + "\r\n");
}

// ---------------------------------------------------------------------------
// Redirects.

// Servers whose paths answer from one shared table: path -> (status, Location).
struct Hops {
  // Handlers read the table while a server is answering, apart from the test's own thread, so both
  // sides take this lock.
  std::mutex mu;
  std::map<std::string, std::pair<int, std::string>> table;
  // Overwrites an earlier entry for the same path. An empty location stands for a redirect status
  // sent without a Location header.
  void set(const std::string& path, int status, const std::string& location) {
    std::lock_guard lock(mu);
    table[path] = {status, location};
  }
  // Looks the path up and answers with its hop. A path that is not in the table is the end of a
  // chain: it gets a 200 whose body repeats the method and body received, so a test can tell from
  // the response alone what the last request looked like.
  Reply answer(const Seen& s) {
    std::pair<int, std::string> hop{200, ""};
    {
      std::lock_guard lock(mu);
      auto it = table.find(s.target);
      // The hop is copied out so that the lock is free again before the reply is built and
      // compressed.
      if (it != table.end()) hop = it->second;
    }
    if (hop.first == 200) return reply(200, "", "final " + s.method + " " + s.body);
    std::string loc = hop.second.empty() ? "" : "Location: " + hop.second + "\r\n";
    // The redirect's body is compressed so that a redirect handed back as the final response also
    // proves that its body was decoded.
    std::string body = gzip("redirect body");
    // A HEAD gets the same headers but no body bytes, which would otherwise sit unread on the
    // connection.
    return reply(hop.first, loc + "Content-Encoding: gzip\r\n", s.method == "HEAD" ? "" : body);
  }
};

// Each case describes a chain of hops. The test turns the chain into URLs and table entries, sends
// one request, and then looks up what the last server reached had received. All three servers
// share one table, so a path must be unique across the whole test.
TEST_F(SendTest, RedirectPolicy) {
  Hops hops;
  RawServer a([&](const Seen& s) { return hops.answer(s); });
  RawServer b([&](const Seen& s) { return hops.answer(s); });
  TlsServer c(Pki::get().leafCert, Pki::get().leafKey, [&](const Seen& s) { return hops.answer(s); });
  // The first three name one and the same server, written in different ways. They show that an
  // origin is compared by how it is written in the URL, not by where the connection ends up.
  enum Where { A, AByName, AZero, B, C };
  auto url = [&](Where w, const std::string& path) {
    switch (w) {
      case A: return a.url(path);
      case AByName: return a.url(path, "localhost");
      case AZero: return "http://127.0.0.1:0" + std::to_string(a.port()) + path;
      case B: return b.url(path);
      case C: return c.url(path);
    }
    // Not reached for the enumerators above; it gives the lambda a value on the path after the
    // switch.
    return std::string();
  };
  // AByName and AZero fall through to a, since they are other spellings of that server.
  auto seenAt = [&](Where w) { return w == C ? c.seen() : w == B ? b.seen() : a.seen(); };

  // One server in a chain and the status it answers with. A negative status means that status
  // without a Location: -302 is a 302 that points nowhere, and so ends the chain.
  struct Hop {
    Where where;
    int status;  // 0: the final 200
    // Describes how the previous hop writes the Location that leads here, not what this hop sends.
    // On the first hop it has no effect.
    bool relative = false;
  };
  struct Case {
    const char* name;
    const char* method;
    std::optional<std::string> body;
    bool hasSecrets;
    std::vector<Hop> chain;
    int wantStatus;
    const char* wantMethod;  // at the last server reached
    const char* wantBody;    // at the last server reached
    bool wantCredentials;    // Authorization and Cookie at the last server reached
    // A blocked chain stops at its first server, so wantStatus is then the redirect's own status
    // and the other expectations describe the first request.
    bool blocked = false;
  };
  // Dropping credentials is one-way: in the chain A, B, A they are gone at B and do not come back
  // at A. With secrets in the request, leaving the origin is refused altogether, while a hop
  // within the origin is still followed. The ten-redirect chain has eleven entries, ten that
  // redirect and a final one.
  const std::vector<Case> cases = {
      {"same origin keeps credentials", "GET", {}, true, {{A, 302}, {A, 0, true}}, 200, "GET", "", true},
      {"other host drops credentials", "GET", {}, false, {{A, 302}, {AByName, 0}}, 200, "GET", "", false},
      {"other port drops credentials", "GET", {}, false, {{A, 302}, {B, 0}}, 200, "GET", "", false},
      {"http to https is another origin", "GET", {}, false, {{A, 302}, {C, 0}}, 200, "GET", "", false},
      {"a port written with a leading zero is another origin",
       "GET",
       {},
       false,
       {{AZero, 302}, {A, 0}},
       200,
       "GET",
       "",
       false},
      {"a path from a port written with a leading zero stays",
       "GET",
       {},
       false,
       {{AZero, 302}, {AZero, 0, true}},
       200,
       "GET",
       "",
       true},
      {"301 turns a POST into a GET", "POST", "data", false, {{A, 301}, {A, 0}}, 200, "GET", "", true},
      {"302 turns a POST into a GET", "POST", "data", false, {{A, 302}, {A, 0}}, 200, "GET", "", true},
      {"303 turns a PUT into a GET", "PUT", "data", false, {{A, 303}, {A, 0}}, 200, "GET", "", true},
      {"307 repeats a POST", "POST", "data", false, {{A, 307}, {A, 0}}, 200, "POST", "data", true},
      {"308 repeats a POST across origins", "POST", "data", false, {{A, 308}, {B, 0}}, 200, "POST", "data", false},
      {"a HEAD stays a HEAD", "HEAD", {}, false, {{A, 302}, {A, 0}}, 200, "HEAD", "", true},
      {"a 3xx without Location is final", "GET", {}, false, {{A, -302}}, 302, "GET", "", true},
      {"credentials stay removed back at the first origin",
       "GET",
       {},
       false,
       {{A, 302}, {B, 302}, {A, 0}},
       200,
       "GET",
       "",
       false},
      {"ten redirects succeed",
       "GET",
       {},
       false,
       {{A, 302}, {A, 302}, {A, 302}, {A, 302}, {A, 302}, {A, 302}, {A, 302}, {A, 302}, {A, 302}, {A, 302}, {A, 0}},
       200,
       "GET",
       "",
       true},
      {"secrets stop a cross-origin hop", "GET", {}, true, {{A, 302}, {B, 0}}, 302, "GET", "", true, true},
      {"secrets stop a hop to https", "POST", "data", true, {{A, 307}, {C, 0}}, 307, "POST", "data", true, true},
  };
  // The case number goes into every path, as in /r3/1 for the second hop of the third case. The
  // servers' records are not cleared between cases, so a repeated path could match an older
  // request.
  int run = 0;
  for (const Case& c : cases) {
    ++run;
    std::vector<std::string> urls;
    // All the URLs are built before the table is filled, because each hop's Location needs the URL
    // of the one after it.
    for (size_t i = 0; i < c.chain.size(); ++i)
      urls.push_back(url(c.chain[i].where, "/r" + std::to_string(run) + "/" + std::to_string(i)));
    for (size_t i = 0; i < c.chain.size(); ++i) {
      const Hop& h = c.chain[i];
      // The final hop needs no entry, since an unknown path already answers 200.
      if (h.status == 0) continue;
      std::string path = urls[i].substr(urls[i].find('/', 8));
      if (h.status < 0) {
        hops.set(path, -h.status, "");
        continue;
      }
      // There must be a next hop here, so every chain has to end in a status of zero or below.
      const Hop& next = c.chain[i + 1];
      std::string loc = next.relative ? urls[i + 1].substr(urls[i + 1].find('/', 8)) : urls[i + 1];
      hops.set(path, h.status, loc);
    }
    // The first three headers are the credentials that must go together when the origin changes.
    // Referer has a rule of its own, and X-Keep is an ordinary header that shows the rest are
    // kept.
    Request req{c.method,
                urls[0],
                {{"Authorization", "Bearer t"},
                 {"Cookie", "s=1"},
                 {"Proxy-Authorization", "Basic x"},
                 {"Referer", "http://from.test/"},
                 {"X-Keep", "1"}},
                c.body,
                c.hasSecrets};
    auto r = client.send(req);
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(r->status, c.wantStatus) << c.name;
    EXPECT_EQ(r->redirectBlocked, c.blocked ? "cross-origin-with-secrets" : "") << c.name;
    // The last server reached is the last hop, or the first when blocked.
    size_t lastIndex = c.blocked ? 0 : c.chain.size() - 1;
    std::string lastPath = urls[lastIndex].substr(urls[lastIndex].find('/', 8));
    auto seen = seenAt(c.chain[lastIndex].where);
    // Searched by path and not taken from the end, because one server can appear several times in
    // a chain.
    auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.target == lastPath; });
    ASSERT_NE(it, seen.end()) << c.name;
    EXPECT_EQ(it->method, c.wantMethod) << c.name;
    EXPECT_EQ(it->body, c.wantBody) << c.name;
    EXPECT_EQ(it->header("Authorization") != nullptr, c.wantCredentials) << c.name;
    EXPECT_EQ(it->header("Cookie") != nullptr, c.wantCredentials) << c.name;
    EXPECT_EQ(it->header("Proxy-Authorization") != nullptr, c.wantCredentials) << c.name;
    EXPECT_NE(it->header("X-Keep"), nullptr) << c.name;
    // Referer only ever on the first request, as the user set it.
    EXPECT_EQ(it->header("Referer") != nullptr, lastIndex == 0) << c.name;
    if (c.blocked) {
      EXPECT_EQ(r->body, "redirect body") << c.name;  // the 3xx's own body, decoded
      // It is not enough that the send reports the block: the second server's record must hold no
      // request for the next path.
      auto next = seenAt(c.chain[1].where);
      std::string nextPath = urls[1].substr(urls[1].find('/', 8));
      EXPECT_TRUE(std::none_of(next.begin(), next.end(), [&](const Seen& s) { return s.target == nextPath; }))
          << c.name;
    } else if (c.wantStatus == 200 && std::string(c.wantMethod) != "HEAD") {
      // Compared only for a final 200 with a body. A HEAD has none, and a 3xx without Location
      // carries the redirect's body instead.
      EXPECT_EQ(r->body, std::string("final ") + c.wantMethod + " " + c.wantBody) << c.name;
    }
  }
}

// The user's Host goes along while the send stays on the origin it was
// written for, and stays behind when it leaves, however the Location is
// written.
TEST_F(SendTest, AUserHostGoesAlongOnItsOriginOnly) {
  Hops hops;
  RawServer a([&](const Seen& s) { return hops.answer(s); });
  RawServer b([&](const Seen& s) { return hops.answer(s); });
  // What Host must become once the send has left the first origin: the authority of the new URL.
  const std::string bHost = "127.0.0.1:" + std::to_string(b.port());
  // Two entries lead to the other server and two stay, each pair written in two ways. The targets
  // /a1, /a2, /b1 and /b2 have no entries, so they answer 200.
  hops.set("/scheme-relative", 302, "//" + bHost + "/b1");
  hops.set("/absolute", 302, "http://" + bHost + "/b2");
  hops.set("/same-origin", 302, a.url("/a1"));
  hops.set("/path", 302, "/a2");
  struct Case {
    const char* start;
    RawServer* last;
    const char* lastPath;
    std::string wantHost;
  };
  const Case cases[] = {
      {"/scheme-relative", &b, "/b1", bHost},
      {"/absolute", &b, "/b2", bHost},
      {"/same-origin", &a, "/a1", "h.test"},
      {"/path", &a, "/a2", "h.test"},
  };
  for (const Case& c : cases) {
    auto r = client.send(Request{"GET", a.url(c.start), {{"Host", "h.test"}}, std::nullopt, false});
    ASSERT_TRUE(r) << c.start << ": " << r.error().message();
    auto seen = c.last->seen();
    auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.target == c.lastPath; });
    ASSERT_NE(it, seen.end()) << c.start;
    ASSERT_NE(it->header("Host"), nullptr) << c.start;
    // From /scheme-relative the last request must name b's own address and port; from /path it
    // must still say h.test.
    EXPECT_EQ(*it->header("Host"), c.wantHost) << c.start;
  }
}

// Requests and answers past the transport's size limits say which limit,
// not "Out of memory".
TEST_F(SendTest, SizeLimitsAreNamed) {
  RawServer server([](const Seen& s) {
    Reply r;
    if (s.target == "/long-line") {
      // A single header line of 10 MiB, far past the 100 KB named in the expected message.
      r.bytes = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(10u << 20, 'a') + "\r\nContent-Length: 2\r\n\r\nok";
    } else if (s.target == "/long-trailer") {
      // The chunked body itself is complete: a chunk of 2 bytes and the closing chunk of 0. Only
      // the trailer after it, 204,800 bytes against a limit of 64 KB, can make this answer fail.
      r.bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nTrailer: X-Trail\r\n\r\n2\r\nok\r\n0\r\nX-Trail: " +
                std::string(200u << 10, 't') + "\r\n\r\n";
    } else {
      r = reply(200, "", "ok");
    }
    // Every answer ends its connection, so no case starts on one that still carries part of an
    // oversized answer.
    r.close = true;
    return r;
  });
  struct Case {
    const char* name;
    Request request;
    std::string message;
  };
  // The long value or query is 1,048,576 characters by itself, so the request line and the other
  // headers push the total over the limit. The URL and the headers count together, which is why
  // both cases expect the same sentence.
  const std::vector<Case> cases = {
      {"a 1 MB header value",
       Request{"GET", server.url("/"), {{"X-Big", std::string(1u << 20, 'v')}}, std::nullopt, false},
       "The request failed: the URL and headers are larger than 1 MB, the most a request can carry"},
      {"a 1 MB URL", get(server.url("/?q=" + std::string(1u << 20, 'q'))),
       "The request failed: the URL and headers are larger than 1 MB, the most a request can carry"},
      {"a 10 MB response header line", get(server.url("/long-line")),
       "The request failed: a response header line is larger than 100 KB, the most that is read"},
      {"200 KB of trailers", get(server.url("/long-trailer")),
       "The request failed: the response's trailers are larger than 64 KB, the most that are read"},
  };
  for (const Case& c : cases) {
    auto r = client.send(c.request);
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
}

// A HEAD answer has no body, and a HEAD request's body would not be sent:
// the send says so rather than drop it.
TEST_F(SendTest, AHeadWithABodyIsRefusedClearly) {
  RawServer server([](const Seen&) { return reply(200, "", ""); });
  auto r = client.send(Request{"HEAD", server.url("/"), {}, std::string("payload"), false});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), "upstream");
  EXPECT_EQ(r.error().message(), "The request failed: a HEAD request cannot carry a body; remove the body or use GET");
  // The refusal comes before anything is sent, so the server has no request on record.
  EXPECT_TRUE(server.seen().empty());
  auto plain = client.send(Request{"HEAD", server.url("/"), {}, std::string(), false});  // "" is no body
  ASSERT_TRUE(plain) << plain.error().message();
}

// Bytes from the server that are not UTF-8 (here in a Location) reach the
// sentence as U+FFFD, in the client and on pelkan-send's line.
TEST_F(SendTest, ServerBytesInASentenceAreValidUtf8) {
  Hops hops;
  RawServer a([&](const Seen& s) { return hops.answer(s); });
  // The bracket is never closed, so the Location cannot be parsed as a URL and the send has to
  // fail. The bytes FF and FE do not occur in UTF-8, so quoting them unchanged would make the
  // message invalid.
  hops.set("/bad", 302, "http://[\xff\xfe/x");
  auto r = client.send(get(a.url("/bad")));
  ASSERT_FALSE(r);
  EXPECT_TRUE(utf8::valid(r.error().message())) << r.error().message();
  // The three bytes are U+FFFD in UTF-8. Finding them shows that the bad bytes were replaced,
  // where the validity check alone would also pass if they had been left out.
  EXPECT_NE(r.error().message().find("\xEF\xBF\xBD"), std::string::npos) << r.error().message();
  // The same failure through the separate program, whose exit status is 2 when a send fails. The
  // URL is plain ASCII without quotes, so it can go into the JSON unescaped.
  ProgramRun run = runSendProgram(R"({"method":"GET","url":")" + a.url("/bad") + R"("})");
  EXPECT_EQ(run.exit, 2);
  EXPECT_TRUE(utf8::valid(run.output)) << run.output;
  EXPECT_NE(run.output.find("\xEF\xBF\xBD"), std::string::npos) << run.output;
}

TEST_F(SendTest, TheEleventhRedirectFails) {
  Hops hops;
  RawServer a([&](const Seen& s) { return hops.answer(s); });
  // Entries for /loop/0 to /loop/10, each pointing to the next number. The eleventh redirect
  // points to /loop/11, which must not be requested.
  for (int i = 0; i < 11; ++i) hops.set("/loop/" + std::to_string(i), 302, "/loop/" + std::to_string(i + 1));
  auto r = client.send(get(a.url("/loop/0")));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), "too_many_redirects");
  EXPECT_EQ(r.error().message(), "The server redirected too many times.");
  // The first request and ten followed redirects make eleven; a twelfth would mean that the limit
  // was checked one hop too late.
  EXPECT_EQ(a.seen().size(), 11u);
}

TEST_F(SendTest, ARedirectWithAnEndlessBodyDoesNotHoldTheSendUp) {
  // Each 302 sends more than a redirect body is kept for, then holds its
  // connection open until the client lets go.
  std::atomic<int> port{0};
  // The handler needs the server's own port for its Location, and that is known only once the
  // server exists. It reads the port when a request arrives, by which time the variable has been
  // filled.
  RawServer server([&](const Seen& s) {
    if (s.target == "/final") return reply(200, "", "arrived");
    Reply r;
    std::string to = s.target == "/away" ? "http://localhost:" + std::to_string(port.load()) + "/final" : "/final";
    // Without a Content-Length the body has no announced end, so a client that insisted on reading
    // it all would wait for the connection to close.
    r.bytes = "HTTP/1.1 302 Found\r\nLocation: " + to + "\r\n\r\n";
    r.stream = [](int fd) {
      const std::string chunk(1 << 20, 'x');
      // Up to 80 pieces of 1 MiB, more than the 50 MB a final response may have. The loop ends
      // early when a write fails because the client has closed.
      for (int i = 0; i < 80; ++i)
        if (::write(fd, chunk.data(), chunk.size()) <= 0) return;
      // Waits for the client to hang up, for up to 5 seconds. That is longer than the 3-second
      // deadline below, so a client that waited for the body's end would time out and fail the
      // case.
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, 5000);
    };
    return r;
  });
  port = server.port();
  Client quick(kUa, testOptions(std::chrono::seconds(3)));
  struct Case {
    const char* name;
    const char* path;
    bool hasSecrets;
    const char* wantCode;  // empty: the followed response
  };
  const Case cases[] = {
      {"followed once the kept part is full", "/here", false, ""},
      {"blocked, the redirect is final and too large", "/away", true, "response_too_large"},
  };
  for (const Case& c : cases) {
    auto r = quick.send(Request{"GET", server.url(c.path), {}, std::nullopt, c.hasSecrets});
    // An empty code marks the case where the redirect is followed.
    if (!*c.wantCode) {
      ASSERT_TRUE(r) << c.name << ": " << r.error().message();
      EXPECT_EQ(r->status, 200) << c.name;
      EXPECT_EQ(r->body, "arrived") << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().code(), c.wantCode) << c.name << ": " << r.error().message();
    }
  }
}

// ---------------------------------------------------------------------------
// Phases.

TEST_F(SendTest, PhasesListWhatHappened) {
  RawServer server([](const Seen&) {
    Reply r = reply(200, "", "ok");
    // Gives Waiting a known lower bound, which the last check of this test reads.
    r.delayMs = 5;
    return r;
  });
  TlsServer tls(Pki::get().leafCert, Pki::get().leafKey, [](const Seen&) { return reply(200, "", "ok"); });
  using Names = std::vector<std::string>;
  struct Case {
    const char* name;
    std::string url;
    Names want;
  };
  // The order matters: the second and fourth cases find the connections that the first and third
  // left open. DNS, Connect and TLS belong to setting up a connection, so a reused one lists
  // neither those phases nor zeros for them.
  const Case cases[] = {
      {"fresh http by name", server.url("/", "localhost"), Names{"DNS", "Connect", "Waiting", "Download"}},
      {"reused connection", server.url("/", "localhost"), Names{"Waiting", "Download"}},
      {"fresh https", tls.url("/"), Names{"DNS", "Connect", "TLS", "Waiting", "Download"}},
      {"reused https", tls.url("/"), Names{"Waiting", "Download"}},
  };
  for (const Case& c : cases) {
    auto r = client.send(get(c.url));
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    EXPECT_EQ(phaseNames(*r), c.want) << c.name;
  }
  // An IP literal needs no lookup (a client of its own: nothing to reuse).
  Client fresh(kUa, testOptions());
  auto ip = fresh.send(get(server.url("/")));
  ASSERT_TRUE(ip);
  EXPECT_EQ(phaseNames(*ip), (Names{"Connect", "Waiting", "Download"}));
  // The answer is held back for 5 ms, so a smaller figure would mean that the wait was counted
  // elsewhere.
  EXPECT_GE(phase(*ip, "Waiting")->ms, 5.0);
}

TEST_F(SendTest, RedirectHopsAddToThePhases) {
  Hops hops;
  RawServer a([&](const Seen& s) {
    Reply r = hops.answer(s);
    r.delayMs = 40;
    return r;
  });
  RawServer b([&](const Seen& s) {
    Reply r = hops.answer(s);
    r.delayMs = 40;
    return r;
  });
  // The first hop leaves for another server by name, and the second stays there. The request opens
  // two connections, and only the second needs a lookup.
  hops.set("/start", 302, b.url("/next", "localhost"));
  hops.set("/next", 307, "/end");
  auto r = client.send(get(a.url("/start")));
  ASSERT_TRUE(r) << r.error().message();
  // Each phase is listed once for the whole send, although there were two connects and three
  // waits. Equal phases are added up, not repeated.
  EXPECT_EQ(phaseNames(*r), (std::vector<std::string>{"DNS", "Connect", "Waiting", "Download"}));
  // Three answers each held back 40 ms: Waiting is their sum (two hops would
  // give 80), and the total covers every phase. libcurl marks a small
  // request as written only after it went out, so an engine thread that
  // loses the processor in between shaves a little off each hop.
  EXPECT_GE(phase(*r, "Waiting")->ms, 105.0);
  double sum = 0;
  for (const Phase& p : r->phases) sum += p.ms;
  // The phases must not overlap, or their sum would exceed the total. The small margin allows for
  // rounding in the floating-point sum.
  EXPECT_LE(sum, r->durationMs + 0.01);
}

TEST_F(SendTest, WaitingStartsOnceTheBodyIsWritten) {
  // The server takes the head, then leaves a large body unread for a while:
  // that time is the upload's, not the server's, so it stays out of Waiting.
  int listenPort = 0;
  // A plain listening socket is used here because the test has to decide when the body is read.
  int listener = listenLoopback(1, listenPort);
  ASSERT_GE(listener, 0);
  // At 16 MiB the body is meant to be more than the socket buffers take at once, so the client is
  // still writing while the server sleeps.
  const std::string body(16 << 20, 'u');
  std::thread server([&] {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    std::string in;
    char buf[65536];
    // Unknown until the head has arrived. As npos is the largest value, the loop runs on until
    // then.
    size_t want = std::string::npos;
    while (in.size() < want) {
      ssize_t n = ::read(fd, buf, sizeof buf);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
      if (want == std::string::npos && in.find("\r\n\r\n") != std::string::npos) {
        // The full length of the request: the head, its blank line of 4 bytes, and the body. With
        // the blank line found at 200, that is 204 plus 16,777,216.
        want = in.find("\r\n\r\n") + 4 + body.size();
        // Happens once, right after the head is found, and stands for a slow upload.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the server's own time
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    (void)!::write(fd, answer.data(), answer.size());
    ::close(fd);
  });
  auto r = client.send(Request{"POST", "http://127.0.0.1:" + std::to_string(listenPort) + "/up", {}, body, false});
  // The server thread must be done before the listener it uses is closed and before an assertion
  // can leave the test.
  server.join();
  ::close(listener);
  ASSERT_TRUE(r) << r.error().message();
  EXPECT_EQ(r->body, "ok");
  ASSERT_NE(phase(*r, "Waiting"), nullptr);
  // The two sleeps of 600 and 200 ms are the least the whole send can take.
  EXPECT_GE(r->durationMs, 800.0);
  EXPECT_GE(phase(*r, "Waiting")->ms, 200.0);
  // If the upload's 600 ms were counted as waiting, Waiting would be nearly the whole duration.
  // Counted rightly it is about 200 of 800, well under half.
  EXPECT_LT(phase(*r, "Waiting")->ms, r->durationMs / 2);
  // A small body goes out with the head; the server's time is all Waiting.
  RawServer slow([](const Seen&) {
    Reply r = reply(200, "", "ok");
    r.delayMs = 100;
    return r;
  });
  auto small = client.send(Request{"POST", slow.url("/small"), {}, std::string("x"), false});
  ASSERT_TRUE(small) << small.error().message();
  ASSERT_NE(phase(*small, "Waiting"), nullptr);
  EXPECT_GE(phase(*small, "Waiting")->ms, 100.0);
}

// ---------------------------------------------------------------------------
// Bodies through a server.

TEST_F(SendTest, BodiesAreDecodedAndShownAsTextOrBase64) {
  // The length is given because the text starts with a zero byte, where a plain C string would
  // end. Four raw bytes and the six characters of " bytes" make 10.
  const std::string binary("\x00\xff\xfe\x80 bytes", 10);
  // One byte over the limit once decoded, but small on the wire, so it proves that the limit
  // applies to the decoded size.
  const std::string big(kBodyLimit + 1, 'z');
  RawServer server([&](const Seen& s) {
    if (s.target == "/gzip") return reply(200, "Content-Encoding: gzip\r\nContent-Type: text/plain\r\n", gzip("héllo"));
    if (s.target == "/binary") return reply(200, "", binary);
    // Encodings are listed in the order they were applied, here over two header lines. The client
    // must join the lines and undo them from the end, first br and then gzip.
    if (s.target == "/stacked")
      return reply(200, "Content-Encoding: gzip\r\nContent-Encoding: br\r\n", brotli(gzip("two")));
    // An encoding may be named although there is no body. Nothing has to be decoded then, and the
    // empty input must not count as a broken gzip stream.
    if (s.target == "/empty-gzip") return reply(204, "Content-Encoding: gzip\r\n", "");
    if (s.target == "/big") return reply(200, "Content-Encoding: zstd\r\n", zstd(big));
    if (s.target == "/not-gzip") return reply(200, "Content-Encoding: gzip\r\n", "plain text");
    if (s.target == "/cut") {
      std::string gz = gzip(std::string(10000, 'q'));
      Reply r;
      // Half of the compressed stream and no length, so only the gzip data can show that the end
      // is missing.
      r.bytes = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gz.substr(0, gz.size() / 2);
      r.close = true;  // ends the body by closing: a gzip stream cut short
      return r;
    }
    if (s.target == "/corrupt") {
      std::string gz = gzip(std::string(10000, 'q'));
      // The damage starts after the ten bytes of the gzip header, so the data is still recognised
      // as gzip and fails while it is unpacked. That gives another message than /not-gzip, which
      // fails at the start.
      for (size_t i = 12; i < 30; ++i) gz[i] = static_cast<char>(gz[i] ^ 0x33);
      return reply(200, "Content-Encoding: gzip\r\n", gz);
    }
    return reply(200, "Set-Cookie: b=2\r\nSet-Cookie: a=1\r\nX-Z: 1\r\n", "");
  });
  struct Case {
    const char* path;
    const char* code;  // "" for success
    std::string body;  // body on success, the message on failure (a prefix for the request failure)
    const char* encoding;
    long long size;
  };
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  // Sizes count decoded bytes and not characters: "héllo" is 6 because its é takes two bytes. For
  // binary data the size is that of the 10 raw bytes, not of the longer base64 text.
  const Case cases[] = {
      {"/gzip", "", "héllo", "utf-8", 6},
      {"/binary", "", base64::encode(binary), "base64", 10},
      {"/stacked", "", "two", "utf-8", 3},
      {"/empty-gzip", "", "", "utf-8", 0},
      {"/big", "response_too_large", "The response is larger than 50 MB.", "", 0},
      {"/not-gzip", "upstream", "The response body could not be decompressed.", "", 0},
      {"/cut", "upstream", host + " closed the connection before it answered.", "", 0},
      {"/corrupt", "upstream", "The request failed: gzip: ", "", 0},
  };
  for (const Case& c : cases) {
    auto r = client.send(get(server.url(c.path)));
    if (!*c.code) {
      ASSERT_TRUE(r) << c.path << ": " << r.error().message();
      EXPECT_EQ(r->body, c.body) << c.path;
      EXPECT_EQ(r->encoding, c.encoding) << c.path;
      EXPECT_EQ(r->sizeBytes, c.size) << c.path;
      continue;
    }
    ASSERT_FALSE(r) << c.path;
    EXPECT_EQ(r.error().code(), c.code) << c.path;
    EXPECT_TRUE(r.error().message().starts_with(c.body)) << c.path << ": " << r.error().message();
  }
  auto plain = client.send(get(server.url("/headers")));
  ASSERT_TRUE(plain);
  // Names come back in lower case and in alphabetical order, while repeats keep the order they
  // arrived in, so b=2 stays ahead of a=1.
  std::vector<Header> want = {{"content-length", "0"}, {"set-cookie", "b=2"}, {"set-cookie", "a=1"}, {"x-z", "1"}};
  EXPECT_EQ(plain->headers, want);
}

// ---------------------------------------------------------------------------
// Failures, one per line of the explanation table.

// A small answer that declares thousands of encodings once crashed the
// program (one stage per layer, each calling the next) or took gigabytes;
// more than five are refused, within the memory of an ordinary send.
TEST_F(SendTest, ManyEncodingsAreRefusedWithinBoundedMemory) {
  struct Case {
    const char* name;
    const char* token;
    int layers;
    // A plain function pointer, so the lambdas in the table must not capture anything.
    std::string (*encode)(std::string_view);
  };
  const Case cases[] = {
      // Stored blocks: the layers are real, and cheap to make.
      {"20,000 deflate layers", "deflate", 20000, [](std::string_view d) { return rawDeflate(d, 0); }},
      {"10,000 gzip layers", "gzip", 10000, [](std::string_view d) { return gzip(d, 0); }},
  };
  // Answers the ordinary send that each case's memory use is measured against.
  RawServer plainServer([](const Seen&) { return reply(200, "", "plain"); });
  for (const Case& c : cases) {
    std::string wire = "layered";
    std::string lines;
    // Wraps the data once per layer and lists the encodings alongside. Every 1000 layers a new
    // header line starts: layer 0 writes the header name and the token, layers 1 to 999 add a
    // comma and the token, and layer 1000 begins the next line. A line of 1000 "deflate" tokens is
    // about 9 KB, which stays below the 100 KB limit on a header line.
    for (int i = 0; i < c.layers; ++i) {
      wire = c.encode(wire);
      if (i % 1000 == 0) lines += i ? "\r\nContent-Encoding: " : "Content-Encoding: ";
      lines += i % 1000 ? std::string(", ") + c.token : c.token;
    }
    RawServer server([&](const Seen&) { return reply(200, lines + "\r\n", wire); });
    auto r = client.send(get(server.url("/")));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), "upstream") << c.name;
    EXPECT_EQ(r.error().message(), "The response body could not be decompressed.") << c.name;

    // The same answer is also read by the separate program, whose peak memory can be measured by
    // itself.
    ProgramRun run = runSendProgram(R"({"method":"GET","url":")" + server.url("/") + R"("})");
    EXPECT_EQ(run.exit, 2) << c.name << ": " << run.output;
    EXPECT_EQ(run.output, "{\"code\":\"upstream\",\"message\":\"The response body could not be decompressed.\"}\n")
        << c.name;
    // Against a plain send's peak in the same run: the figure includes this
    // process's size when it spawned the program, which a sanitizer inflates.
    ProgramRun plain = runSendProgram(R"({"method":"GET","url":")" + plainServer.url("/") + R"("})");
    ASSERT_EQ(plain.exit, 0) << plain.output;
    // The margin is 128 MiB, given in KiB.
    EXPECT_LT(run.peakKiB, plain.peakKiB + 128 * 1024) << c.name << ", a plain send: " << plain.peakKiB << " KiB";
  }
}

TEST_F(SendTest, FailuresReadAsOneSentence) {
  RawServer closing([](const Seen&) { return Reply{}; }, RawServer::CloseAtOnce);
  RawServer silent([](const Seen&) { return Reply{}; }, RawServer::Silent);
  // Announces 100 bytes and sends 4. The connection then stays open for a second, longer than the
  // 300 ms of the quick client, so the deadline passes in the middle of the body.
  RawServer stalling([](const Seen&) {
    Reply r;
    r.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart";
    r.stream = [](int) { std::this_thread::sleep_for(std::chrono::seconds(1)); };  // the rest never comes
    return r;
  });
  // In this mode the server answers whatever it is sent, so a TLS greeting gets an HTTP answer in
  // plain text. That is how a client sees an http server behind an https URL.
  RawServer plain([](const Seen&) { return reply(400, "", "Bad Request"); }, RawServer::AnswerAnything);
  TlsServer selfSigned(Pki::get().selfCert, Pki::get().selfKey, [](const Seen&) { return reply(200, "", "ok"); });
  Hops hops;
  RawServer first([&](const Seen& s) { return hops.answer(s); });
  const int nobody = freePort();
  hops.set("/away", 302, "http://127.0.0.1:" + std::to_string(nobody) + "/");
  hops.set("/loop", 302, "/loop");
  // A label in a host name may have at most 63 characters, so one of 70 cannot be looked up.
  const std::string unknown = std::string(70, 'n') + ".invalid";  // refused before any query leaves
  Client quick(kUa, testOptions(std::chrono::milliseconds(300)));
  // Answers that lie about their length or stop inside their head, then close.
  const std::map<std::string, std::string> broken = {
      {"/huge-length", "HTTP/1.1 200 OK\r\nContent-Length: 18446744073709551615\r\n\r\n0123456789"},
      {"/float-length", "HTTP/1.1 200 OK\r\nContent-Length: 1e23\r\n\r\n0123456789"},
      {"/two-lengths", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 7\r\n\r\n0123456"},
      {"/two-in-one", "HTTP/1.1 200 OK\r\nContent-Length: 5, 7\r\n\r\n0123456"},
      {"/cut-head", "HTTP/1.1 200 OK\r\n"},
      {"/cut-redirect", "HTTP/1.1 302 Found\r\nLocation: /followed\r\n"},
  };
  // Any path outside the table gets a normal 200, which makes /followed work if the client should
  // go there. A redirect wrongly followed would then succeed and fail its case.
  RawServer liar([&](const Seen& s) {
    Reply r;
    if (auto it = broken.find(s.target); it != broken.end())
      r.bytes = it->second;
    else
      r = reply(200, "", "followed");
    r.close = true;
    return r;
  });
  const std::string liarHost = "127.0.0.1:" + std::to_string(liar.port());

  struct Case {
    const char* name;
    // Only the two timeout cases use the quick client; the rest would risk ending in a timeout
    // before their own failure shows.
    Client* via;
    std::string url;
    const char* code;
    std::string message;
  };
  const auto port = [](int p) { return std::to_string(p); };
  // The huge length is 2 to the power of 64 less 1, which does not fit a signed 64-bit number.
  // When a later hop fails, the sentence still names the host the user asked for: the refused port
  // belongs to the redirect's target, but the message gives the first server's port.
  const std::vector<Case> cases = {
      {"refused", &client, "http://localhost:" + port(nobody) + "/", "upstream",
       "Could not connect to localhost:" + port(nobody) + ". Check that the server is running."},
      {"unknown host", &client, "http://" + unknown + ":8080/", "upstream",
       "Could not find the host " + unknown + ". Check the address and your connection."},
      {"self-signed certificate", &client, selfSigned.url("/"), "upstream",
       "The security certificate for localhost:" + port(selfSigned.port()) + " is not trusted by this computer."},
      {"plain HTTP on a TLS port", &client, "https://127.0.0.1:" + port(plain.port()) + "/", "upstream",
       "127.0.0.1:" + port(plain.port()) + " does not use HTTPS. Try http:// instead."},
      {"closed at once", &client, closing.url("/"), "upstream",
       "127.0.0.1:" + port(closing.port()) + " closed the connection before it answered."},
      {"closed at once, https", &client, "https://127.0.0.1:" + port(closing.port()) + "/", "upstream",
       "127.0.0.1:" + port(closing.port()) + " closed the connection before it answered."},
      {"timeout", &quick, silent.url("/"), "timeout", "The request timed out."},
      {"timeout while the body is read", &quick, stalling.url("/"), "timeout", "The request timed out."},
      {"too many redirects", &client, first.url("/loop"), "too_many_redirects",
       "The server redirected too many times."},
      {"a later hop names the first host", &client, first.url("/away", "localhost"), "upstream",
       "Could not connect to localhost:" + port(first.port()) + ". Check that the server is running."},
      {"a length past 64 bits", &client, liar.url("/huge-length"), "upstream",
       "The request failed: the response's Content-Length is too large"},
      {"a length that is no integer", &client, liar.url("/float-length"), "upstream",
       "The request failed: the response's Content-Length is not a number"},
      {"two different lengths", &client, liar.url("/two-lengths"), "upstream",
       "The request failed: the response has two different Content-Length values"},
      {"two different lengths in one field", &client, liar.url("/two-in-one"), "upstream",
       "The request failed: the response has two different Content-Length values"},
      {"a head cut off", &client, liar.url("/cut-head"), "upstream",
       liarHost + " closed the connection before it answered."},
      {"a redirect head cut off is not followed", &client, liar.url("/cut-redirect"), "upstream",
       liarHost + " closed the connection before it answered."},
  };
  for (const Case& c : cases) {
    auto r = c.via->send(get(c.url));
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().code(), c.code) << c.name << ": " << r.error().message();
    EXPECT_EQ(r.error().message(), c.message) << c.name;
  }
  // Checked at the server as well, since a followed redirect could also end in an error on the
  // client's side.
  for (const Seen& s : liar.seen()) EXPECT_NE(s.target, "/followed");
}

// The system error of a failed transfer is read from the kept transfer, so
// one left there by an earlier request must not explain a later failure.
TEST_F(SendTest, AnEarlierFailuresSystemErrorDoesNotExplainTheNext) {
  // A server that resets the connection once it has the request.
  int resetPort = 0;
  int listener = listenLoopback(4, resetPort);
  ASSERT_GE(listener, 0);
  std::thread resetter([listener] {
    pollfd p{listener, POLLIN, 0};
    // Waits at most ten seconds for a connection, so the join below returns even if the client
    // never connects.
    if (::poll(&p, 1, 10000) <= 0) return;
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    char buf[4096];
    std::string in;
    // The head can arrive in several pieces. Up to 500 waits of 20 ms bound the loop at about ten
    // seconds.
    for (int i = 0; i < 500 && in.find("\r\n\r\n") == std::string::npos; ++i) {
      pollfd q{fd, POLLIN, 0};
      if (::poll(&q, 1, 20) <= 0) continue;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      in.append(buf, static_cast<size_t>(n));
    }
    // Lingering switched on with a time of zero makes close send a reset in place of the normal
    // end of the connection. This is what leaves a system error in the client's transfer.
    linger hard{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(fd);
  });
  auto reset = client.send(get("http://127.0.0.1:" + std::to_string(resetPort) + "/"));
  // Joined before the first assertion, and before the listener that the thread polls is closed.
  resetter.join();
  ::close(listener);
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().message(),
            "127.0.0.1:" + std::to_string(resetPort) + " closed the connection before it answered.");

  // A TLS server that refuses the handshake with an alert: a failure of its
  // own, with no system error behind it.
  RawServer alerting([](const Seen&) { return Reply{std::string("\x15\x03\x03\x00\x02\x02\x28", 7)}; },
                     RawServer::AnswerAnything);
  // Uses the same client as the reset, so it may well get the transfer that failed before. If the
  // old system error were read again, this failure would be reported as a closed connection.
  auto refused = client.send(get("https://127.0.0.1:" + std::to_string(alerting.port()) + "/"));
  ASSERT_FALSE(refused);
  // Only the start is compared, because the rest is the TLS library's wording.
  EXPECT_TRUE(refused.error().message().starts_with("The request failed: ")) << refused.error().message();
}

TEST_F(SendTest, CancellationEndsTheSendAndItsConnection) {
  RawServer silent([](const Seen&) { return Reply{}; }, RawServer::Silent);
  std::stop_source stop;
  // The stop waits for the server to have the request, so that it is the
  // connection's end that is seen, however slow the machine.
  std::thread canceller([&] {
    for (int i = 0; i < 1000 && silent.bytesIn() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    stop.request_stop();
  });
  auto started = std::chrono::steady_clock::now();
  auto r = client.send(get(silent.url("/")), stop.get_token());
  canceller.join();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code(), "cancelled");
  EXPECT_EQ(r.error().message(), "The request was cancelled.");
  // Half of the client's own deadline, so a send that ended this quickly was not simply timed out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  // The server sees the connection go.
  for (int i = 0; i < 1000 && silent.closedByPeer() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The client must close a cancelled connection and not keep it: an answer could still arrive
  // there and be taken for the next request's.
  EXPECT_EQ(silent.closedByPeer(), 1);
  // A stop that fired before the send starts sends nothing.
  RawServer server([](const Seen&) { return reply(200, "", "ok"); });
  // The token comes from the source that has already fired, and a stop request cannot be taken
  // back.
  auto early = client.send(get(server.url("/")), stop.get_token());
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().code(), "cancelled");
  EXPECT_EQ(server.connections(), 0);
}

// ---------------------------------------------------------------------------
// HTTP/2 with nghttpd.

TEST_F(SendTest, Http2OverTls) {
  std::string docs = tempDir("h2");
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the server starts.
  std::ofstream(docs + "/hello.txt") << "hello over h2";
  const int p = freePort();
  // The private key comes before the certificate on this command line.
  Process nghttpd({findProgram("nghttpd"), "-a", "127.0.0.1", "-d", docs, std::to_string(p), Pki::get().leafKey,
                   Pki::get().leafCert});
  // The process needs time to open its port; a request sent before that would be refused.
  ASSERT_TRUE(waitListening(p));
  const std::string url = "https://localhost:" + std::to_string(p) + "/hello.txt";
  auto first = client.send(Request{"GET", url, {{"X-Trace", "1"}}, std::nullopt, false});
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "hello over h2");
  // The first request sets up the connection that all the later ones are expected to share.
  EXPECT_EQ(phaseNames(*first), (std::vector<std::string>{"DNS", "Connect", "TLS", "Waiting", "Download"}));
  // Several at once share the one multiplexed connection.
  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector does not grow, so no lock is needed. An
  // element stays empty when its send failed.
  std::vector<std::optional<Response>> got(6);
  for (size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] {
      // The result is stored here and checked on the main thread after the joins, because an
      // ASSERT inside the lambda would leave only the lambda.
      auto r = client.send(get(url));
      if (r) got[i] = *r;
    });
  for (auto& t : threads) t.join();
  for (auto& r : got) {
    ASSERT_TRUE(r);
    EXPECT_EQ(r->body, "hello over h2");
    // No DNS, Connect or TLS phase means that the request went out on the existing connection.
    EXPECT_EQ(phaseNames(*r), (std::vector<std::string>{"Waiting", "Download"}));
  }
  auto missing = client.send(get("https://localhost:" + std::to_string(p) + "/missing"));
  // An HTTP error status is still a response: send fails only when there is no usable answer.
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

// ---------------------------------------------------------------------------
// Proxies from the environment, through tinyproxy.

struct TinyProxy {
  int port = freePort();
  std::string dir = tempDir("proxy");
  // Started in the constructor's body and not as a plain member, because the configuration file
  // has to be written first.
  std::unique_ptr<Process> process;
  TinyProxy() {
    std::ofstream(dir + "/tinyproxy.conf") << "Port " << port << "\nListen 127.0.0.1\nTimeout 30\nAllow 127.0.0.1\n"
                                           << "MaxClients 20\nLogLevel Critical\n";
    // The -d option keeps tinyproxy in the foreground, so this object holds the proxy itself and
    // not a parent that has already exited.
    process = std::make_unique<Process>(
        std::vector<std::string>{findProgram("tinyproxy"), "-d", "-c", dir + "/tinyproxy.conf"});
    waitListening(port);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port); }
};

TEST_F(SendTest, ProxyFromTheEnvironment) {
  // The proxy cases need a name that leads to this machine but is not localhost or a loopback
  // address, since those bypass the proxy. Without such a name the cases could not tell anything.
  const std::string name = loopbackHostName();
  if (name.empty()) GTEST_SKIP() << "this machine's name does not resolve to loopback";
  TinyProxy proxy;
  RawServer server([](const Seen&) { return reply(200, "", "ok"); });
  TlsServer tls(Pki::get().leafCert, Pki::get().leafKey, [](const Seen&) { return reply(200, "", "secure"); });
  // A proxy address that refuses connections. A request that succeeds with it set cannot have gone
  // through the proxy.
  const std::string dead = "http://127.0.0.1:" + std::to_string(freePort());
  struct Case {
    const char* name;
    std::vector<std::pair<const char*, std::string>> vars;
    std::string url;
    bool viaProxy;             // for http: the server sees the proxy's Via header
    std::string failure = "";  // the start of the failure expected
    bool dns = false;          // a DNS phase is listed
  };
  // The .invalid domain is reserved and has no hosts, so the lookup fails.
  const std::string unknown = "nowhere-" + std::to_string(server.port()) + ".invalid";
  // The client is the same for every row, so the variables have to be read at each send and not
  // once at construction. The DNS phase is required only in the NO_PROXY row, the first to reach
  // the server directly by this name; a later row may reuse its connection and list none.
  const std::vector<Case> cases = {
      {"HTTP_PROXY", {{"HTTP_PROXY", proxy.url()}}, server.url("/", name), true},
      {"http_proxy", {{"http_proxy", proxy.url()}}, server.url("/", name), true},
      {"upper case wins", {{"HTTP_PROXY", proxy.url()}, {"http_proxy", dead}}, server.url("/", name), true},
      {"NO_PROXY", {{"HTTP_PROXY", proxy.url()}, {"NO_PROXY", name}}, server.url("/", name), false, "", true},
      {"no_proxy", {{"HTTP_PROXY", proxy.url()}, {"no_proxy", "other.test," + name}}, server.url("/", name), false},
      {"localhost is never proxied", {{"HTTP_PROXY", dead}}, server.url("/", "localhost"), false},
      {"loopback is never proxied", {{"HTTP_PROXY", dead}}, server.url("/"), false},
      {"a name NO_PROXY excludes is looked up as itself",
       {{"HTTP_PROXY", dead}, {"NO_PROXY", ".invalid"}},
       "http://" + unknown + "/",
       false,
       "Could not find the host " + unknown + ". "},
      {"https uses HTTPS_PROXY, not HTTP_PROXY",
       {{"HTTP_PROXY", dead}, {"HTTPS_PROXY", proxy.url()}},
       tls.url("/", name),
       false},
      {"https through a dead proxy", {{"https_proxy", dead}}, tls.url("/", name), false, "Could not connect to "},
  };
  {
    // Never through the (dead) proxy: it reaches the server, or fails to look
    // the name up where this machine's resolver does not take the dot.
    ProxyEnv scoped;
    scoped.set("HTTP_PROXY", dead);
    auto r = client.send(get(server.url("/", "localhost.")));
    if (!r) {
      // One dot belongs to the name and the other ends the sentence.
      EXPECT_TRUE(r.error().message().starts_with("Could not find the host localhost.. ")) << r.error().message();
    } else {
      EXPECT_EQ(r->body, "ok");
    }
  }
  for (const Case& c : cases) {
    // Lives for one case. The variables are already cleared by the fixture, so its end simply
    // removes what the case has set.
    ProxyEnv scoped;
    for (auto& [k, v] : c.vars) scoped.set(k, v);
    size_t before = server.seen().size();
    auto r = client.send(get(c.url));
    if (!c.failure.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_TRUE(r.error().message().starts_with(c.failure)) << c.name << ": " << r.error().message();
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().message();
    if (c.dns) {
      EXPECT_NE(phase(*r, "DNS"), nullptr) << c.name;
    }
    // The proxy only passes the encrypted bytes on and cannot add a Via header, so the answer's
    // body is all there is to check.
    if (c.url.starts_with("https")) {
      EXPECT_EQ(r->body, "secure") << c.name;
      continue;
    }
    auto seen = server.seen();
    ASSERT_EQ(seen.size(), before + 1) << c.name;
    EXPECT_EQ(seen.back().header("Via") != nullptr, c.viaProxy) << c.name;
  }
}

// A server that writes a second, unasked-for answer on a kept-alive
// connection must not have it read as the next request's response: the
// connection is closed and the next request goes out on a new one.
TEST_F(SendTest, AKeptConnectionWithUnreadBytesIsNotReused) {
  // Declared before the server because its handler uses them by reference, and they must outlive
  // it. The three flags are read and written under the mutex.
  std::mutex mu;
  std::condition_variable cv;
  bool firstDone = false, injected = false, finished = false;
  std::atomic<int> requests{0};
  RawServer server([&](const Seen&) {
    // The counter is raised as it is read, so only the first request sees zero and gets the answer
    // with the extra bytes.
    if (requests++ > 0) return reply(200, "", "second");
    Reply r = reply(200, "", "abc");
    r.stream = [&](int fd) {
      std::unique_lock lock(mu);
      // Holds the extra answer back until the client has finished with the first one. Sent
      // earlier, it could be read together with that response, which is another situation.
      cv.wait_for(lock, std::chrono::seconds(10), [&] { return firstDone; });
      // A complete and valid answer, so a client that reused the connection would accept it and
      // return "injected" as the second body.
      const std::string extra = "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\ninjected";
      // MSG_NOSIGNAL turns a write to a closed connection into an error result, where a signal
      // would end the test program.
      EXPECT_EQ(::send(fd, extra.data(), extra.size(), MSG_NOSIGNAL), static_cast<ssize_t>(extra.size()));
      injected = true;
      cv.notify_all();
      // The connection stays open, as a kept-alive one would.
      cv.wait_for(lock, std::chrono::seconds(10), [&] { return finished; });
    };
    return r;
  });
  auto first = client.send(get(server.url("/one")));
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->body, "abc");
  {
    std::unique_lock lock(mu);
    firstDone = true;
    cv.notify_all();
    // Makes sure that the extra bytes are already written when the second request starts. Without
    // this wait the client could reuse a connection that was still quiet.
    cv.wait_for(lock, std::chrono::seconds(10), [&] { return injected; });
  }
  auto second = client.send(get(server.url("/two")));
  {
    std::lock_guard lock(mu);
    // Lets the first handler go before the assertions, so a failing test does not have to wait out
    // its ten seconds.
    finished = true;
    cv.notify_all();
  }
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_EQ(second->body, "second");
  EXPECT_EQ(server.connections(), 2);
  EXPECT_EQ(phase(*second, "Connect") != nullptr, true);  // its own connection, timed as one
}

// HTTP/2 is offered on TLS only, so a plain http origin cannot multiplex: a
// second send must not wait for the first to find out, on first use or
// through a proxy. The server holds every answer until all four requests are
// in, which only four connections at once can bring about.
TEST_F(SendTest, IndependentSendsToOneHttpOriginRunSideBySide) {
  const std::string name = loopbackHostName();
  std::unique_ptr<TinyProxy> proxy;
  // Started once and used for the second round only. It stays null where the machine has no
  // suitable name, and that round is then skipped.
  if (!name.empty()) proxy = std::make_unique<TinyProxy>();
  constexpr int kSends = 4;
  for (bool viaProxy : {false, true}) {
    if (viaProxy && !proxy) continue;  // the proxy needs a name that is not loopback
    SCOPED_TRACE(viaProxy ? "through the proxy" : "direct");
    // New for each round, so the count starts at zero for the direct sends and again for those
    // through the proxy.
    std::mutex mu;
    std::condition_variable cv;
    int arrived = 0;
    RawServer server([&](const Seen&) {
      std::unique_lock lock(mu);
      ++arrived;
      cv.notify_all();
      // Each handler waits for the fourth request to arrive. If the client queued its sends, the
      // first would wait here alone for ten seconds and answer "alone", still within the client's
      // deadline of 20 seconds.
      bool together = cv.wait_for(lock, std::chrono::seconds(10), [&] { return arrived >= kSends; });
      return reply(200, "", together ? "together" : "alone");
    });
    ProxyEnv scoped;
    if (viaProxy) scoped.set("HTTP_PROXY", proxy->url());
    Client fresh(kUa, testOptions());  // no connection to the origin answered yet
    const std::string url = viaProxy ? server.url("/", name) : server.url("/");
    std::vector<std::string> bodies(kSends);
    std::vector<std::thread> sends;
    for (int i = 0; i < kSends; ++i)
      sends.emplace_back([&, i] {
        auto r = fresh.send(get(url));
        // An error is stored in place of the body, so that a failed comparison shows its reason.
        // Each thread has its own element, which needs no lock.
        bodies[i] = r ? r->body : r.error().message();
      });
    for (auto& t : sends) t.join();
    for (const std::string& b : bodies) EXPECT_EQ(b, "together");
    // One connection per send, with none opened in vain. Through the proxy these are the proxy's
    // connections to the server.
    EXPECT_EQ(server.connections(), kSends);
  }
}

// ---------------------------------------------------------------------------
// The command-line entry.

TEST_F(SendTest, CommandLineEntry) {
  // Repeats the received method in a header, which shows that "post" in the input was sent as
  // POST.
  RawServer server([](const Seen& s) { return reply(201, "X-Got: " + s.method + "\r\n", "made"); });
  struct Case {
    std::string input;
    int exit;
    // Only a prefix, because the duration that follows differs from run to run.
    std::string output;  // a prefix of the one line printed
  };
  const std::string url = server.url("/items");
  // The exit status is 0 when there is a response and 2 when there is none, be it for a URL that
  // cannot be sent or for input that cannot be read. In each case the program prints JSON to its
  // standard output.
  const std::vector<Case> cases = {
      {R"({"method":"post","url":")" + url + R"(","headers":[{"name":"a","value":"1"}],"body":"x","hasSecrets":false})",
       0,
       R"({"status":201,"headers":[{"name":"content-length","value":"4"},{"name":"x-got","value":"POST"}],"body":"made","encoding":"utf-8","durationMs":)"},
      {R"({"method":"GET","url":"ftp://127.0.0.1/","headers":[],"body":null,"hasSecrets":false})", 2,
       R"({"code":"upstream","message":"Only http and https URLs can be sent."})"},
      {"not json", 2, R"({"message":"read the request: invalid JSON)"},
  };
  for (const Case& c : cases) {
    std::string dir = tempDir("cli");
    // The temporary stream closes at the end of the statement, so the input is complete before the
    // program reads it.
    std::ofstream(dir + "/in.json") << c.input;
    // The shell connects both files to the program. The paths are put in without quotes, so the
    // temporary directory's name must not contain blanks.
    std::string cmd = std::string(PELKAN_SEND_PROGRAM) + " < " + dir + "/in.json > " + dir + "/out.json";
    int status = std::system(cmd.c_str());
    // Checked first, since the exit status has a meaning only if the program ended by itself and
    // not by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.exit) << c.input;
    std::ifstream in(dir + "/out.json");
    std::string line, rest;
    std::getline(in, line);
    std::getline(in, rest);
    EXPECT_TRUE(line.starts_with(c.output)) << line;
    // The second read must find nothing and reach the end of the file: the output is one line,
    // which a caller can read as a whole.
    EXPECT_TRUE(rest.empty() && in.eof());
  }
}

}  // namespace
