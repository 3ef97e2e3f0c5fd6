#pragma once
#include "host/app.h"

namespace pelkan {

// Load and Save over the workspace store, opened by the first Load, and the
// close step that shuts the store at exit.
void installStoreMethods(App& app);

}  // namespace pelkan
