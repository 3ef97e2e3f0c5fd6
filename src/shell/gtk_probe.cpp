/*
 * Observes the real web view for tests: it takes a mode and a file name from the environment,
 * times the stages of each load, runs JavaScript in the page and writes the JSON that comes back.
 * Control goes from fromEnvironment to watch, whose load signal calls onLoaded; that either writes
 * at once or goes through run, whose callback wraps the page's text with stamped and passes it to
 * writeProbe. The scripts hand state to each other through properties on window. Signal handlers
 * and callbacks hold a bare pointer to the probe, so it has to outlive them.
 */
#include "shell/gtk_probe.h"

#include <glib-unix.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "base/files.h"
#include "base/json.h"
#include "shell/gtk_glib.h"

namespace pelkan::shell {
namespace {

// When the process reached its own code (static initialisation, just before
// main): what came before is the loading of its libraries.
const gint64 enteredAt = g_get_monotonic_time();

// Each finished load writes the same path again, so a reader finds the latest result and no
// history. A failed write does not reach the caller.
void writeProbe(const std::string& path, const std::string& text) {
  ignore(files::writeAtomically(path, text, 0644), "a test that finds no probe file reports that itself");
}

}  // namespace

// Each check goes through attempt, which turns a rejection into { failed: text }, so one broken
// check leaves the rest of the report intact. The order counts: bridge.parallel compares its
// answers with bridge.webApp, and the navigation comes after the checks because a page that
// unloads loses its results. The worker doubles what it gets, so the posted 21 comes back as echo
// 42. The key listener is added last and in the capture phase, so it sees a key before handlers on
// inner elements do.
const std::string_view kProbeScript = R"js(
const withTimeout = (p, ms, what) =>
  Promise.race([p, new Promise((_, reject) => setTimeout(() => reject(new Error(what + " timed out")), ms))]);
const attempt = async (f) => {
  try { return await f(); } catch (e) { return { failed: String(e && e.message || e) }; }
};
const headers = async (path) => {
  const r = await withTimeout(fetch(path), 5000, "fetch " + path);
  return {
    status: r.status,
    type: r.headers.get("Content-Type"),
    csp: r.headers.get("Content-Security-Policy"),
    nosniff: r.headers.get("X-Content-Type-Options"),
  };
};
const native = (message) =>
  withTimeout(window.webkit.messageHandlers.pelkan.postMessage(message), 5000, "native call");
const call = async (message) => JSON.parse(await native(JSON.stringify(message)));

const out = { title: document.title, url: location.href, secure: window.isSecureContext };
out.index = await attempt(() => headers("/index.html"));
out.root = await attempt(() => headers("/"));
out.missing = await attempt(() => headers("/no/such/file.js"));

// An inline script injected at run time must be refused by the policy.
out.inline = await attempt(async () => {
  const seen = new Promise((resolve) => {
    const onViolation = (e) => resolve(e.violatedDirective || e.effectiveDirective || "violation");
    document.addEventListener("securitypolicyviolation", onViolation, { once: true });
    setTimeout(() => resolve(null), 1000);
  });
  window.__pelkanProbeInline = false;
  const s = document.createElement("script");
  s.textContent = "window.__pelkanProbeInline = true;";
  document.head.appendChild(s);
  const violation = await seen;
  s.remove();
  return { ran: window.__pelkanProbeInline === true, violation };
});

// The interface's way to run a worker: its own script, fetched from its own
// origin, started from a blob: URL.
out.blobWorker = await attempt(async () => {
  const manifest = await (await fetch("/site.webmanifest")).json();
  const source = "const name = " + JSON.stringify(manifest.name) + ";\n" +
    "onmessage = (e) => postMessage({ echo: e.data * 2, name });";
  const url = URL.createObjectURL(new Blob([source], { type: "text/javascript" }));
  const w = new Worker(url);
  try {
    return await withTimeout(new Promise((resolve, reject) => {
      w.onmessage = (e) => resolve(e.data);
      w.onerror = (e) => reject(new Error("worker error: " + (e.message || "no message")));
      w.postMessage(21);
    }), 3000, "blob worker");
  } finally {
    w.terminate();
    URL.revokeObjectURL(url);
  }
});

// The chunks the interface loads on first use (screens, dialogs, editors):
// each found in the entry script, imported the way the interface does (by
// the page's address: the probe's own script has another).
out.chunks = await attempt(async () => {
  const page = await (await fetch("/index.html")).text();
  const entry = (page.match(/src="(\/assets\/[^"]+\.js)"/) || [])[1];
  const text = await (await fetch(entry)).text();
  const found = text.match(/["'`](\.\/|\/?assets\/)[\w-]+\.js["'`]/g) || [];
  const names = [...new Set(found.map((n) => "/assets/" + n.slice(1, -1).replace(/^.*\//, "")))];
  const failed = [];
  for (const name of names) {
    try { await withTimeout(import(new URL(name, location.href).href), 5000, "import " + name); } catch (e) { failed.push(name + ": " + e); }
  }
  return { some: names.length > 0, failed };
});

// The native-method bridge, exactly as the interface calls it.
out.bridge = {
  webApp: await attempt(() => call({ id: 1, method: "main.App.WebApp", args: [] })),
  extraArgs: await attempt(() => call({ id: 2, method: "main.App.WebApp", args: [1] })),
  unknown: await attempt(() => call({ id: 3, method: "main.App.NoSuchMethod", args: [] })),
  foreign: await attempt(() => call({ id: 4, method: "other.Thing.WebApp", args: [] })),
  malformed: await attempt(async () => JSON.parse(await native("{not json"))),
  notText: await attempt(async () => JSON.parse(await native(42))),
  cancel: await attempt(() => native(JSON.stringify({ cancel: 99 }))),
};
// Several calls in flight at once.
out.bridge.parallel = await attempt(async () => {
  const replies = await Promise.all([10, 11, 12, 13].map((id) => call({ id, method: "main.App.WebApp", args: [] })));
  return replies.every((r) => r.ok === out.bridge.webApp.ok);
});

// The window never leaves the interface: a foreign page would be handed the
// native methods. Another host on the scheme stands for any foreign page
// (it answers at once, without the network); should the navigation go
// ahead, the page unloads and the probe reports from that page instead.
out.navigation = await attempt(async () => {
  const before = location.href;
  location.href = "pelkan://elsewhere/";
  await new Promise((resolve) => setTimeout(resolve, 500));
  window.open("pelkan://elsewhere/", "_blank");
  return { stayed: location.href === before };
});

// What the test does from outside afterwards (keys, dialogs) is recorded
// here and read back by kProbeReport. F8 starts two SaveFile calls in turn,
// F9 calls OpenSignUp.
const state = (window.__pelkanProbe = { keys: [], saves: [], opens: [] });
const input = document.createElement("input");
input.id = "pelkan-probe-input";
input.style.cssText = "position:fixed;top:8px;right:8px;z-index:9999";
document.body.appendChild(input);
input.focus();
const saveTwice = async () => {
  const content = btoa("saved by the probe\n");
  for (let i = 0; i < 2; i++) {
    const message = JSON.stringify({ id: 100 + i, method: "main.App.SaveFile", args: ["exports/probe.txt", content] });
    state.saves.push(await attempt(async () =>
      JSON.parse(await withTimeout(window.webkit.messageHandlers.pelkan.postMessage(message), 60000, "save"))));
  }
};
document.addEventListener("keydown", (e) => {
  state.keys.push({ key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey });
  if (e.key === "F8") saveTwice();
  if (e.key === "F9") attempt(() => call({ id: 200, method: "main.App.OpenSignUp", args: [] })).then((r) => state.opens.push(r));
}, true);
return JSON.stringify(out);
)js";

// Without __pelkanProbe in the page, s is an empty object and JSON.stringify leaves out keys,
// saves and opens, while width and value stay. A save still waiting for its answer is not in saves
// yet. value is null when the input is missing, as distinct from the empty string of an untouched
// one.
const std::string_view kProbeReport = R"js(
const s = window.__pelkanProbe || {};
const input = document.getElementById("pelkan-probe-input");
return JSON.stringify({ keys: s.keys, saves: s.saves, opens: s.opens, width: window.innerWidth,
  value: input ? input.value : null });
)js";

// The wrapped postMessage returns the original promise, so the page's calls behave as before while
// Load is timed. The observer reruns check when nodes are added or removed; attribute changes
// alone do not trigger it. check gives up early until an editable URL field and a tab exist, and
// clicked keeps the welcome button from being pressed twice. The usable mark is taken in a timeout
// queued from an animation frame, which puts it after that frame's own callbacks.
const std::string_view kUsableWatch = R"js((() => {
  const marks = (window.__pelkanMarks = {});
  let resolve;
  window.__pelkanUsable = new Promise((r) => (resolve = r));
  let done = false;
  let clicked = false;
  try {
    const handler = window.webkit.messageHandlers.pelkan;
    const post = handler.postMessage.bind(handler);
    handler.postMessage = (message) => {
      const load = typeof message === "string" && message.includes('"main.App.Load"');
      if (load) marks.loadCalled = performance.now();
      const reply = post(message);
      if (load) reply.then(() => (marks.loadAnswered = performance.now()), () => undefined);
      return reply;
    };
  } catch {
    /* the timings go without the Load call */
  }
  const check = () => {
    if (done) return;
    const root = document.getElementById("root");
    if (marks.firstRender === undefined && root && root.firstElementChild) marks.firstRender = performance.now();
    const url = document.querySelector('input[aria-label="URL"]');
    if (!url) {
      const welcome = !clicked && Array.from(document.querySelectorAll("main button"))
        .find((b) => b.textContent.trim() === "Continue without an account");
      if (welcome) {
        clicked = true;
        marks.welcomed = performance.now();
        welcome.click();
      }
      return;
    }
    if (url.disabled || url.readOnly || !document.querySelector("[role=tablist] [role=tab]")) return;
    done = true;
    observer.disconnect();
    marks.shell = performance.now();
    requestAnimationFrame(() => setTimeout(() => {
      marks.usable = performance.now();
      resolve();
    }, 0));
  };
  const observer = new MutationObserver(check);
  observer.observe(document, { childList: true, subtree: true });
})();
)js";

// Waits at most 30 seconds; after that it still reports, and marks then has no usable entry. The
// page's times are milliseconds from its own time origin while the host's are seconds on the
// monotonic clock, so now, paired with the host's answeredAt, lets a reader line the two up. A
// mark named "pelkan:x" is reported as "x", since slice(7) drops the seven characters of the
// prefix.
const std::string_view kUsableReport = R"js(
await Promise.race([window.__pelkanUsable, new Promise((resolve) => setTimeout(resolve, 30000))]);
const nav = performance.getEntriesByType("navigation")[0] || {};
const scripts = performance.getEntriesByType("resource").filter((e) => e.initiatorType === "script" || e.name.endsWith(".js"));
const paint = {};
for (const e of performance.getEntriesByType("paint")) paint[e.name] = e.startTime;
const user = {};
for (const e of performance.getEntriesByType("mark")) if (e.name.startsWith("pelkan:")) user[e.name.slice(7)] = e.startTime;
return JSON.stringify({
  now: performance.now(),
  marks: window.__pelkanMarks || {},
  user,
  paint,
  nav: { responseEnd: nav.responseEnd, domInteractive: nav.domInteractive,
         domContentLoaded: nav.domContentLoadedEventEnd, loadEvent: nav.loadEventStart },
  scripts: scripts.map((e) => ({ name: e.name.replace(location.origin, ""), start: e.startTime, end: e.responseEnd })),
});
)js";

// An unset and an empty variable both mean no probe. A known prefix picks the mode and is cut off:
// "load:/tmp/p.json" gives Mode::load and the path /tmp/p.json, while a value without a prefix is
// the path itself and gets the full checks. Building the object also records gtkAt_, so the moment
// of this call is itself a measurement.
std::unique_ptr<PageProbe> PageProbe::fromEnvironment() {
  const char* probe = std::getenv(kProbeVariable);
  if (!probe || !*probe) return nullptr;
  std::string_view v(probe);
  Mode mode = Mode::checks;
  if (v.starts_with(kProbeLoadOnly))
    mode = Mode::load, v.remove_prefix(kProbeLoadOnly.size());
  else if (v.starts_with(kProbeUsable))
    mode = Mode::usable, v.remove_prefix(kProbeUsable.size());
  // std::make_unique could not be used here, because the constructor is private.
  return std::unique_ptr<PageProbe>(new PageProbe(std::string(v), mode));
}

// The signal source carries a bare pointer to this object, so it must go before the object does.
// Zero means that no source was added.
PageProbe::~PageProbe() {
  if (reportSource_) g_source_remove(reportSource_);
}

// Keeps the getter and not webView itself: run and drawing ask for the view each time, so they
// notice when it is gone. webView is used only for the set-up done here.
void PageProbe::watch(WebKitWebView* webView, std::function<WebKitWebView*()> view) {
  view_ = std::move(view);
  viewAt_ = g_get_monotonic_time();
  if (mode_ == Mode::usable) {
    // Registered with the content manager instead of being run once, so a reload gets the script
    // again with fresh marks. It goes into the top frame only.
    WebKitUserScript* watch =
        webkit_user_script_new(std::string(kUsableWatch).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(webView), watch);
    // The manager holds its own reference, so the one from creation is given up here.
    webkit_user_script_unref(watch);
  }
  // GObject wants a plain C function, hence a lambda without captures and the probe passed as user
  // data.
  g_signal_connect(webView, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer p) {
                     auto* self = static_cast<PageProbe*>(p);
                     // A new load overwrites the times of the one before, so a report describes
                     // the latest load.
                     if (event == WEBKIT_LOAD_STARTED) self->startedAt_ = g_get_monotonic_time();
                     if (event == WEBKIT_LOAD_COMMITTED) self->committedAt_ = g_get_monotonic_time();
                     // WebKit also sends this event after a failed load, so onLoaded is no proof
                     // that the page arrived.
                     if (event == WEBKIT_LOAD_FINISHED) self->onLoaded();
                   }),
                   this);
}

// The time is taken first, so that nothing done below is counted as part of the load.
void PageProbe::onLoaded() {
  loadedAt_ = g_get_monotonic_time();
  // No script runs in this mode; an empty object stands where the page's findings would be.
  if (mode_ == Mode::load) return writeProbe(path_, stamped("{}"));
  if (mode_ == Mode::usable)
    return run(kUsableReport, [this](std::string page) {
      // The page's clock read against the host's at the answer.
      auto at = [](gint64 t) { return static_cast<double>(t) / 1e6; };
      // The labels and punctuation take 91 characters. A gint64 of microseconds is below 10^13
      // seconds, so each of the seven times needs at most 13 digits, a point and six decimals, 20
      // in all. That makes 231 with the terminator still to add, which fits; a further field has
      // to be added to this sum.
      char host[320];
      // A stage that has not happened prints as 0.000000, since its field starts at zero.
      std::snprintf(host, sizeof host,
                    "{\"answeredAt\":%.6f,\"enteredAt\":%.6f,\"gtkAt\":%.6f,\"viewAt\":%.6f,\"registeredAt\":%.6f,"
                    "\"startedAt\":%.6f,\"committedAt\":%.6f}",
                    at(g_get_monotonic_time()), at(enteredAt), at(gtkAt_), at(viewAt_), at(registeredAt_),
                    at(startedAt_), at(committedAt_));
      std::string text = stamped(page);
      // stamped ends in "}" and a newline, so the last brace closes the outer object. Inserting
      // before it makes host a sibling of page: {"pid":7,...,"page":{},"host":{...}}.
      text.insert(text.rfind('}'), std::string(",\"host\":") + host);
      writeProbe(path_, text);
    });
  run(kProbeScript, [this](std::string page) {
    writeProbe(path_, stamped(page));
    // A reload runs the checks again but keeps the first signal source. A second one would answer
    // each signal twice, and its id would replace the only one the destructor can remove.
    if (reportSource_) return;
    // GLib calls this from the main loop and not inside the signal handler, so it may allocate and
    // start a script.
    reportSource_ = g_unix_signal_add(
        SIGUSR1,
        +[](gpointer self) -> gboolean {
          auto* me = static_cast<PageProbe*>(self);
          me->run(kProbeReport, [me](std::string report) { writeProbe(me->path_ + ".report", report); });
          // Keeps the source installed, so each later signal writes a new report over the last.
          return G_SOURCE_CONTINUE;
        },
        this);
  });
}

// WebKit treats the script as an async function's body and waits for its promise, so done runs
// later, from the main loop. If the view is gone, done is dropped without being called and no file
// is written. The null world name selects the page's own script world, which is how the scripts
// reach its window properties.
void PageProbe::run(std::string_view script, std::function<void(std::string)> done) {
  WebKitWebView* view = view_ ? view_() : nullptr;
  if (!view) return;
  // The C callback takes a single pointer, so the function moves to the heap; the unique_ptr in
  // the callback frees it on both paths.
  auto* heap = new std::function<void(std::string)>(std::move(done));
  webkit_web_view_call_async_javascript_function(
      view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr, "pelkan-probe://probe", nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer p) {
        std::unique_ptr<std::function<void(std::string)>> done(static_cast<std::function<void(std::string)>*>(p));
        GError* raw = nullptr;
        glib::Ref<JSCValue> value =
            glib::adopt(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &raw));
        // Wrapped only now, because the finish call above fills raw in.
        glib::ErrorPtr err(raw);
        // A script that threw leaves an error and no value; one that returned something else than
        // a string leaves a value and no error. Both end below as a failed object, with different
        // texts.
        if (value && jsc_value_is_string(value.get())) {
          glib::CharPtr text{jsc_value_to_string(value.get())};
          return (*done)(text.get());
        }
        (*done)("{\"failed\":" + json::quote(err ? glib::message(err.get()) : "the probe gave no text") + "}");
      },
      heap);
}

// page is inserted without quoting, so it must already be JSON text. loadedAt_ is in microseconds:
// 12500000 is written as 12.500000.
std::string PageProbe::stamped(const std::string& page) const {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%.6f", static_cast<double>(loadedAt_) / 1e6);
  return "{\"pid\":" + std::to_string(::getpid()) + ",\"loadedAt\":" + stamp + ",\"drawing\":" + drawing() +
         ",\"page\":" + page + "}\n";
}

// How the window is drawn: GTK's renderer, whether the page is composited
// with GL and whether scrollbars are overlays (which animate).
std::string PageProbe::drawing() const {
  WebKitWebView* view = view_ ? view_() : nullptr;
  // This is JSON's null, so the surrounding object stays valid without a view.
  if (!view) return "null";
  GtkNative* native = gtk_widget_get_native(GTK_WIDGET(view));
  // A widget that is not inside a window has no native, and the renderer is then reported as an
  // empty name.
  GskRenderer* renderer = native ? gtk_native_get_renderer(native) : nullptr;
  // This reads the policy and measures nothing: any setting other than NEVER is reported as pageGl
  // true.
  bool never = webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view)) ==
               WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
  // g_object_get writes a whole gboolean, which is an int, so a C++ bool would be too small here.
  gboolean overlay = FALSE;
  g_object_get(gtk_widget_get_settings(GTK_WIDGET(view)), "gtk-overlay-scrolling", &overlay, nullptr);
  return std::string("{\"renderer\":") + json::quote(renderer ? G_OBJECT_TYPE_NAME(renderer) : "") +
         ",\"pageGl\":" + (never ? "false" : "true") + ",\"overlayScrollbars\":" + (overlay ? "true" : "false") + "}";
}

}  // namespace pelkan::shell
