// The bridge between the page's messages and the native object, without a
// window: the test thread plays the main thread.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "shell/method_bridge.h"

using namespace pelkan;
using namespace std::chrono_literals;
using shell::MethodBridge;

namespace {

// The main thread's queue: posted functions run only in runUntil.
class MainQueue {
 public:
  // Callable from any thread. The lock ends before the notify, so a woken runUntil can take the
  // mutex at once.
  void post(std::function<void()> fn) {
    {
      std::lock_guard lock(mu_);
      queue_.push_back(std::move(fn));
    }
    cv_.notify_all();
  }
  // Runs posted work until pred holds or the time is up.
  bool runUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms) {
    // One deadline covers the whole run, so a stream of posted work does not restart the clock.
    auto deadline = std::chrono::steady_clock::now() + limit;
    // pred is called without the lock, so it may itself use the queue; it is checked again after
    // each function that was run.
    while (!pred()) {
      std::unique_lock lock(mu_);
      // False means the time is up with the queue still empty; pred then gets a last look, because
      // it may depend on more than posted work. Work already queued is still taken after the
      // deadline.
      if (!cv_.wait_until(lock, deadline, [&] { return !queue_.empty(); })) return pred();
      auto fn = std::move(queue_.front());
      queue_.pop_front();
      // Unlocked before the call: fn may post again, and locking this mutex twice on one thread
      // would deadlock.
      lock.unlock();
      fn();
    }
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> queue_;
};

// Arrivals for the overlap case: every call waits until all have arrived.
struct Rendezvous {
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu and never reset, so a second round in the same test would find the count already
  // full.
  int arrived = 0;
};

// A native object with one method per behaviour the bridge must carry.
Result<std::string> service(Rendezvous& meet, std::string_view method, std::string_view args, std::stop_token stop) {
  // The bridge has already cut "main.App." from the name, and args is the raw JSON text of the
  // array, so returning it unchanged shows whether the bridge rewrites numbers or escapes.
  if (method == "Echo") return std::string(args);
  if (method == "Coded") return fail(Error("locked", "the workspace is locked"));
  if (method == "Plain") return fail("plain failure");
  if (method == "Throws") throw std::runtime_error("boom");
  // Empty text is not valid JSON; the bridge is expected to send null in its place.
  if (method == "Nothing") return std::string();
  if (method == "Wait") {
    // Until cancelled; bounded so that a broken cancel fails, not hangs.
    std::mutex mu;
    // The _any variant is needed because only it has waits that take a stop token.
    std::condition_variable_any cv;
    std::unique_lock lock(mu);
    // The predicate is never true, so wait_for returns false both on a stop and after 5 s;
    // stop_requested() is what tells the two apart.
    bool stopped = cv.wait_for(lock, stop, 5s, [] { return false; }) || stop.stop_requested();
    // Results are JSON text, so the quotes belong to the value: the reply becomes
    // {"ok":"stopped"}.
    return std::string(stopped ? "\"stopped\"" : "\"not stopped\"");
  }
  if (method == "Meet") {
    std::unique_lock lock(meet.mu);
    ++meet.arrived;
    meet.cv.notify_all();
    // Four matches the calls sent by CallsRunSideBySide. If calls ran one after another, the first
    // would see arrived == 1 for 5 s and answer false.
    bool all = meet.cv.wait_for(lock, 5s, [&] { return meet.arrived >= 4; });
    return std::string(all ? "true" : "false");
  }
  return fail("unknown native method " + std::string(method));
}

// Member order matters: bridge is declared last and so destroyed first, while the queue and the
// rendezvous its callbacks use still exist.
struct BridgeTest : ::testing::Test {
  MainQueue main;
  Rendezvous meet;
  std::thread::id mainThread = std::this_thread::get_id();
  std::unique_ptr<MethodBridge> bridge = std::make_unique<MethodBridge>(
      [this](std::string_view m, std::string_view a, std::stop_token s) { return service(meet, m, a, s); },
      [this](std::function<void()> fn) { main.post(std::move(fn)); });

  struct Answer {
    // Empty until the reply callback has run, which sets it apart from a reply with empty text.
    std::optional<std::string> text;
    bool onMain = false;
  };
  // Sends one message; the answer fills in when the reply arrives.
  std::shared_ptr<Answer> send(std::string_view message) {
    // Shared with the callback, so a reply that comes after the test has let go of its handle
    // still writes to a live object. The callback may also run before receive returns, as it does
    // for a cancel.
    auto answer = std::make_shared<Answer>();
    bridge->receive(message, [this, answer](std::string text) {
      answer->text = std::move(text);
      answer->onMain = std::this_thread::get_id() == mainThread;
    });
    return answer;
  }
  // Must be called on the test thread, since it runs the queue itself. The checks are EXPECT
  // because ASSERT cannot be used in a function that returns a value; on a timeout the result is
  // "".
  std::string await(const std::shared_ptr<Answer>& a) {
    EXPECT_TRUE(main.runUntil([&] { return a->text.has_value(); })) << "no reply in time";
    EXPECT_TRUE(a->onMain) << "replies arrive on the main thread";
    return a->text.value_or("");
  }
};

TEST_F(BridgeTest, MessagesAnswerWithResultOrErrorEnvelope) {
  struct Case {
    const char* name;
    const char* message;
    const char* reply;
    bool prefix = false;  // reply is only the start of the expected text
  };
  const Case cases[] = {
      {"result", R"({"id":1,"method":"main.App.Echo","args":[1,"a",{"b":null}]})", R"({"ok":[1,"a",{"b":null}]})"},
      {"arguments keep their text",
       R"({"id":1,"args":[1.0, 1e2,-0,12345678901234567890123,"\u00e9"],"method":"main.App.Echo"})",
       R"({"ok":[1.0, 1e2,-0,12345678901234567890123,"\u00e9"]})"},
      {"empty result is null", R"({"id":2,"method":"main.App.Nothing","args":[]})", R"({"ok":null})"},
      {"coded error", R"({"id":3,"method":"main.App.Coded","args":[]})",
       R"({"error":{"code":"locked","message":"the workspace is locked"}})"},
      {"plain error has no code", R"({"id":4,"method":"main.App.Plain","args":[]})",
       R"({"error":{"message":"plain failure"}})"},
      {"a method that throws", R"({"id":5,"method":"main.App.Throws","args":[]})",
       R"({"error":{"code":"native","message":"the native method failed: boom"}})"},
      {"unknown method", R"({"id":6,"method":"main.App.Missing","args":[]})",
       R"({"error":{"message":"unknown native method Missing"}})"},
      {"not under main.App.", R"({"id":7,"method":"other.App.Echo","args":[]})",
       R"({"error":{"message":"unknown native method \"other.App.Echo\""}})"},
      {"prefix alone", R"({"id":8,"method":"main.App.","args":[]})",
       R"({"error":{"message":"unknown native method \"main.App.\""}})"},
      {"malformed JSON", R"({"id":9,"method")", R"({"error":{"message":"read the native call: invalid JSON at offset )",
       true},
      {"not an object", R"([1,2])", R"({"error":{"message":"the native call must be a JSON object"}})"},
      {"id missing", R"({"method":"main.App.Echo","args":[]})",
       R"({"error":{"message":"the native call has no numeric id"}})"},
      {"id not a number", R"({"id":"1","method":"main.App.Echo","args":[]})",
       R"({"error":{"message":"the native call has no numeric id"}})"},
      {"method not text", R"({"id":10,"method":5,"args":[]})",
       R"({"error":{"message":"the native call has no method name"}})"},
      {"args missing", R"({"id":11,"method":"main.App.Echo"})",
       R"({"error":{"message":"the arguments must be a JSON array"}})"},
      {"args not an array", R"({"id":12,"method":"main.App.Echo","args":{"0":1}})",
       R"({"error":{"message":"the arguments must be a JSON array"}})"},
      {"cancel of an unknown call", R"({"cancel":404})", "null"},
      {"cancel without a numeric id", R"({"cancel":"x"})",
       R"({"error":{"message":"the cancelled call has no numeric id"}})"},
  };
  // Each case is awaited before the next is sent, so calls do not overlap and the first two can
  // both use id 1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reply = await(send(c.message));
    if (c.prefix)
      EXPECT_TRUE(reply.starts_with(c.reply)) << reply;
    else
      EXPECT_EQ(reply, c.reply);
  }
  // A reply may arrive while its worker still counts as running, so the queue is run further until
  // the count drops to 0.
  EXPECT_TRUE(main.runUntil([&] { return bridge->running() == 0; })) << "every worker is joined";

  // A message nested 10,000 levels deep (the object, the argument list and
  // the arrays inside) goes through as written; one level more is refused;
  // neither takes the window down.
  for (int depth : {10'000, 10'001}) {
    SCOPED_TRACE(depth);
    // The object and the argument list take one level each: depth 10,000 leaves 9,998 inner
    // arrays, and 10,001 leaves 9,999.
    int inner = depth - 2;
    std::string args = "[" + std::string(inner, '[') + std::string(inner, ']') + "]";
    std::string reply = await(send(R"({"id":20,"method":"main.App.Echo","args":)" + args + "}"));
    if (depth <= 10'000)
      EXPECT_EQ(reply, R"({"ok":)" + args + "}");
    else
      EXPECT_TRUE(reply.starts_with(R"({"error":{"message":"read the native call: invalid JSON: nested more)"))
          << reply;
  }
}

TEST_F(BridgeTest, CallsRunSideBySide) {
  std::vector<std::shared_ptr<Answer>> answers;
  // All four are sent before the first await; awaiting inside this loop would leave the first call
  // waiting for partners not yet sent.
  for (int id = 1; id <= 4; ++id)
    answers.push_back(send(R"({"id":)" + std::to_string(id) + R"(,"method":"main.App.Meet","args":[]})"));
  for (auto& a : answers) EXPECT_EQ(await(a), R"({"ok":true})") << "each call has a thread of its own";
}

TEST_F(BridgeTest, CancelFiresTheCallsStopTokenAndTheCallStillAnswers) {
  auto call = send(R"({"id":7,"method":"main.App.Wait","args":[]})");
  auto other = send(R"({"id":8,"method":"main.App.Wait","args":[]})");
  auto cancel = send(R"({"cancel":7})");
  // Checked without running the queue, so the answer has to come from within receive itself.
  ASSERT_TRUE(cancel->text.has_value()) << "a cancel answers at once";
  EXPECT_EQ(*cancel->text, "null");
  EXPECT_EQ(await(call), R"({"ok":"stopped"})");
  // The queue ran while the first call was awaited, yet call 8 must still be waiting for its own
  // cancel.
  EXPECT_FALSE(other->text.has_value()) << "only the named call is cancelled";
  send(R"({"cancel":8})");
  EXPECT_EQ(await(other), R"({"ok":"stopped"})");
}

TEST_F(BridgeTest, StopRefusesNewCallsDropsLateRepliesAndJoinsWorkers) {
  auto running = send(R"({"id":1,"method":"main.App.Wait","args":[]})");
  bridge->stop();
  // The refusal also comes directly from receive, with no worker and no queue run needed.
  auto refused = send(R"({"id":2,"method":"main.App.Echo","args":[]})");
  ASSERT_TRUE(refused->text.has_value());
  EXPECT_EQ(*refused->text, R"({"error":{"message":"the application is closing"}})");
  EXPECT_TRUE(main.runUntil([&] { return bridge->running() == 0; })) << "the running call saw its stop token";
  // Only meaningful after the queue has run: before that, a missing reply could just be one still
  // waiting to be delivered.
  EXPECT_FALSE(running->text.has_value()) << "replies after the stop are dropped";
}

TEST_F(BridgeTest, DestroyingTheBridgeStopsAndJoinsCallsWithoutTheMainLoop) {
  send(R"({"id":1,"method":"main.App.Wait","args":[]})");
  // A call that finishes by itself beside one that has to be stopped; whatever it posts stays in
  // the queue, as nothing runs it here.
  send(R"({"id":2,"method":"main.App.Echo","args":[]})");
  auto started = std::chrono::steady_clock::now();
  bridge.reset();
  // The limit lies below the 5 s after which Wait gives up by itself, so a destructor that merely
  // sat out the wait would fail here.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << "the waiting call was stopped, not timed out";
}

}  // namespace
