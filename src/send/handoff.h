#pragma once
// Handing a finished hop from the engine thread back to its sender.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace pelkan::send {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Spins until ready() holds or the budget is spent; true when it holds. A
// thread that has just gone to sleep costs tens of microseconds to wake on a
// loaded or virtual machine, more than a loopback exchange, so both sides of
// a hand-off first wait a little awake.
template <typename F>
bool spinFor(std::chrono::microseconds budget, F ready) {
  const auto until = std::chrono::steady_clock::now() + budget;
  for (;;) {
    for (int i = 0; i < 64; ++i) {
      if (ready()) return true;
      cpuRelax();
    }
    if (std::chrono::steady_clock::now() >= until) return ready();
  }
}

// Tells the sender its hop is over. The waiter spins a little, then sleeps;
// the engine pays for a wake-up only when the waiter went to sleep. Whoever
// frees the object must hold it past set(): the engine keeps its own share
// of the hop until then.
class Completion {
 public:
  void set() {
    if (state_.exchange(kDone, std::memory_order_acq_rel) == kSleeping) state_.notify_one();
  }
  // Spins for at most spin before it sleeps.
  void wait(std::chrono::microseconds spin) {
    if (spin.count() > 0 && spinFor(spin, [&] { return done(); })) return;
    uint32_t expected = kRunning;
    if (!state_.compare_exchange_strong(expected, kSleeping, std::memory_order_acq_rel)) return;  // done meanwhile
    while (!done()) state_.wait(kSleeping, std::memory_order_acquire);
  }
  bool done() const { return state_.load(std::memory_order_acquire) == kDone; }

 private:
  static constexpr uint32_t kRunning = 0, kDone = 1, kSleeping = 2;
  std::atomic<uint32_t> state_{kRunning};
};

}  // namespace pelkan::send
