/*
 * Turns each hop's offsets into phase durations, summed under a lock so that a list never holds
 * half a hop.
 */
#include "send/timer.h"

#include <algorithm>

namespace pelkan::send {

void PhaseTimer::addHop(const HopTimes& t) {
  using std::chrono::nanoseconds;
  // Events out of order count as zero, not as negative time: from 5 ms to 3 ms gives 0.
  auto span = [](nanoseconds from, nanoseconds to) { return std::max(nanoseconds{}, to - from); };
  std::lock_guard lock(mu_);
  if (t.newConnection) {
    // Without a lookup, connecting counts from the hop's start.
    nanoseconds lookupEnd = t.lookedUp ? t.lookupDone : nanoseconds{};
    if (t.lookedUp) {
      dns_ += t.lookupDone;
      sawDNS_ = true;
    }
    connect_ += span(lookupEnd, t.connected);
    sawConnect_ = true;
    if (t.tls) {
      // The handshake runs until the connection is handed to the request.
      tls_ += span(t.connected, t.handshakeDone);
      sawTLS_ = true;
    }
  }
  if (t.answered) {
    wait_ += span(t.written, t.firstByte);
    sawWaiting_ = true;
  }
}

std::vector<Phase> PhaseTimer::phases() const {
  std::lock_guard lock(mu_);
  std::vector<Phase> out;
  // The flag decides, not the sum, so a phase that took no time is still listed.
  if (sawDNS_) out.push_back({"DNS", millis(dns_)});
  if (sawConnect_) out.push_back({"Connect", millis(connect_)});
  if (sawTLS_) out.push_back({"TLS", millis(tls_)});
  if (sawWaiting_) out.push_back({"Waiting", millis(wait_)});
  return out;
}

}  // namespace pelkan::send
