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

}  // namespace pelkan
