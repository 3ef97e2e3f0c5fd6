/*
 * Checks the content security policy derived from the scripts in dist/index.html, and the handler
 * that serves a set of files with that policy attached. The policy tests place an expected script
 * list into a fixed policy text and compare the whole, first for the page embedded in the program
 * and then for small made-up pages. The serving test wraps the file server in the policy layer and
 * calls the resulting handler directly with paths, so no network is involved.
 */
#include <gtest/gtest.h>

#include <openssl/sha.h>

#include "base/base64.h"

#include "host/csp.h"
#include "host/file_server.h"

using namespace pelkan;

namespace {

const char* kWebApp = "https://app.example.test";

// The policy is compared as one exact string, so the order and spacing of the directives count as
// well. Only the script-src list varies; the frame-src origin has to match kWebApp.
std::string expectedPolicy(const std::string& scripts) {
  return "default-src 'self'; script-src " + scripts +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self'; connect-src 'self'; "
         "worker-src 'self' blob:; frame-src https://app.example.test; object-src 'none'; base-uri 'self'; "
         "form-action 'none'; frame-ancestors 'none'";
}

}  // namespace

TEST(Policy, BuiltPageHasTheHashesOfItsTwoPreScripts) {
  // The appearance pre-script and the early calls to the host, found in the
  // built page independently of the policy code, and hashed with OpenSSL
  // directly, in page order.
  std::string page(*embeddedFiles().read("dist/index.html"));
  auto hashOf = [&](const char* marker) {
    size_t at = page.find(marker);
    EXPECT_NE(at, std::string::npos) << marker;
    if (at == std::string::npos) return std::string();
    // Takes the nearest "<script>" before the marker and the first closing tag after it; 8 is the
    // length of the opening tag. The hash must cover the exact text between the tags, white space
    // included.
    size_t open = page.rfind("<script>", at) + 8, close = page.find("</script>", at);
    std::string script = page.substr(open, close - open);
    unsigned char md[32];
    SHA256(reinterpret_cast<const unsigned char*>(script.data()), script.size(), md);
    return base64::encode(std::string(reinterpret_cast<char*>(md), 32));
  };
  // The policy lists hashes in page order, so the expected string below is right only if the
  // appearance script comes first.
  ASSERT_LT(page.find("pelkan-appearance"), page.find("__pelkanEarly"));
  std::string appearance = hashOf("pelkan-appearance"), early = hashOf("__pelkanEarly");

  auto policy = contentSecurityPolicy(embeddedFiles(), kWebApp);
  ASSERT_TRUE(policy) << policy.error().message();
  EXPECT_EQ(*policy, expectedPolicy("'self' 'sha256-" + appearance + "' 'sha256-" + early + "'"));
}

// Only the exact text "<script>" earns a hash: "<SCRIPT>" and "<script >" get none. An empty
// script is still hashed, and a stray closing tag adds nothing.
TEST(Policy, HashesEveryAttributeLessScriptInOrder) {
  // sha256("") and sha256("a") are well-known values.
  struct Case {
    std::string page;
    std::string scripts;
  } cases[] = {
      {R"(<script type="module" src="/a.js"></script>)", "'self'"},
      {"<SCRIPT></SCRIPT><script >x</script>", "'self'"},
      {"<script></script>", "'self' 'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {"<script>a</script><p><script></script>",
       "'self' 'sha256-ypeBEsobvcr6wjGzmiPcTaeG7/gUfE5yuYB3ha/uSLs=' "
       "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='"},
      {"<script>a</script></script>", "'self' 'sha256-ypeBEsobvcr6wjGzmiPcTaeG7/gUfE5yuYB3ha/uSLs='"},
  };
  for (const auto& c : cases) {
    File files[] = {{"dist/index.html", c.page}};
    EXPECT_EQ(contentSecurityPolicy(FileSet(files), kWebApp).value(), expectedPolicy(c.scripts)) << c.page;
  }
  // Without an index page the result is an error and not a policy with no hashes.
  EXPECT_FALSE(contentSecurityPolicy(FileSet({}), kWebApp).has_value());
}

TEST(Serving, HeadersOnEveryResponseFoldersAndCleaning) {
  // secret.txt is in the set but outside dist, so a 404 for it shows that paths cannot climb above
  // the served folder.
  File files[] = {
      {"dist/index.html", "<!doctype html>"},
      {"dist/assets/app.js", "console.log(1)"},
      {"dist/brand/index.html", "brand page"},
      {"dist/_headers", "/*\n  X: y\n"},
      {"secret.txt", "outside"},
  };
  FileSet set(files);
  auto handler = withPolicy("POLICY")(fileServer(set));
  // A null type or body means that the case does not check it. Doubled slashes and "." are cleaned
  // away, so "/assets//./app.js" finds app.js, and a folder answers with its index page with or
  // without the final slash.
  struct Case {
    const char* path;
    int status;
    const char* type;
    const char* body;
  } cases[] = {
      {"/", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html>"},
      {"/assets/app.js", 200, "text/javascript; charset=utf-8", "console.log(1)"},
      {"/assets//./app.js", 200, "text/javascript; charset=utf-8", "console.log(1)"},
      {"/brand", 200, "text/html; charset=utf-8", "brand page"},
      {"/brand/", 200, "text/html; charset=utf-8", "brand page"},
      {"/_headers", 200, "text/plain; charset=utf-8", "/*\n  X: y\n"},
      {"/../secret.txt", 404, nullptr, nullptr},
      {"/assets/../../secret.txt", 404, nullptr, nullptr},
      {"/missing.js", 404, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto res = handler({c.path});
    EXPECT_EQ(res.status, c.status) << c.path;
    if (c.type) {
      EXPECT_EQ(res.contentType, c.type) << c.path;
    }
    if (c.body) {
      EXPECT_EQ(res.body, c.body) << c.path;
    }
    // Checked on the 404 answers too. It is an ASSERT because the next lines index both headers.
    ASSERT_EQ(res.headers.size(), 2u) << c.path;
    EXPECT_EQ(res.headers[0], (std::pair<std::string, std::string>{"Content-Security-Policy", "POLICY"}));
    EXPECT_EQ(res.headers[1], (std::pair<std::string, std::string>{"X-Content-Type-Options", "nosniff"}));
  }
}
