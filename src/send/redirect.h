#pragma once
// The redirect policy: from one hop's answer to the next hop, or to the end
// of the send. Pure: no transport, no clock.
#include <optional>
#include <string>
#include <string_view>

namespace pelkan::send {

inline constexpr int kMaxRedirects = 10;

// What one hop asks for.
struct Target {
  std::string url;      // as the parser wrote it back: what goes on the wire
  std::string written;  // as written: origins compare ports as text, and the parser drops a leading zero
  std::string method;
  std::optional<std::string> body;
  std::optional<std::string> host;  // the user's Host override
  bool stripCredentials = false;    // Authorization, Proxy-Authorization and Cookie stay behind
  int followed = 0;                 // redirects followed to reach this hop
};

// Whether an answer is a redirect this client follows: one of the redirect
// statuses with a Location. Any other answer is final, its body the body.
bool followable(int status, std::string_view location);

struct Next {
  enum Kind {
    Final,        // not a redirect: this answer is the response
    Follow,       // make the hop in target
    Blocked,      // the answer is the response, not followed for the reason in why
    TooMany,      // the limit of redirects was reached
    BadLocation,  // the Location cannot be resolved; why says how
  };
  Kind kind = Final;
  Target target;
  std::string why;
};

// The next step after current was answered with status and location. A send
// that holds secrets never leaves the origin it was written for; any other
// send leaves its credentials behind when it does.
Next redirect(int status, std::string_view location, const Target& current, bool hasSecrets);

}  // namespace pelkan::send
