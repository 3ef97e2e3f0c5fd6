#include "send/redirect.h"

#include "send/build.h"

namespace pelkan::send {

bool followable(int status, std::string_view location) {
  bool redirect = status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
  return redirect && !location.empty();
}

Next redirect(int status, std::string_view location, const Target& current, bool hasSecrets) {
  Next out;
  if (!followable(status, location)) return out;
  if (current.followed >= kMaxRedirects) {
    out.kind = Next::TooMany;
    return out;
  }
  auto resolved = resolve(current.url, location);
  if (!resolved) {
    out.kind = Next::BadLocation;
    out.why = resolved.error().message();
    return out;
  }
  Target next = current;
  next.url = *resolved;
  ++next.followed;

  const bool absolute = authority(location).has_value();
  auto from = authority(current.written);
  if (absolute)
    next.written = std::string(location);
  else if (from && location.starts_with("//"))
    next.written = from->scheme + ":" + std::string(location);
  else if (sameOrigin(current.url, next.url))
    next.written = current.written;  // a path-only Location stays on the origin as written
  else
    next.written = next.url;

  if (!sameOrigin(current.written, next.written)) {
    if (hasSecrets) {
      out.kind = Next::Blocked;
      out.why = "cross-origin-with-secrets";
      return out;
    }
    next.stripCredentials = true;
  }
  if (status == 301 || status == 302 || status == 303) {
    if (next.method != "HEAD") next.method = "GET";
    next.body.reset();
  }
  // The user's Host names the origin it was written for: it goes along on
  // that origin, however the Location is written, and stays behind when
  // the send leaves it.
  if (!sameOrigin(current.written, next.written)) next.host.reset();
  out.kind = Next::Follow;
  out.target = std::move(next);
  return out;
}

}  // namespace pelkan::send
