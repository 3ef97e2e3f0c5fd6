/*
 * Parses a JSON request, sends it through the app's client and returns the response as JSON.
 */
#include "host/send_methods.h"

#include "send/client.h"

namespace pelkan {

void installSendMethods(App& app) {
  app.add("Send", [&app](const json::Value& a, std::stop_token stop) -> Result<std::string> {
    json::Args args(a);
    PELKAN_TRYV(args.atMost(1));
    const json::Value* value = PELKAN_TRY(args.value(0, "request"));
    send::Request request = PELKAN_TRY(send::parseRequest(*value));
    // connectApp makes the client after this method is installed, so it can still be absent.
    if (!app.client) return fail("the send client is not set up");
    auto response = app.client->send(request, stop);
    // Tested before the response, so an error caused by the cancellation is not reported as a
    // failed send.
    if (stop.stop_requested()) return std::string("null");
    if (!response) return fail(std::move(response).error());
    return send::toJson(*response);
  });
}

}  // namespace pelkan
