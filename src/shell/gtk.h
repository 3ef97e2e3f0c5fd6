#pragma once
// The WebKitGTK 6 / GTK 4 backend of the shell.
#include <memory>

#include "shell/shell.h"

namespace pelkan::shell {

// The interface is served under this scheme; pages are pelkan://app/….
inline constexpr const char* kScheme = "pelkan";

std::unique_ptr<Application> makeGtkApplication(int argc, char** argv);

}  // namespace pelkan::shell
