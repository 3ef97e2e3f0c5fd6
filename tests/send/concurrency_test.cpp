// Several sends at once over one client, and cancellation in the middle of
// them; also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "send/client.h"
#include "support.h"

using namespace pelkan;
using namespace pelkan::send;
using namespace pelkan::send::test;

namespace {

Request get(std::string url) { return Request{"GET", std::move(url), {}, std::nullopt, false}; }

TEST(SendConcurrency, ManySendsShareOneClient) {
  RawServer server([](const Seen& s) {
    Reply r = reply(200, "", "echo " + s.target);
    r.delayMs = 10;
    return r;
  });
  Client client("Pelkan/0.1.0");
  constexpr int kThreads = 8, kEach = 6;
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        std::string path = "/t" + std::to_string(t) + "/" + std::to_string(i);
        auto r = client.send(get(server.url(path)));
        if (r && r->status == 200 && r->body == "echo " + path) ++good;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good, kThreads * kEach);
  EXPECT_EQ(server.seen().size(), static_cast<size_t>(kThreads * kEach));
  // Kept-alive connections were reused: far fewer than one per send.
  EXPECT_LE(server.connections(), kThreads * 2);
}

TEST(SendConcurrency, CancellingOneLeavesTheOthersAlone) {
  RawServer slow([](const Seen&) {
    Reply r = reply(200, "", "slow");
    r.delayMs = 300;
    return r;
  });
  RawServer silent([](const Seen&) { return Reply{}; }, RawServer::Silent);
  Client client("Pelkan/0.1.0");
  std::vector<std::thread> others;
  std::atomic<int> finished{0};
  for (int i = 0; i < 4; ++i)
    others.emplace_back([&] {
      auto r = client.send(get(slow.url("/")));
      if (r && r->body == "slow") ++finished;
    });
  std::stop_source stop;
  Result<Response> cancelled = fail("not run");
  std::thread victim([&] { cancelled = client.send(get(silent.url("/")), stop.get_token()); });
  // Stop only once the silent server has the request: on a loaded machine
  // a fixed pause can end before the client has even dialled.
  for (int i = 0; i < 1000 && silent.bytesIn() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(silent.connections(), 1);
  stop.request_stop();
  victim.join();
  for (auto& t : others) t.join();
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code(), "cancelled");
  EXPECT_EQ(finished, 4);
  for (int i = 0; i < 1000 && silent.closedByPeer() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(silent.closedByPeer(), 1);
}

TEST(SendConcurrency, CancelRacingCompletion) {
  // Stops fired at every moment of a short exchange: each send ends either
  // with its response or as cancelled, and nothing is left behind.
  RawServer server([](const Seen&) { return reply(200, "", "ok"); });
  Client client("Pelkan/0.1.0");
  for (int i = 0; i < 40; ++i) {
    std::stop_source stop;
    std::thread canceller([&, i] {
      std::this_thread::sleep_for(std::chrono::microseconds(50 * i));
      stop.request_stop();
    });
    auto r = client.send(get(server.url("/")), stop.get_token());
    canceller.join();
    if (r)
      EXPECT_EQ(r->body, "ok");
    else
      EXPECT_EQ(r.error().code(), "cancelled");
  }
}

}  // namespace

namespace {

TEST(SendConcurrency, AStopAsTheTransferStartsIsNeverLost) {
  // Stops fired around the moment a transfer is handed to the engine. A lost
  // one would leave the send waiting on a silent server until its deadline,
  // which then reads as a timeout.
  RawServer silent([](const Seen&) { return Reply{}; }, RawServer::Silent);
  ClientOptions options;
  options.deadline = std::chrono::seconds(4);
  Client client("Pelkan/0.1.0", options);
  for (int i = 0; i < 60; ++i) {
    std::stop_source stop;
    std::atomic<bool> go{false};
    std::thread canceller([&, i] {
      while (!go.load()) std::this_thread::yield();
      auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(5 * i);
      while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
      stop.request_stop();
    });
    go.store(true);
    auto r = client.send(get(silent.url("/")), stop.get_token());
    canceller.join();
    ASSERT_FALSE(r) << i;
    EXPECT_EQ(r.error().code(), "cancelled") << i << ": " << r.error().message();
  }
}

}  // namespace
