#pragma once
// The page side of the native methods: messages that arrive at the page's
// "pelkan" script message handler, one worker thread per call, and replies
// delivered on the main thread. Kept free of GTK so that it can be tested
// without a window.
//
// Messages (JSON text):
//   {"id": <number>, "method": "main.App.<Method>", "args": [...]}
//     → {"ok": <result>} or {"error": {"code"?, "message"}}
//   {"cancel": <id>} → null at once; the call's stop token fires and the
//     call still answers later.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "shell/shell.h"

namespace pelkan::shell {

// The reply text of a finished call.
std::string envelope(const Result<std::string>& r);

class MethodBridge {
 public:
  // Answers one message; called on the main thread.
  using Reply = std::function<void(std::string)>;
  // Runs a function on the main thread (later, never in the caller's frame).
  using Post = std::function<void(std::function<void()>)>;

  MethodBridge(NativeCall service, Post toMain);
  ~MethodBridge();  // stops and joins every call still running
  MethodBridge(const MethodBridge&) = delete;
  MethodBridge& operator=(const MethodBridge&) = delete;

  // Handles one message from the page. Malformed messages are answered at
  // once with an error; calls are answered when their worker is done.
  void receive(std::string_view message, Reply reply);

  // Refuses new calls and fires every running call's stop token. Replies
  // that arrive afterwards are dropped; the workers are still joined on the
  // main thread as their results come in.
  void stop();
  // Calls whose worker has not been joined yet.
  size_t running() const;
  // Last resort at exit for calls that ignore their stop token.
  void detachRunning();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace pelkan::shell
