#pragma once
// The behaviour every key ring shares, as one table run against each real
// ring: the folder ring, the Secret Service and, under Wine, the Windows
// credential store. Free of any test framework so the Windows program can run
// it too; failures go to the caller's report function.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vault/ring.h"

namespace pelkan::vault::ringcases {

using Report = std::function<void(const std::string& failure)>;

struct RingTraits {
  bool limited = true;  // refuses values over kMaxValueBytes (the credential stores)
};

// n bytes of UTF-8 made of two- and three-byte characters and ASCII, so a
// limit counted in characters or UTF-16 units would be caught.
inline std::string utf8OfBytes(std::size_t n) {
  static const std::string_view pieces[] = {"\xc3\xa9", "\xe2\x82\xac", "k"};  // é € k
  std::string s;
  for (std::size_t i = 0; s.size() + 3 <= n; ++i) s += pieces[i % 3];
  while (s.size() < n) s += 'x';
  return s;
}

struct ValueCase {
  std::string_view label;
  std::string value;
  bool overLimit = false;
};

inline std::vector<ValueCase> valueCases() {
  return {
      {"ascii", "hunter2"},
      {"empty", ""},
      {"non-ascii",
       "gr\xc3\xbc\xc3\x9f"
       "e \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x94\x91"},  // grüße 日本 🔑
      {"white space kept", "  padded\n\ttab\r\n  "},
      {"nul inside", std::string("a\0b", 3)},
      {"base64 key", "q83vEjRWeJq83vEjRWeJq83vEjRWeJq83vEjRWeJq80="},
      {"exactly the limit", utf8OfBytes(kMaxValueBytes)},
      {"one byte over the limit", utf8OfBytes(kMaxValueBytes + 1), true},
  };
}

inline std::string show(std::string_view s) {
  if (s.size() > 40) return "<" + std::to_string(s.size()) + " bytes>";
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f)
      out += static_cast<char>(c);
    else {
      static const char hex[] = "0123456789abcdef";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out + "\"";
}

// Runs every case on ring, using item names that begin with prefix (distinct
// per run, so a store that outlives the run cannot mislead it). another is a
// second ring over a different service or directory: items must not leak
// between the two.
inline void runRingCases(Ring& ring, Ring& another, const RingTraits& traits, const std::string& prefix,
                         const Report& report) {
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) report(what);
  };
  auto expectAbsent = [&](Ring& r, const std::string& name, const std::string& when) {
    Result<std::string> got = r.get(name);
    check(!got && is(got.error(), kNotFound),
          when + ": get of " + name + " should be the not-found error, got " +
              (got ? "value " + show(*got) : "error " + show(got.error().message())));
    if (!got) check(got.error().message() == "not in the keychain", when + ": message " + got.error().message());
  };

  const std::string item = prefix + "item";
  expectAbsent(ring, item, "before any set");
  {
    Result<void> removed = ring.remove(prefix + "never-set");
    check(removed.has_value(), "remove of an absent item failed: " + (removed ? "" : removed.error().message()));
  }

  for (const ValueCase& c : valueCases()) {
    const std::string where = std::string(c.label) + ": ";
    const std::string name = prefix + "value";
    Result<void> pre = ring.set(name, "previous");
    check(pre.has_value(), where + "set of a short value failed: " + (pre ? "" : pre.error().message()));
    Result<void> set = ring.set(name, c.value);
    bool refuse = c.overLimit && traits.limited;
    if (refuse) {
      check(!set.has_value(), where + "set should be refused");
    } else {
      check(set.has_value(), where + "set failed: " + (set ? "" : set.error().message()));
    }
    Result<std::string> got = ring.get(name);
    const std::string& want = refuse ? std::string("previous") : c.value;
    check(got.has_value() && *got == want, where + "get gave " + (got ? show(*got) : "error " + got.error().message()) +
                                               ", want " + show(want) +
                                               (refuse ? " (a refused set must write nothing)" : ""));
  }

  // Replacing a long value with a shorter one leaves nothing of the old one.
  {
    Result<void> a = ring.set(item, std::string(300, 'L'));
    Result<void> b = ring.set(item, "short");
    Result<std::string> got = ring.get(item);
    check(a && b && got && *got == "short", "replace: get gave " + (got ? show(*got) : got.error().message()));
  }

  // Names are separate items; the other ring does not see this one's items.
  {
    const std::string other = prefix + "other";
    Result<void> a = ring.set(other, "second");
    Result<std::string> first = ring.get(item);
    Result<std::string> second = ring.get(other);
    check(a && first && *first == "short" && second && *second == "second", "two items: values mixed up");
    expectAbsent(another, item, "other ring");
    Result<void> c = another.set(item, "elsewhere");
    Result<std::string> mine = ring.get(item);
    check(c && mine && *mine == "short", "other ring's set changed this ring's item");
    Result<void> d = another.remove(item);
    check(d.has_value(), "other ring's remove failed");
    ignore(ring.remove(other), "clean-up");
  }

  // Remove, then the item is absent, and removing again still succeeds.
  {
    Result<void> r1 = ring.remove(item);
    check(r1.has_value(), "remove of a present item failed: " + (r1 ? "" : r1.error().message()));
    expectAbsent(ring, item, "after remove");
    Result<void> r2 = ring.remove(item);
    check(r2.has_value(), "second remove failed");
    ignore(ring.remove(prefix + "value"), "clean-up");
  }
}

// The credential stores refuse service names of kMaxServiceBytes or more, on
// set, and write nothing then. acceptedLength is the longest name the store
// under test can hold (Wine's store is shorter than the real one).
inline void runServiceLimitCases(const std::function<std::shared_ptr<Ring>(std::string)>& makeRing,
                                 const std::string& prefix, const Report& report,
                                 std::size_t acceptedLength = kMaxServiceBytes - 1) {
  struct Case {
    std::size_t length;
    bool accepted;
  };
  for (Case c : {Case{acceptedLength, true}, Case{kMaxServiceBytes, false}, Case{kMaxServiceBytes + 40, false}}) {
    std::string service = prefix;
    service.resize(c.length, 's');
    std::shared_ptr<Ring> ring = makeRing(service);
    Result<void> set = ring->set("item", "v");
    Result<std::string> got = ring->get("item");
    const std::string where = "service of " + std::to_string(c.length) + " bytes: ";
    if (c.accepted) {
      if (!set || !got || *got != "v") report(where + "should be accepted" + (set ? "" : ": " + set.error().message()));
      ignore(ring->remove("item"), "clean-up");
    } else {
      if (set) report(where + "set should be refused");
      if (got || !is(got.error(), kNotFound)) report(where + "a refused set must write nothing");
    }
  }
}

}  // namespace pelkan::vault::ringcases
