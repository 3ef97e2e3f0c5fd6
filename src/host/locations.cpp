/*
 * Works out the data directory and the single-instance id from environment lookups passed in as a
 * function. A non-empty PELKAN_DATA_DIR wins and gives a development id ending in the directory's
 * last element; otherwise the user's configuration directory and a fixed id are used. Either id
 * then goes through applicationId for the shell.
 */
#include "host/locations.h"

#include <cstdio>
#include <cstdlib>

namespace pelkan {

Getenv processEnvironment() {
  return [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
}

std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path == "/") return "/";
  size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string applicationId(std::string_view id) {
  // GLib: dot-separated elements of [A-Za-z0-9_-], none empty or starting
  // with a digit, at least two of them, at most 255 characters.
  std::string out;
  bool changed = false;
  size_t start = 0;
  // The bound includes id.size() so that a trailing dot still yields its empty last element: "a."
  // becomes "a._" plus the hash.
  while (start <= id.size()) {
    size_t dot = id.find('.', start);
    if (dot == std::string_view::npos) dot = id.size();
    std::string_view el = id.substr(start, dot - start);
    std::string clean;
    // The underscore goes in front and the digit stays: element "1 a" becomes "_1_a".
    if (el.empty() || (el[0] >= '0' && el[0] <= '9')) clean += '_', changed = true;
    for (char c : el) {
      bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
      clean += ok ? c : '_';
      changed |= !ok;
    }
    if (!out.empty()) out += '.';
    out += clean;
    start = dot + 1;
  }
  if (!changed && out.size() <= 255) return out;
  // Keep ids of different directories apart after cleaning: add a hash of the
  // original text (FNV-1a, 32 bits).
  uint32_t h = 2166136261u;
  // Hashes the original id, not the cleaned one: "x.my dir" and "x.my_dir" clean to the same text,
  // but only the first gets a suffix.
  for (unsigned char c : id) h = (h ^ c) * 16777619u;
  // An underscore, eight hex digits and the terminating zero.
  char suffix[10];
  std::snprintf(suffix, sizeof suffix, "_%08x", h);
  // 240 characters plus the 9 of the suffix make 249, within the limit of 255.
  if (out.size() > 240) out.resize(240);
  return out + suffix;
}

Result<Locations> locations(const Getenv& getenv) {
  Locations loc;
  if (auto dir = getenv("PELKAN_DATA_DIR"); dir && !dir->empty()) {
    loc.dir = *dir;
    loc.instanceId = "com.pelkan.desktop.dev." + baseName(*dir);
    loc.development = true;
  } else {
    std::string config;
    // A relative XDG_CONFIG_HOME is ignored and HOME is tried instead.
    if (auto xdg = getenv("XDG_CONFIG_HOME"); xdg && !xdg->empty() && xdg->front() == '/') {
      config = *xdg;
    } else if (auto home = getenv("HOME"); home && !home->empty()) {
      config = *home + "/.config";
    } else {
      return fail("neither $XDG_CONFIG_HOME nor $HOME are defined");
    }
    loc.dir = config + "/Pelkan";
    loc.instanceId = "com.pelkan.desktop";
  }
  loc.appId = applicationId(loc.instanceId);
  return loc;
}

}  // namespace pelkan
