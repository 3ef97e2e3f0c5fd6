#include "send/client.h"

#include <curl/curl.h>

#include <mutex>

#include "base/base64.h"
#include "base/codes.h"
#include "base/utf8.h"
#include "net/curl.h"
#include "send/build.h"
#include "send/decode.h"
#include "send/engine.h"
#include "send/explain.h"
#include "send/hop.h"
#include "send/redirect.h"
#include "send/timer.h"

namespace pelkan::send {
namespace {

// A body failure that carries its own code is final; any other is the
// body's read failing, in the words of the explanation table.
Error bodyFailure(Error e, const std::string& firstUrl) {
  if (!e.code().empty()) return e;
  return explain(Failure{Failure::Read, 0, 0, e.message(), ""}, firstUrl);
}

// The final answer's body: streamed through its decoder, or kept raw when
// it was a redirect that is not followed.
Result<std::string> finalBody(Hop& hop) {
  if (hop.decoder) {
    PELKAN_TRYV(hop.decoder->finish());
    return std::move(hop.decoder->body());
  }
  if (hop.rawOverflow) return fail(Error("response_too_large", "The response is larger than 50 MB."));
  return readBody(encodingTokens(hop.contentEncoding), hop.raw);
}

// The server closed the connection before its head was complete: the
// explanation table's "closed the connection before it answered".
Failure cutHead(const Hop& hop) {
  Failure f;
  f.curlCode = CURLE_GOT_NOTHING;
  f.text = "the server closed the connection before the response head was complete";
  f.lookupHost = hop.lookupHost;
  return f;
}

}  // namespace

Client::Client(std::string userAgent, ClientOptions options)
    : userAgent_(std::move(userAgent)), options_(std::move(options)) {
  if (net::curlMissing()) return;  // every send says why
  net::initCurl();
  engine_ = std::make_unique<Engine>(options_.caFile);
}

Client::~Client() = default;

Result<Response> Client::send(const Request& request, std::stop_token stop) {
  if (!engine_) return fail(Error(codes::kNative, net::curlMissing().value_or("the send engine is not running")));
  const Clock::time_point deadline = Clock::now() + options_.deadline;
  const Built built = PELKAN_TRY(build(request, userAgent_));
  const std::string& firstUrl = request.url;

  std::mutex mu;  // guards cancelled and currentHop
  bool cancelled = false;
  uint64_t currentHop = 0;
  std::stop_callback onStop(stop, [&] {
    uint64_t id;
    {
      std::lock_guard lock(mu);
      cancelled = true;
      id = currentHop;
    }
    if (id) engine_->cancel(id);
  });
  auto cancelledError = [&] { return explain(Failure{Failure::Cancelled}, firstUrl); };

  // Whatever else went wrong, a send whose stop fired reads as cancelled.
  auto outcome = [&]() -> Result<Response> {
    const Clock::time_point started = Clock::now();
    PhaseTimer timer;
    Target target{built.url, request.url, built.method, built.body, built.host};
    std::string redirectBlocked;
    std::shared_ptr<Hop> hop;
    bool fresh = false;

    for (;;) {
      auto prepared = prepareHop(engine_->easies(), built.headers, target, deadline, fresh);
      if (!prepared) return fail(explain(Failure{Failure::Unsendable, 0, 0, prepared.error().message(), ""}, firstUrl));
      hop = std::move(*prepared);
      hop->id = engine_->newId();
      const Clock::time_point posted = Clock::now();
      {
        // Posted under the send's lock: a stop that reads this hop's id posts
        // its cancel after the add, never before it, where the engine would
        // drop it and let the transfer run on.
        std::lock_guard lock(mu);
        if (cancelled) return fail(cancelledError());
        currentHop = hop->id;
        engine_->add(hop);
      }
      engine_->wait(*hop, posted);
      {
        std::lock_guard lock(mu);
        currentHop = 0;
      }
      if (hop->cancelled) return fail(cancelledError());
      // The kept connection held bytes nobody asked for; once more on a new one.
      fresh = hop->staleConnection;
      if (fresh) continue;

      if (hop->answerFault) return fail(explain(Failure{Failure::Read, 0, 0, *hop->answerFault, ""}, firstUrl));
      // A redirect whose body was cut at its limit still has its head.
      if (hop->rawOverflow && hop->result == CURLE_WRITE_ERROR) hop->result = CURLE_OK;
      // A head the server cut off is no answer, whatever its first line said.
      if (hop->result == CURLE_OK && !hop->headComplete) return fail(explain(cutHead(*hop), firstUrl));
      if (hop->result != CURLE_OK) {
        if (hop->bodyError) return fail(bodyFailure(*hop->bodyError, firstUrl));
        return fail(explain(transportFailure(*hop, deadline), firstUrl));
      }
      timer.addHop(hopTimes(*hop));

      Next next = redirect(hop->status, hop->location, target, request.hasSecrets);
      if (next.kind == Next::Final) break;
      if (next.kind == Next::Blocked) {
        redirectBlocked = std::move(next.why);
        break;
      }
      if (next.kind == Next::TooMany) return fail(explain(Failure{Failure::TooManyRedirects}, firstUrl));
      if (next.kind == Next::BadLocation) return fail(explain(Failure{Failure::Read, 0, 0, next.why, ""}, firstUrl));
      target = std::move(next.target);
    }

    auto body = finalBody(*hop);
    if (!body) return fail(bodyFailure(std::move(body).error(), firstUrl));
    std::string bytes = std::move(*body);
    const Clock::time_point ended = Clock::now();
    if (stop.stop_requested()) return fail(cancelledError());

    Response out;
    out.status = hop->status;
    out.headers = headerList(hop->received);
    out.durationMs = millis(ended - started);
    out.sizeBytes = static_cast<long long>(bytes.size());
    out.phases = timer.phases();
    Clock::time_point head = hop->headComplete ? hop->headAt : ended;
    out.phases.push_back({"Download", millis(ended - head)});
    out.redirectBlocked = std::move(redirectBlocked);
    if (utf8::valid(bytes)) {
      out.body = std::move(bytes);
      out.encoding = "utf-8";
    } else {
      out.body = base64::encode(bytes);
      out.encoding = "base64";
    }
    return out;
  }();
  if (!outcome && stop.stop_requested()) return fail(cancelledError());
  return outcome;
}

}  // namespace pelkan::send
