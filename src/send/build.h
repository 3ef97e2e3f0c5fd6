#pragma once
// Turning a send request into what goes on the wire, and the URL rules the
// redirect policy needs.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "send/types.h"

namespace pelkan::send {

// A request ready for the transport.
struct Built {
  std::string method;               // a valid token, upper case
  std::string url;                  // normalised by the parser
  std::optional<std::string> host;  // Host override from the user's headers
  std::vector<Header> headers;      // canonical names, in wire order
  std::optional<std::string> body;  // none: no body at all
};

inline constexpr std::string_view kAcceptEncoding = "gzip, deflate, br, zstd";

Result<Built> build(const Request& r, std::string_view userAgent);

bool isToken(std::string_view s);
// First letter and every letter after a hyphen upper case, the rest lower
// case; a name with characters outside the token set is left unchanged.
std::string canonicalName(std::string_view name);
// Whether a header could change the request's framing or be refused on the
// wire: a name outside the token set, or a control character other than tab
// in the value. Gives the failure text, or nothing when the header is sound.
std::optional<std::string> headerFault(std::string_view name, std::string_view value);

// The authority pieces of an absolute URL, as written.
struct Authority {
  std::string scheme;    // lower case
  std::string host;      // as written, IPv6 brackets removed
  std::string port;      // as written, empty when absent
  std::string hostPort;  // host as written with its port, brackets kept
};
std::optional<Authority> authority(std::string_view url);

std::string port(std::string_view url);
bool sameOrigin(std::string_view a, std::string_view b);

// Response headers as received (name, value) into the sorted record list.
std::vector<Header> headerList(const std::vector<Header>& received);

// Resolves a Location against the URL that produced it.
Result<std::string> resolve(std::string_view base, std::string_view location);

}  // namespace pelkan::send
