#include "host/csp.h"

#include <vector>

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

std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    i = j + 1;
  }
  std::string out = "/";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out;
}

std::string contentType(std::string_view path, std::string_view data) {
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".jpg", "image/jpeg"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
  };
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (size_t dot = name.rfind('.'); dot != std::string_view::npos) {
    std::string_view ext = name.substr(dot);
    for (auto [e, t] : kTypes)
      if (e == ext) return std::string(t);
  }
  // Unknown extension: judge by the content.
  auto starts = [&](std::string_view magic) { return data.starts_with(magic); };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("<!DOCTYPE html") || starts("<html")) return "text/html; charset=utf-8";
  for (unsigned char c : data.substr(0, 512))
    if (c < 0x09 || (c > 0x0d && c < 0x20 && c != 0x1b)) return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

shell::AssetHandler assetHandler(const FileSet& files) {
  return [&files](const shell::AssetRequest& req) {
    std::string clean = cleanPath(req.path);
    std::string path = clean == "/" ? "dist" : "dist" + clean;
    if (files.isFolder(path)) path += "/index.html";
    shell::AssetResponse res;
    if (auto data = files.read(path)) {
      res.contentType = contentType(path, *data);
      res.body = *data;
    } else {
      res.status = 404;
      res.contentType = "text/plain; charset=utf-8";
      res.body = "404 page not found\n";
    }
    return res;
  };
}

}  // namespace pelkan
