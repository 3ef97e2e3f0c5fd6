#pragma once
// Which hosts are this machine itself. Two questions with different rules:
// a host libcurl parsed may be spelt in any case, while a host as the user
// wrote it must be exactly "localhost" or a literal address, since libcurl
// rewrites "127.1", "2130706433" and "%6cocalhost" into loopback names.
#include <string_view>

namespace pelkan::net {

// A parsed host: "localhost" in any case, or a literal loopback IPv4
// (127.0.0.0/8), IPv6 (::1) or IPv4-mapped (::ffff:127.x.y.z) address,
// without brackets.
bool isLoopbackHost(std::string_view host);

// A host exactly as written in an address: "localhost" in lower case, or a
// literal loopback address as above, IPv6 in brackets or not.
bool isWrittenLoopback(std::string_view host);

}  // namespace pelkan::net
