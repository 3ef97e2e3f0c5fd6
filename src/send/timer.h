#pragma once
// Where one send's time went. The transport reports each hop's connection
// events as offsets from the hop's start; the timer sums them over hops and
// lists only the phases it saw.
#include <chrono>
#include <mutex>
#include <vector>

#include "send/types.h"

namespace pelkan::send {

// One hop's events, as offsets from the hop's start.
struct HopTimes {
  bool newConnection = false;  // false: the request went over a reused connection
  bool lookedUp = false;       // a name lookup was made (not for an IP literal)
  bool tls = false;            // a TLS handshake was made on the new connection
  bool answered = false;       // a first response byte arrived
  std::chrono::nanoseconds lookupDone{}, connected{}, handshakeDone{}, written{}, firstByte{};
};

class PhaseTimer {
 public:
  void addHop(const HopTimes& t);
  // DNS, Connect, TLS, Waiting: each only if seen.
  std::vector<Phase> phases() const;

 private:
  mutable std::mutex mu_;
  std::chrono::nanoseconds dns_{}, connect_{}, tls_{}, wait_{};
  bool sawDNS_ = false, sawConnect_ = false, sawTLS_ = false, sawWaiting_ = false;
};

}  // namespace pelkan::send
