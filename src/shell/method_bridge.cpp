/*
 * Runs the native methods a page asks for in JSON messages, each on its own thread, and answers
 * with a JSON envelope. receive checks the message, enters the call in a table and starts its
 * worker; the worker posts its result, and finish, on the main thread, removes the entry, joins
 * the thread and replies. The table sits behind a lock in a State held by shared pointer, so a
 * worker or a posted result can outlast the bridge.
 */
#include "shell/method_bridge.h"

#include <cstdint>
#include <exception>
#include <map>
#include <stop_token>
#include <thread>
#include <vector>

#include "base/codes.h"
#include "base/guarded.h"
#include "base/json.h"

#include <rapidjson/reader.h>

namespace pelkan::shell {
namespace {

constexpr std::string_view kPrefix = "main.App.";

// pageId is the page's own number and serves only to match a cancel. The table is keyed by a
// serial of ours, because a page may use one id twice.
struct Call {
  double pageId = 0;
  std::stop_source stop;
  std::thread worker;
};

// next only grows, so a late result cannot hit another call's entry. Once closed is set it stays
// set.
struct Table {
  bool closed = false;
  uint64_t next = 1;
  std::map<uint64_t, Call> calls;
};

struct Parsed {
  double id = 0;
  std::string method;  // without the prefix
  std::string args;    // JSON array text
};

// Where the top-level "args" array lies in the message text: the arguments
// go on as the page wrote them, so numbers keep their exact text.
struct ArgsLocator : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, ArgsLocator> {
  const rapidjson::StringStream* in = nullptr;
  int depth = 0;
  // True only between the top-level "args" key and the value that follows it.
  bool argsNext = false;
  int argsDepth = -1;
  size_t start = std::string_view::npos, end = std::string_view::npos;

  // A nested "args" fails the depth test, and once an array has been found a repeated key is
  // passed over.
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    argsNext = depth == 1 && start == std::string_view::npos && std::string_view(s, n) == "args";
    return true;
  }
  bool StartArray() {
    // Tell counts the characters already read. In {"args":[1]} it is 9 here, so start is 8; after
    // the closing bracket it is 11, and the three characters from 8 are "[1]".
    if (argsNext) start = in->Tell() - 1, argsDepth = depth + 1;  // '[' is taken
    argsNext = false;
    ++depth;
    return true;
  }
  bool EndArray(rapidjson::SizeType) {
    if (depth == argsDepth && end == std::string_view::npos) end = in->Tell();  // ']' is taken
    --depth;
    return true;
  }
  bool StartObject() {
    argsNext = false;
    ++depth;
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    --depth;
    return true;
  }
  bool Default() {
    argsNext = false;
    return true;
  }
};

// Returns a view into message and not into the local copy, so it lasts as long as the caller's
// text. It is empty when nothing was located.
std::string_view argsText(std::string_view message) {
  std::string text(message);  // the reader wants a terminated string
  rapidjson::StringStream in(text.c_str());
  ArgsLocator locator;
  locator.in = &in;
  rapidjson::Reader reader;
  if (reader.Parse<rapidjson::kParseFullPrecisionFlag>(in, locator).IsError()) return {};
  if (locator.start == std::string_view::npos || locator.end == std::string_view::npos) return {};
  return message.substr(locator.start, locator.end - locator.start);
}

// msg must be the parse of this same message, since args is checked in the one and cut from the
// other. "main.App.WebApp" yields the method "WebApp"; the bare prefix is refused.
Result<Parsed> parseCall(std::string_view message, const json::Value& msg) {
  const json::Value* id = json::member(msg, "id");
  if (!id || !id->IsNumber()) return fail("the native call has no numeric id");
  const json::Value* method = json::member(msg, "method");
  if (!method || !method->IsString()) return fail("the native call has no method name");
  std::string_view name = json::view(*method);
  if (!name.starts_with(kPrefix) || name.size() == kPrefix.size())
    return fail("unknown native method " + json::quote(name));
  const json::Value* args = json::member(msg, "args");
  if (!args || !args->IsArray()) return fail("the arguments must be a JSON array");
  std::string_view raw = argsText(message);
  return Parsed{id->GetDouble(), std::string(name.substr(kPrefix.size())),
                raw.empty() ? json::stringify(*args) : std::string(raw)};
}

}  // namespace

// A successful value goes in unquoted, so the service has to return JSON text. An empty one
// becomes null, which keeps the envelope valid.
std::string envelope(const Result<std::string>& r) {
  if (!r) return "{\"error\":" + json::errorObject(r.error()) + "}";
  return "{\"ok\":" + (r->empty() ? std::string("null") : *r) + "}";
}

struct MethodBridge::State {
  NativeCall service;
  Post post;
  Guarded<Table> table;

  // On the main thread, once the worker has handed over its result.
  void finish(uint64_t serial, const Reply& reply, std::string text) {
    // Moved out under the lock and joined after it, so the table is not held during the wait. It
    // stays empty if the destructor has already taken the thread.
    std::thread worker;
    bool closed = table.with_locked([&](Table& t) {
      if (auto it = t.calls.find(serial); it != t.calls.end()) {
        worker = std::move(it->second.worker);
        t.calls.erase(it);
      }
      return t.closed;
    });
    // The worker's last step was to post this; it is about to return.
    if (worker.joinable()) worker.join();
    // Once the bridge is closed, the result is dropped without a reply.
    if (!closed) reply(std::move(text));
  }
};

MethodBridge::MethodBridge(NativeCall service, Post toMain) : state_(std::make_shared<State>()) {
  state_->service = std::move(service);
  state_->post = std::move(toMain);
}

// Threads are joined outside the lock. A finish that comes later finds no entry and a closed
// table, so it does nothing.
MethodBridge::~MethodBridge() {
  stop();
  std::vector<std::thread> workers;
  state_->table.with_locked([&](Table& t) {
    for (auto& [serial, call] : t.calls) workers.push_back(std::move(call.worker));
    t.calls.clear();
  });
  for (auto& w : workers)
    if (w.joinable()) w.join();
}

void MethodBridge::receive(std::string_view message, Reply reply) {
  // Mended here as well, so that the arguments located in the text below are
  // the ones the parse read.
  const std::optional<std::string> mended = json::mendSurrogates(message);
  // message views mended from here on, so mended must stay alive until the end.
  if (mended) message = *mended;
  auto doc = json::parse(message);
  if (!doc) return reply(envelope(fail(Error::wrap("read the native call", std::move(doc).error()))));
  if (!doc->IsObject()) return reply(envelope(fail("the native call must be a JSON object")));

  // Answers null whether or not a call matched. The cancelled call still sends its own reply, and
  // ends early only if the service heeds the token.
  if (const json::Value* cancel = json::member(*doc, "cancel")) {
    if (!cancel->IsNumber()) return reply(envelope(fail("the cancelled call has no numeric id")));
    double id = cancel->GetDouble();
    state_->table.with_locked([&](Table& t) {
      for (auto& [serial, call] : t.calls)
        if (call.pageId == id) call.stop.request_stop();
    });
    return reply("null");
  }

  auto parsed = parseCall(message, *doc);
  if (!parsed) return reply(envelope(fail(std::move(parsed).error())));

  // The entry exists before its worker starts, so that the worker's result
  // always finds something to join.
  std::string refused = state_->table.with_locked([&](Table& t) -> std::string {
    if (t.closed) return "the application is closing";
    uint64_t serial = t.next++;
    Call& call = t.calls[serial];
    call.pageId = parsed->id;
    try {
      // The lock is held until the thread is stored, so finish cannot find the entry without it.
      // The worker captures state and not this, so it does not need the bridge object.
      call.worker =
          std::thread([state = state_, serial, p = std::move(*parsed), token = call.stop.get_token(), reply]() mutable {
            // Stands as the answer when something other than a std::exception is thrown.
            Result<std::string> r = fail(Error(codes::kNative, "the native method failed"));
            try {
              r = state->service(p.method, p.args, token);
            } catch (const std::exception& e) {
              r = fail(Error(codes::kNative, std::string("the native method failed: ") + e.what()));
            } catch (...) {}
            std::string text = envelope(r);
            state->post([state, serial, reply = std::move(reply), text = std::move(text)]() mutable {
              state->finish(serial, reply, std::move(text));
            });
          });
    } catch (const std::exception& e) {
      // Without a worker no finish would ever remove this entry, and running would go on counting
      // it.
      t.calls.erase(serial);
      return std::string("start a worker for the native call: ") + e.what();
    }
    return {};
  });
  if (!refused.empty()) reply(envelope(fail(std::move(refused))));
}

// Only asks and does not wait. Repeating it changes nothing, so the destructor can call it after
// an earlier stop.
void MethodBridge::stop() {
  state_->table.with_locked([](Table& t) {
    t.closed = true;
    for (auto& [serial, call] : t.calls) call.stop.request_stop();
  });
}

size_t MethodBridge::running() const {
  return state_->table.with_locked([](const Table& t) { return t.calls.size(); });
}

// The entries stay, so running still counts them until finish removes them. A detached thread is
// no longer joinable, so finish and the destructor skip its join.
void MethodBridge::detachRunning() {
  state_->table.with_locked([](Table& t) {
    for (auto& [serial, call] : t.calls)
      if (call.worker.joinable()) call.worker.detach();
  });
}

}  // namespace pelkan::shell
