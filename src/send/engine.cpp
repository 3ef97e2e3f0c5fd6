#include "send/engine.h"

#include <algorithm>
#include <cstring>

namespace pelkan::send {
namespace {

// How long the engine stays awake for the next command once a transfer
// ended: a sender that reads one answer and sends again is back sooner.
constexpr std::chrono::microseconds kIdleSpin{200};
constexpr int kSpinners = 2;
constexpr std::chrono::microseconds kSpinMin{200}, kSpinMax{2000};

void setText(Hop& hop, const std::string& text) {
  std::strncpy(hop.errbuf, text.c_str(), CURL_ERROR_SIZE - 1);
  hop.errbuf[CURL_ERROR_SIZE - 1] = '\0';
}

}  // namespace

Engine::Engine(std::string caFile) : easies_(std::move(caFile)) {
  multi_ = curl_multi_init();
  curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, 50L);
  curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
  thread_ = std::thread([this] { run(); });
}

Engine::~Engine() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  curl_multi_wakeup(multi_);
  thread_.join();
  curl_multi_cleanup(multi_);
}

void Engine::add(std::shared_ptr<Hop> hop) { post({Command::Add, std::move(hop), 0}); }

void Engine::cancel(uint64_t id) { post({Command::Cancel, nullptr, id}); }

void Engine::post(Command c) {
  {
    std::lock_guard lock(mu_);
    if (stopping_ && c.what == Command::Add) {
      c.hop->result = CURLE_ABORTED_BY_CALLBACK;
      setText(*c.hop, "the send client is closed");
      c.hop->done.set();
      return;
    }
    queue_.push_back(std::move(c));
    queued_.fetch_add(1);
  }
  // Pairs with the engine's store before it sleeps: either it sees the
  // command or this sees it asleep.
  if (asleep_.load()) curl_multi_wakeup(multi_);
}

// How long a sender waits awake for its hop. Sleeping costs a wake-up,
// which on a loaded or virtual machine takes as long as a loopback
// exchange; so a sender whose hops have lately been that quick spins
// through a few of them, and one whose peer is slower sleeps at once,
// where the wake-up is small beside the exchange.
std::chrono::microseconds Engine::spinBudget() const {
  auto typical = std::chrono::nanoseconds(typicalHop_.load(std::memory_order_relaxed));
  if (typical > kSpinMax) return {};
  return std::clamp(std::chrono::duration_cast<std::chrono::microseconds>(typical * 3), kSpinMin, kSpinMax);
}

void Engine::wait(Hop& hop, Clock::time_point posted) {
  auto budget = spinBudget();
  bool spin = spinners_.fetch_add(1, std::memory_order_relaxed) < kSpinners;
  hop.done.wait(spin ? budget : std::chrono::microseconds{});
  spinners_.fetch_sub(1, std::memory_order_relaxed);
  // A moving mean over the last several hops; a lost update between two
  // senders only leaves the older figure.
  int64_t took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - posted).count();
  int64_t mean = typicalHop_.load(std::memory_order_relaxed);
  typicalHop_.store(mean + (took - mean) / 8, std::memory_order_relaxed);
}

// The engine's share of the hop ends here, after the sender was told: the
// sender may drop its own the moment it sees the hop done.
void Engine::finish(std::shared_ptr<Hop> hop, CURLcode result, bool cancelled) {
  curl_multi_remove_handle(multi_, hop->easy.get());
  active_.erase(hop->id);
  hop->result = result;
  hop->cancelled = cancelled;
  hop->done.set();
}

// The multi handle itself failed: no transfer in it can be trusted to end,
// so every one ends now with the reason.
void Engine::failAll(const char* why, CURLMcode rc) {
  const std::string text = std::string(why) + ": " + curl_multi_strerror(rc);
  while (!active_.empty()) {
    std::shared_ptr<Hop> hop = active_.begin()->second;
    setText(*hop, text);
    finish(std::move(hop), rc == CURLM_OUT_OF_MEMORY ? CURLE_OUT_OF_MEMORY : CURLE_FAILED_INIT, false);
  }
}

void Engine::run() {
  std::vector<Command> commands;
  for (;;) {
    commands.clear();
    bool stop;
    {
      std::lock_guard lock(mu_);
      commands.swap(queue_);
      queued_.store(0);
      stop = stopping_;
    }
    for (Command& c : commands) {
      if (c.what == Command::Add) {
        active_[c.hop->id] = c.hop;
        CURLMcode rc = curl_multi_add_handle(multi_, c.hop->easy.get());
        if (rc != CURLM_OK) {
          setText(*c.hop, curl_multi_strerror(rc));
          finish(std::move(c.hop), CURLE_FAILED_INIT, false);
        }
      } else if (auto it = active_.find(c.id); it != active_.end()) {
        // Removing an unfinished transfer closes its connection.
        finish(it->second, CURLE_ABORTED_BY_CALLBACK, true);
      }
    }
    commands.clear();  // drop the queue's shares of finished hops
    if (stop) break;
    int running = 0;
    if (CURLMcode rc = curl_multi_perform(multi_, &running); rc != CURLM_OK) failAll("the transfer engine failed", rc);
    int left = 0;
    bool ended = false;
    while (CURLMsg* m = curl_multi_info_read(multi_, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      Hop* hop = nullptr;
      curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &hop);
      CURLcode result = m->data.result;
      if (hop)
        if (auto it = active_.find(hop->id); it != active_.end()) finish(it->second, result, false);
      ended = true;
    }
    if (ended && active_.empty() && spinFor(kIdleSpin, [&] { return queued_.load(std::memory_order_relaxed) != 0; }))
      continue;
    asleep_.store(true);
    CURLMcode polled = CURLM_OK;
    if (queued_.load() == 0) polled = curl_multi_poll(multi_, nullptr, 0, 1000, nullptr);
    asleep_.store(false, std::memory_order_relaxed);
    if (polled != CURLM_OK) {
      failAll("the transfer engine could not wait for the network", polled);
      // A poll that keeps failing must not turn this thread into a busy loop.
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  // Whatever still runs ends with the client.
  while (!active_.empty()) {
    std::shared_ptr<Hop> hop = active_.begin()->second;
    setText(*hop, "the send client is closed");
    finish(std::move(hop), CURLE_ABORTED_BY_CALLBACK, false);
  }
}

}  // namespace pelkan::send
