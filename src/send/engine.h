#pragma once
// The engine: one thread drives libcurl's multi interface for every hop of
// the process, over one shared connection pool. Senders hand it hops
// through a queue and wait for them to come back.
#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "send/hop.h"

namespace pelkan::send {

class Engine {
 public:
  explicit Engine(std::string caFile);
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  EasyPool& easies() { return easies_; }
  uint64_t newId() { return nextId_++; }

  // Starts the hop; the engine holds it until it is done.
  void add(std::shared_ptr<Hop> hop);
  // Stops the hop with that id if it still runs.
  void cancel(uint64_t id);
  // Until the hop posted at posted is done.
  void wait(Hop& hop, Clock::time_point posted);

 private:
  struct Command {
    enum { Add, Cancel } what;
    std::shared_ptr<Hop> hop;  // Add
    uint64_t id = 0;           // Cancel
  };

  void post(Command c);
  std::chrono::microseconds spinBudget() const;
  void finish(std::shared_ptr<Hop> hop, CURLcode result, bool cancelled);
  void failAll(const char* why, CURLMcode rc);
  void run();

  CURLM* multi_ = nullptr;
  std::mutex mu_;  // guards queue_ and stopping_
  std::vector<Command> queue_;
  bool stopping_ = false;
  // Posted commands not yet taken, and whether the engine sleeps in
  // curl_multi_poll: a sender wakes it only then, saving a system call and a
  // wake-up per send while it spins.
  std::atomic<size_t> queued_{0};
  std::atomic<bool> asleep_{false};
  // Senders waiting awake for their hop; a few at most, the rest sleep.
  std::atomic<int> spinners_{0};
  std::atomic<uint64_t> nextId_{1};
  std::map<uint64_t, std::shared_ptr<Hop>> active_;  // engine thread only
  EasyPool easies_;
  // Recent hops' time from post to completion, in nanoseconds.
  std::atomic<int64_t> typicalHop_{0};
  std::thread thread_;
};

}  // namespace pelkan::send
