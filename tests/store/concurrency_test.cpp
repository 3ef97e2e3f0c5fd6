// Load, Save and close from several threads at once through App, as the
// shell's worker threads call them.
#include <atomic>
#include <random>
#include <thread>

#include "fixture.h"
#include "host/app.h"
#include "host/store_methods.h"

using namespace storetest;

TEST(StoreConcurrency, LoadSaveAndCloseFromManyThreads) {
  TempDir tmp;
  const fs::path dir = tmp.path / "data";
  pelkan::App app(dir.string(), pelkan::Config{"https://app.example.test", "https://api.example.test"});
  app.ring = pelkan::vault::makeFolder(dir.string());
  app.vault = std::make_shared<pelkan::vault::Vault>(app.ring);
  pelkan::installStoreMethods(app);

  std::atomic<int> unexpected{0}, saves{0}, loads{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      // Seeding with the thread number repeats each thread's sequence of picks from run to run;
      // only the interleaving varies. Of the ten values, four load, five save and one closes.
      std::mt19937 rng(static_cast<unsigned>(t));
      for (int i = 0; i < 60; ++i) {
        int pick = static_cast<int>(rng() % 10);
        if (pick < 4) {
          auto r = app.invoke("Load", "[false]", {});
          if (r)
            ++loads;
          else
            ++unexpected;
        } else if (pick < 9) {
          std::string n = std::to_string(t) + "-" + std::to_string(i);
          // Each thread writes a row of its own, r0 to r5, and the row they all share. The stamp n
          // goes into both shared and meta: thread 2 in round 17 writes 2-17 to each.
          std::string ws = R"([{"requests":[{"id":"r)" + std::to_string(t) + R"(","auth":{"token":"s)" + n +
                           R"("}},{"id":"shared","by":")" + n + R"("}],"meta":{"last":")" + n + R"("}}])";
          // Another thread may have closed the store since the last Load, so that one refusal is
          // expected; a failed Load has no such excuse.
          auto r = app.invoke("Save", ws, {});
          if (r)
            ++saves;
          else if (r.error().message() != "the workspace is not loaded")
            ++unexpected;
        } else {
          app.close();
        }
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(unexpected.load(), 0);
  EXPECT_GT(saves.load(), 0);
  EXPECT_GT(loads.load(), 0);

  // Whatever landed last is whole and readable.
  app.close();
  auto ws = app.invoke("Load", "[false]", {});
  ASSERT_TRUE(ws) << ws.error().message();
  Peek peek(dir / "workspace.db");
  EXPECT_EQ(peek.scalar("PRAGMA integrity_check"), "ok");
  auto doc = pelkan::json::parse(*ws).value();
  // Two rows, not seven, because a save replaces the whole list: the last writer's own row comes
  // first and shared second, hence index 1 below.
  ASSERT_EQ(doc["requests"].Size(), 2u);
  EXPECT_EQ(std::string(doc["meta"]["last"].GetString()), doc["requests"][1]["by"].GetString())
      << "meta and rows of one save land together";
}
