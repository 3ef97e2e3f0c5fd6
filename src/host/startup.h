#pragma once
#include <memory>

#include "base/result.h"
#include "host/app.h"
#include "host/locations.h"

namespace pelkan {

// The build settings: the web application's and the account service's base
// addresses.
Config buildConfig();

// Start-up steps 3 to 6: the service objects gathered in App, with every
// native method installed. The shell is attached later.
Result<std::shared_ptr<App>> makeApp(const Locations& loc, const Config& config);

// makeApp in two halves, for a start that opens the window first: the App
// without its network clients, then the account and send clients, which
// open libcurl (~12 ms) and are not needed before the page's first call.
std::shared_ptr<App> makeLocalApp(const Locations& loc, const Config& config);
Result<void> connectApp(App& app, const Config& config);

}  // namespace pelkan
