/*
 * Tests host text for loopback without any name lookup; both public checks end in one shared
 * literal-address parser.
 */
#include "net/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <string>

#include "base/ascii.h"

namespace pelkan::net {
namespace {

bool loopbackAddress(std::string_view literal) {
  if (literal.find('\0') != std::string_view::npos) return false;
  std::string h(literal);
  in_addr v4{};
  if (inet_pton(AF_INET, h.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, h.c_str(), &v6) == 1)
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
  return false;
}

}  // namespace

bool isLoopbackHost(std::string_view host) { return ascii::equalFold(host, "localhost") || loopbackAddress(host); }

bool isWrittenLoopback(std::string_view host) {
  if (host == "localhost") return true;
  // inet_pton takes no brackets: "[::1]" becomes "::1".
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  return loopbackAddress(host);
}

}  // namespace pelkan::net
