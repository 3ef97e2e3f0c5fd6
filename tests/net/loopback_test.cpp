// The two loopback rules side by side: where they agree and where the host
// as written is held to the stricter one.
#include <gtest/gtest.h>

#include "net/loopback.h"

using namespace pelkan;

TEST(Loopback, ParsedAndWrittenHostsFollowTheirOwnRules) {
  struct Case {
    const char* host;
    bool parsed, written;
  } cases[] = {
      {"localhost", true, true},
      {"LocalHost", true, false},  // libcurl keeps the case; as written only the lower-case name counts
      {"127.0.0.1", true, true},
      {"127.255.3.4", true, true},
      {"128.0.0.1", false, false},
      {"::1", true, true},
      {"[::1]", false, true},  // brackets are how an address writes IPv6
      {"::ffff:127.0.0.2", true, true},
      {"[::ffff:127.0.0.2]", false, true},
      {"::ffff:10.0.0.1", false, false},
      {"::2", false, false},
      {"127.1", false, false},  // libcurl would rewrite it; never taken as written
      {"2130706433", false, false},
      {"localhost.", false, false},
      {"localhost.example", false, false},
      {"", false, false},
      {"[]", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(net::isLoopbackHost(c.host), c.parsed) << c.host;
    EXPECT_EQ(net::isWrittenLoopback(c.host), c.written) << c.host;
  }
  EXPECT_FALSE(net::isLoopbackHost(std::string_view("127.0.0.1\0.evil", 15))) << "a NUL ends nothing early";
}
