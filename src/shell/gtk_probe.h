#pragma once
// Test-only observation of the real window: when PELKAN_SHELL_PROBE names a
// file, the backend runs a fixed script in the page once it has loaded and
// writes what it saw there as JSON, with the load's time on the monotonic
// clock. The script is the host's own (it is not subject to the page's
// policy); everything it checks is done the way the interface would do it.
#include <string_view>

namespace pelkan::shell {

inline constexpr const char* kProbeVariable = "PELKAN_SHELL_PROBE";
// "load:<file>" writes only the time of the load (for the start-up
// benchmark, which must not pay for the checks).
inline constexpr std::string_view kProbeLoadOnly = "load:";

// The body of an async function that resolves with the JSON text of its
// findings.
extern const std::string_view kProbeScript;
// Run on SIGUSR1 once the probe is done: what the page has seen since
// (keys, SaveFile answers, its width under the zoom, the probe's input).
// Written to the probe file's name + ".report".
extern const std::string_view kProbeReport;

}  // namespace pelkan::shell
