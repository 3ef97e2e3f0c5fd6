/*
 * Converts between RFC 3339 text and Time, which stores the UTC instant and keeps the written
 * offset beside it. parseTime subtracts the offset from the local reading and formatTime adds it
 * back, so a time prints in the zone it came in. Comparisons with the system clock go through from
 * and nanosAfter.
 */
#include "account/rfc3339.h"

#include <cstdio>

namespace pelkan::account {
namespace {

// Accepts digits alone, no sign or space, and sets out only on success.
bool digits(std::string_view s, size_t at, size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

Result<Time> bad(std::string_view text) {
  return fail("not an RFC 3339 date-time: " + std::string(text.substr(0, 64)));
}

}  // namespace

Time Time::from(std::chrono::system_clock::time_point t) {
  using namespace std::chrono;
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  std::int64_t s = ns / 1'000'000'000;
  std::int64_t r = ns % 1'000'000'000;
  // Division rounds toward zero, so times before 1970 need a borrow to keep nanos non-negative: -1
  // ns gives s = 0 and r = -1, then s = -1 and r = 999,999,999.
  if (r < 0) {
    r += 1'000'000'000;
    --s;
  }
  return Time{s, static_cast<std::int32_t>(r), 0};
}

__int128 Time::nanosAfter(std::chrono::system_clock::time_point t) const {
  Time other = from(t);
  // Widened first: the zero time is about -6.2e19 ns from the epoch, beyond 64 bits. Offsets play
  // no part, as seconds are already UTC.
  return (static_cast<__int128>(seconds) - other.seconds) * 1'000'000'000 + (nanos - other.nanos);
}

Result<Time> parseTime(std::string_view s) {
  using namespace std::chrono;
  int Y, M, D, h, m, sec;
  // The length test comes before the first direct index; the shortest valid form, ending in Z, has
  // 20 characters.
  if (!digits(s, 0, 4, Y) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, M) || s[7] != '-' ||
      !digits(s, 8, 2, D) || (s[10] != 'T' && s[10] != 't') || !digits(s, 11, 2, h) || s[13] != ':' ||
      !digits(s, 14, 2, m) || s[16] != ':' || !digits(s, 17, 2, sec))
    return bad(s);
  year_month_day ymd{year(Y), month(static_cast<unsigned>(M)), day(static_cast<unsigned>(D))};
  if (Y < 1 || !ymd.ok() || h > 23 || m > 59 || sec > 59) return bad(s);

  size_t at = 19;
  std::int32_t nanos = 0;
  if (at < s.size() && s[at] == '.') {
    size_t n = 0;
    // Digits past the ninth are below the nanosecond and are dropped; RFC
    // 3339 sets no limit, and a service writing more must not end sign-in.
    for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at, ++n)
      if (n < 9) nanos = nanos * 10 + (s[at] - '0');
    if (n == 0) return bad(s);
    // Pads to nine digits: ".5" reads as 5 and becomes 500,000,000.
    for (; n < 9; ++n) nanos *= 10;
  }
  std::int32_t offset = 0;
  if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
    ++at;
  } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
    int oh, om;
    if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om) || oh > 23 ||
        om > 59)
      return bad(s);
    offset = (oh * 3600 + om * 60) * (s[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return bad(s);
  }
  if (at != s.size()) return bad(s);

  std::int64_t local = sys_days(ymd).time_since_epoch().count() * 86400LL + h * 3600 + m * 60 + sec;
  // 05:30:00+05:30 has offset 19,800 and is stored as 00:00:00 UTC.
  return Time{local - offset, nanos, offset};
}

std::string formatTime(const Time& t) {
  using namespace std::chrono;
  std::int64_t local = t.seconds + t.offset;
  std::int64_t days = local / 86400, rest = local % 86400;
  // One second before the epoch gives rest -1, which becomes 86,399 on day -1:
  // 1969-12-31T23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  year_month_day ymd{sys_days(std::chrono::days(days))};
  char buf[64];
  int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                        static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                        static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  std::string out(buf, static_cast<size_t>(n));
  if (t.nanos != 0) {
    std::snprintf(buf, sizeof buf, ".%09d", t.nanos);
    std::string frac(buf);
    while (frac.back() == '0') frac.pop_back();
    out += frac;
  }
  if (t.offset == 0) {
    out += 'Z';
  } else {
    // The sign is taken off first so that -19,800 divides into 5 and 30 and prints as -05:30.
    int o = t.offset < 0 ? -t.offset : t.offset;
    std::snprintf(buf, sizeof buf, "%c%02d:%02d", t.offset < 0 ? '-' : '+', o / 3600, o / 60 % 60);
    out += buf;
  }
  return out;
}

}  // namespace pelkan::account
