#pragma once
#include <vector>

#include "host/app.h"
#include "shell/shell.h"

namespace pelkan {

// SaveFile, WebApp, OpenSignUp and OpenForgotPassword.
void installHostMethods(App& app);

// The application menu: Edit with the standard items, View with zoom.
std::vector<shell::Menu> menu();

}  // namespace pelkan
