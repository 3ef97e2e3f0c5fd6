/*
 * Looks up a native method by name, parses its arguments and runs it, turning exceptions into
 * kNative errors because invoke is noexcept; close runs the stored steps in order.
 */
#include "host/app.h"

#include <exception>

#include "base/codes.h"

namespace pelkan {

Result<std::string> App::invoke(std::string_view method, std::string_view argsJson, std::stop_token stop) noexcept {
  try {
    auto it = methods_.find(method);
    if (it == methods_.end()) return fail("unknown native method " + json::quote(method));
    auto args = json::parse(argsJson);
    if (!args) return fail(Error::wrap("read the arguments", std::move(args).error()));
    if (!args->IsArray()) return fail("the arguments must be a JSON array");
    // The parsed arguments die with this call, so a method must not keep references into them.
    return it->second(*args, std::move(stop));
  } catch (const std::exception& e) {
    return fail(Error(codes::kNative, std::string("the native method failed: ") + e.what()));
  } catch (...) {
    return fail(Error(codes::kNative, "the native method failed"));
  }
}

void App::close() {
  for (auto& step : closeSteps_) step();
}

}  // namespace pelkan
