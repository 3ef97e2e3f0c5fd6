/*
 * Answers asset requests from the in-memory file set. The handler cleans the request path, places
 * it under "dist", turns a folder into its index.html, and labels the bytes it finds by extension
 * or, failing that, by content. A path that matches nothing becomes a plain-text 404.
 */
#include "host/file_server.h"

#include <utility>
#include <vector>

namespace pelkan {

std::string cleanPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The bound includes path.size() so that the final segment is handled; i then becomes size + 1
  // and the loop ends. "/a/../b/" yields "", "a", "..", "b" and "", which gives "/b".
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg == "..") {
      // With nothing left to pop, ".." is dropped: "/../x" becomes "/x", so a request cannot step
      // out of "dist".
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
    // The extension keeps its dot and is compared case-sensitively, so "A.PNG" falls through to
    // the content checks.
    std::string_view ext = name.substr(dot);
    for (auto [e, t] : kTypes)
      if (e == ext) return std::string(t);
  }
  // Unknown extension: judge by the content.
  auto starts = [&](std::string_view magic) { return data.starts_with(magic); };
  if (starts("\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts("<!DOCTYPE html") || starts("<html")) return "text/html; charset=utf-8";
  // Control bytes other than 0x09 to 0x0d and escape (0x1b) mark the data as binary. Bytes from
  // 0x80 up pass, so UTF-8 stays text, and so does empty data.
  for (unsigned char c : data.substr(0, 512))
    if (c < 0x09 || (c > 0x0d && c < 0x20 && c != 0x1b)) return "application/octet-stream";
  return "text/plain; charset=utf-8";
}

shell::AssetHandler fileServer(const FileSet& files) {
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
