#pragma once
// RFC 3339 date-times as the account service writes them: an instant with
// nanoseconds and the zone offset it was written in. Years 1 to 9999, so the
// zero time 0001-01-01T00:00:00Z is representable.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace pelkan::account {

struct Time {
  std::int64_t seconds = kZeroSeconds;  // since 1970-01-01T00:00:00Z
  std::int32_t nanos = 0;               // 0 to 999,999,999
  std::int32_t offset = 0;              // zone offset in seconds east of UTC

  // 0001-01-01T00:00:00Z counted from the Unix epoch.
  static constexpr std::int64_t kZeroSeconds = -62135596800;

  bool isZero() const { return seconds == kZeroSeconds && nanos == 0; }
  bool operator==(const Time&) const = default;

  static Time from(std::chrono::system_clock::time_point t);
  // Nanoseconds from t to this time (negative when it lies behind t).
  __int128 nanosAfter(std::chrono::system_clock::time_point t) const;
};

// Accepts "T"/"t", "Z"/"z", 1 to 9 fraction digits and offsets up to ±23:59.
Result<Time> parseTime(std::string_view text);
// In the time's own offset ("Z" for UTC), fraction only as far as needed.
std::string formatTime(const Time& t);

}  // namespace pelkan::account
