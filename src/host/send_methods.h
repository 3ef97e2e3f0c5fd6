#pragma once
#include "host/app.h"

namespace pelkan {

// Send: one request through the app's send client; null when the call was
// cancelled, whatever the send produced.
void installSendMethods(App& app);

}  // namespace pelkan
