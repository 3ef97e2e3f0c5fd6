#include "host/csp.h"

#include "base/base64.h"
#include "base/sha256.h"

namespace pelkan {

Result<std::string> contentSecurityPolicy(const FileSet& files, std::string_view webAppUrl) {
  auto page = files.read("dist/index.html");
  if (!page) return fail("read the embedded index page: open dist/index.html: file does not exist");

  // Equivalent to (?s)<script>(.*?)</script>: the opening tag exactly, the
  // shortest content up to the next closing tag.
  std::string scripts = "'self'";
  constexpr std::string_view kOpen = "<script>", kClose = "</script>";
  for (size_t at = page->find(kOpen); at != std::string_view::npos; at = page->find(kOpen, at)) {
    size_t start = at + kOpen.size();
    size_t end = page->find(kClose, start);
    if (end == std::string_view::npos) break;
    scripts += " 'sha256-" + base64::encode(sha256Bytes(page->substr(start, end - start))) + "'";
    at = end + kClose.size();
  }

  const std::string directives[] = {
      "default-src 'self'",
      "script-src " + scripts,
      "style-src 'self' 'unsafe-inline'",
      "img-src 'self' data: blob:",
      "font-src 'self'",
      "connect-src 'self'",
      // A Worker whose script is on the custom scheme does not start in the
      // web view, so the interface starts its worker from a blob: copy of
      // its own same-origin script.
      "worker-src 'self' blob:",
      "frame-src " + std::string(webAppUrl),
      "object-src 'none'",
      "base-uri 'self'",
      "form-action 'none'",
      "frame-ancestors 'none'",
  };
  std::string policy;
  for (const auto& d : directives) {
    if (!policy.empty()) policy += "; ";
    policy += d;
  }
  return policy;
}

shell::Middleware withPolicy(std::string policy) {
  return [policy = std::move(policy)](shell::AssetHandler next) -> shell::AssetHandler {
    return [policy, next = std::move(next)](const shell::AssetRequest& req) {
      shell::AssetResponse res = next(req);
      res.headers.emplace_back("Content-Security-Policy", policy);
      res.headers.emplace_back("X-Content-Type-Options", "nosniff");
      return res;
    };
  };
}

}  // namespace pelkan
