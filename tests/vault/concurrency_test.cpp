// Concurrent use of one vault; also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>
#include <vector>

#include "vault/vault.h"
#include "vault_fixtures.h"

using namespace pelkan;
using namespace pelkan::vault;

namespace {

// Forwards to a real folder ring while counting writes, so the first test can see how many keys a
// Vault stores when sixteen threads, released together by a barrier, all make their first seal.
// The second test has eight threads seal and reopen texts of their own on one Vault. Threads write
// only to their own slots or to atomics, and the jthreads join at the end of the inner block,
// before any result is read.
class CountingSets final : public Ring {
 public:
  explicit CountingSets(std::shared_ptr<Ring> inner) : inner_(std::move(inner)) {}
  Result<std::string> get(std::string_view n) override { return inner_->get(n); }
  Result<void> set(std::string_view n, std::string_view v) override {
    ++sets;
    return inner_->set(n, v);
  }
  Result<void> remove(std::string_view n) override { return inner_->remove(n); }
  std::atomic<int> sets{0};

 private:
  std::shared_ptr<Ring> inner_;
};

TEST(VaultConcurrency, FirstSealsRacingCreateOneKey) {
  constexpr int kThreads = 16;
  TempDir tmp;
  auto ring = std::make_shared<CountingSets>(makeFolder(tmp.path));
  Vault v(ring);
  std::vector<std::string> sealed(kThreads);
  std::vector<std::string> errors(kThreads);
  std::barrier start(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        auto s = v.seal("secret " + std::to_string(i), "requests/req_" + std::to_string(i));
        if (s)
          sealed[i] = *s;
        else
          errors[i] = s.error().message();
      });
  }
  // Two threads that both found no key and both stored one would make this 2 or more.
  EXPECT_EQ(ring->sets, 1);
  // A restarted vault (fresh read of the stored key) opens every text, so all
  // were sealed under the one stored key.
  Vault restarted(makeFolder(tmp.path));
  for (int i = 0; i < kThreads; ++i) {
    // Errors are gathered in the threads and checked here, so a failed seal shows its message
    // before its empty text is opened.
    ASSERT_EQ(errors[i], "");
    EXPECT_EQ(restarted.open(sealed[i], "requests/req_" + std::to_string(i)).value_or("<failed>"),
              "secret " + std::to_string(i));
  }
}

TEST(VaultConcurrency, SealAndOpenSideBySide) {
  constexpr int kThreads = 8, kRounds = 200;
  TempDir tmp;
  Vault v(makeFolder(tmp.path));
  std::atomic<int> failures{0};
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < kRounds; ++i) {
          // Thread 3 in round 17 seals "3:17" under "ad/3:17"; no two texts are alike, so a mix-up
          // between threads shows as a mismatch.
          std::string plain = std::to_string(t) + ":" + std::to_string(i);
          auto s = v.seal(plain, "ad/" + plain);
          auto o = s ? v.open(*s, "ad/" + plain) : Result<std::string>(fail("seal failed"));
          if (!o || *o != plain) ++failures;
        }
      });
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
