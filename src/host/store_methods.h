#pragma once
#include "host/app.h"

namespace pelkan {

// Load and Save over the workspace store, opened by the first Load, and the
// close step that shuts the store at exit.
void installStoreMethods(App& app);

// Begins the first Load on a thread of its own, so the workspace is read
// while the page is still starting; only the program's own start calls it,
// once it knows it keeps the window.
void loadEarly(App& app);

}  // namespace pelkan
