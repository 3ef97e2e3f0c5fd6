#pragma once
// Test-only observation of the real window: when PELKAN_SHELL_PROBE names a
// file, the backend runs a fixed script in the page once it has loaded and
// writes what it saw there as JSON, with the load's time on the monotonic
// clock. The script is the host's own (it is not subject to the page's
// policy); everything it checks is done the way the interface would do it.
#include <webkit/webkit.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace pelkan::shell {

inline constexpr const char* kProbeVariable = "PELKAN_SHELL_PROBE";
// "load:<file>" writes only the time of the load (for the start-up
// benchmark, which must not pay for the checks).
inline constexpr std::string_view kProbeLoadOnly = "load:";
// "usable:<file>" also waits for the workspace to be usable (its URL field
// and a restored tab on screen, a frame painted) and writes when that was,
// with the page's own timings of the way there.
inline constexpr std::string_view kProbeUsable = "usable:";

// The body of an async function that resolves with the JSON text of its
// findings.
extern const std::string_view kProbeScript;
// Run on SIGUSR1 once the probe is done: what the page has seen since
// (keys, SaveFile answers, its width under the zoom, the probe's input).
// Written to the probe file's name + ".report".
extern const std::string_view kProbeReport;
// Put in the page before its own scripts in the "usable:" mode: notes when
// the workspace is first usable (window.__pelkanUsable resolves then), and
// passes the first-run welcome the way a returning user already has.
extern const std::string_view kUsableWatch;
// The body of an async function run once the page has loaded in that mode.
extern const std::string_view kUsableReport;

class PageProbe {
 public:
  // The probe PELKAN_SHELL_PROBE asks for, or none.
  static std::unique_ptr<PageProbe> fromEnvironment();
  ~PageProbe();  // stops listening for SIGUSR1
  PageProbe(const PageProbe&) = delete;
  PageProbe& operator=(const PageProbe&) = delete;

  // Follows every load of the view (a reload after a crash too). view gives
  // the window's web view while it is there, and nothing once it is gone.
  void watch(WebKitWebView* webView, std::function<WebKitWebView*()> view);
  // The single-instance check is done.
  void registered() { registeredAt_ = g_get_monotonic_time(); }

 private:
  enum class Mode { checks, load, usable };
  PageProbe(std::string path, Mode mode) : path_(std::move(path)), mode_(mode), gtkAt_(g_get_monotonic_time()) {}

  void onLoaded();
  // Runs a probe script in the page; done gets its JSON text.
  void run(std::string_view script, std::function<void(std::string)> done);
  std::string stamped(const std::string& page) const;
  std::string drawing() const;

  const std::string path_;
  const Mode mode_;
  const gint64 gtkAt_;  // made as soon as GTK is ready
  gint64 viewAt_ = 0, startedAt_ = 0, committedAt_ = 0, registeredAt_ = 0;
  std::function<WebKitWebView*()> view_;
  gint64 loadedAt_ = 0;
  guint reportSource_ = 0;  // the SIGUSR1 handler, once the first probe is in
};

}  // namespace pelkan::shell
