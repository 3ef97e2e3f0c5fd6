// The WebKitGTK 6 / GTK 4 backend: one GtkApplication (single instance by id
// over the session bus) and its one window with one web view over the
// pelkan:// scheme (gtk_scheme), which reaches the native methods through the
// method bridge; the dialogs (gtk_dialogs) and the test probe (gtk_probe)
// live in files of their own.
#include "shell/gtk.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit/webkit.h>

#include <unistd.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <array>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "shell/gtk_dialogs.h"
#include "shell/gtk_glib.h"
#include "shell/gtk_probe.h"
#include "shell/gtk_scheme.h"
#include "shell/method_bridge.h"

namespace pelkan::shell {
namespace {

constexpr const char* kHandlerName = "pelkan";

// Browser-like zoom steps; the menu moves between neighbours.
constexpr std::array kZoomSteps{0.5, 0.67, 0.75, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

constexpr const char* kRendererVariable = "GSK_RENDERER";

// GDK loads and sets up OpenGL as it opens the display (Mesa with LLVM for
// software GL: about 100 ms of the start). Where nothing draws with GL it is
// told not to; GTK 4.16 moved the switch from GDK_DEBUG to GDK_DISABLE.
const char* glSwitchVariable() { return gtk_get_minor_version() >= 16 ? "GDK_DISABLE" : "GDK_DEBUG"; }
const char* glSwitchValue() { return gtk_get_minor_version() >= 16 ? "gl" : "gl-disable"; }
// WebKit's own renderer for frames passed as DMA buffers sets up EGL (the
// same Mesa again) when the first web view is made; drawn on the CPU, the
// page's frames come over shared memory without it.
constexpr const char* kDmabufVariable = "WEBKIT_DISABLE_DMABUF_RENDERER";

// WebKit warns that it draws without GL when GDK has none; here that is
// what was asked for, and the program writes nothing but fatal start-up
// failures to standard error.
void quietAboutGlOff() {
  g_log_set_handler(
      nullptr, static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING),
      +[](const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer) {
        if (message && g_str_has_prefix(message, "Disabled hardware acceleration because GTK failed to initialize GL"))
          return;
        g_log_default_handler(domain, level, message, nullptr);
      },
      nullptr);
}

// Whether OpenGL here would be drawn by the CPU (Mesa's llvmpipe): no GPU
// device this user may open, or Mesa told to draw in software. GL then buys
// nothing over the CPU paths and costs memory: GTK's GL renderer holds about
// 100 MB of llvmpipe buffers in this process, and the web view's GL
// compositing as much again in the page's process.
bool glDrawsInSoftware() {
  const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE");
  if (forced && *forced && g_strcmp0(forced, "0") != 0 && g_ascii_strcasecmp(forced, "false") != 0) return true;
  auto usable = [](const std::filesystem::path& node) { return ::access(node.c_str(), R_OK | W_OK) == 0; };
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec))
    if (entry.path().filename().string().starts_with("renderD") && usable(entry.path())) return false;
  return !usable("/dev/nvidiactl");  // NVIDIA's own driver, which has no render node
}

// A call that carried a workspace leaves megabytes of freed memory with the
// allocator (in the arenas of the worker threads that parsed and wrote it,
// which glibc does not shrink by itself). After the page has its answer,
// once for a burst of such calls, they go back to the system.
constexpr size_t kLargeCall = 1 << 20;

void releaseFreedMemorySoon() {
#ifdef __GLIBC__
  static bool pending = false;
  if (pending) return;
  pending = true;
  g_idle_add_full(
      G_PRIORITY_LOW,
      +[](gpointer) -> gboolean {
        pending = false;
        malloc_trim(0);  // ~5 ms after a save of 10,000 requests
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
#endif
}

class GtkApp final : public Application {
 public:
  GtkApp(int argc, char** argv)
      : argv0_(argc > 0 && argv[0] ? argv[0] : "pelkan"), dialogs_([this] { return window_; }) {}

  ~GtkApp() override {
    // A run that never happened still owes the workers a join.
    bridge_.reset();
    for (guint id : signalSources_) g_source_remove(id);
  }

  Result<void> configure(Settings settings) override {
    settings_ = std::move(settings);
    if (!g_application_id_is_valid(settings_.instanceId.c_str()))
      return fail("the application id " + settings_.instanceId + " is not valid");
    if (!settings_.name.empty()) g_set_application_name(settings_.name.c_str());
    // Without a GPU, GTK draws the window with cairo (read when GTK makes
    // its first renderer) unless the user has chosen a renderer.
    softwareGl_ = glDrawsInSoftware();
    if (softwareGl_ && !g_getenv(kRendererVariable)) setRenderer_ = g_setenv(kRendererVariable, "cairo", FALSE);
    if (setRenderer_ && !g_getenv(glSwitchVariable())) {
      setGlSwitch_ = g_setenv(glSwitchVariable(), glSwitchValue(), FALSE);
      if (setGlSwitch_) quietAboutGlOff();
      if (setGlSwitch_ && !g_getenv(kDmabufVariable)) setDmabufSwitch_ = g_setenv(kDmabufVariable, "1", FALSE);
    }
    if (!gtk_init_check()) return fail("cannot open the display for the window");
    // Drawn with cairo, every frame repaints the whole window on the CPU
    // (~20-30 ms at 1360x860), and the web view's overlay scrollbars animate
    // at the frame rate for seconds after they show: a window doing nothing
    // kept the main thread painting. Classic scrollbars do not animate.
    if (setRenderer_) g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
    probe_ = PageProbe::fromEnvironment();

    app_ = glib::adopt(gtk_application_new(settings_.instanceId.c_str(), G_APPLICATION_DEFAULT_FLAGS));
    g_signal_connect(app_.get(), "activate",
                     G_CALLBACK(+[](GApplication*, gpointer self) { static_cast<GtkApp*>(self)->onActivate(); }), this);

    GError* raw = nullptr;
    if (!g_application_register(G_APPLICATION(app_.get()), nullptr, &raw)) {
      glib::ErrorPtr err(raw);
      return fail("register the application " + settings_.instanceId + ": " + glib::message(err.get()));
    }
    if (probe_) probe_->registered();
    if (g_application_get_is_remote(G_APPLICATION(app_.get()))) {
      // Another process owns the id: it restores and focuses its window.
      // Through run, which sends the activation and then lets go of the bus
      // name properly; activating by hand leaves GLib warning at exit that
      // the application never unregistered.
      char* args[] = {const_cast<char*>(argv0_.c_str()), nullptr};
      const int status = g_application_run(G_APPLICATION(app_.get()), 1, args);
      handedOver_ = true;
      if (status != 0) return fail("hand over to the running instance: status " + std::to_string(status));
      return {};
    }

    // The page's process takes longer to start than anything else here, so
    // its load goes first; the window and the rest are set up while it
    // starts. (Before the single-instance check it gains nothing measurable
    // and a second launch would start a page process only to drop it.)
    scheme_ = std::make_unique<SchemeServer>(std::move(settings_.assets), settings_.middleware);
    scheme_->registerScheme();
    startPage(settings_.window);
    // Nothing from the page is dispatched before this: its messages arrive
    // through the main loop, which has not turned yet.
    bridge_ = std::make_unique<MethodBridge>(settings_.service, glib::postToMain);

    // A session ending (or ^C in a terminal) closes the window the way the
    // user would, so the shutdown hook still runs.
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
      signalSources_.push_back(g_unix_signal_add(
          sig,
          +[](gpointer self) -> gboolean {
            static_cast<GtkApp*>(self)->closeWindow();
            return G_SOURCE_CONTINUE;
          },
          this));
    return {};
  }

  bool handedOver() const override { return handedOver_; }

  void setMenu(std::vector<Menu> menu) override {
    if (!app_ || handedOver_) return;
    glib::Ref<GMenu> bar = glib::adopt(g_menu_new());
    for (const Menu& m : menu) {
      glib::Ref<GMenu> sub = glib::adopt(g_menu_new());
      glib::Ref<GMenu> section = glib::adopt(g_menu_new());
      auto flush = [&] {
        if (g_menu_model_get_n_items(G_MENU_MODEL(section.get())) > 0)
          g_menu_append_section(sub.get(), nullptr, G_MENU_MODEL(section.get()));
        section = glib::adopt(g_menu_new());
      };
      for (const MenuItem& item : m.items) {
        if (item.action.empty()) {
          flush();
          continue;
        }
        addAction(item.action);
        std::string detailed = "app." + item.action;
        g_menu_append(section.get(), item.label.c_str(), detailed.c_str());
        if (!item.accelerator.empty()) {
          const char* accels[] = {item.accelerator.c_str(), nullptr};
          gtk_application_set_accels_for_action(app_.get(), detailed.c_str(), accels);
        }
      }
      flush();
      g_menu_append_submenu(bar.get(), m.label.c_str(), G_MENU_MODEL(sub.get()));
    }
    gtk_application_set_menubar(app_.get(), G_MENU_MODEL(bar.get()));
  }

  void createWindow() override {
    if (!app_ || handedOver_ || window_ || !pending_) return;
    const WindowSettings& w = settings_.window;
    window_ = GTK_WINDOW(gtk_application_window_new(app_.get()));
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
    gtk_widget_set_name(GTK_WIDGET(window_), w.name.c_str());
    gtk_window_set_title(window_, w.title.c_str());
    if (!w.iconName.empty()) gtk_window_set_icon_name(window_, w.iconName.c_str());
    if (w.width > 0 && w.height > 0) gtk_window_set_default_size(window_, w.width, w.height);
    if (w.minWidth > 0 || w.minHeight > 0) gtk_widget_set_size_request(GTK_WIDGET(window_), w.minWidth, w.minHeight);
    gtk_window_set_resizable(window_, TRUE);
    g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                       auto* me = static_cast<GtkApp*>(self);
                       me->window_ = nullptr;
                       me->view_ = nullptr;
                     }),
                     this);
    gtk_window_set_child(window_, GTK_WIDGET(view_));
    pending_.reset();  // the window holds the view now
    pageFirstAccelerators(GTK_WIDGET(window_));
  }

  Result<void> run() override {
    if (!app_) return fail("the shell is not configured");
    if (handedOver_) return {};
    // Launch arguments are not used; GApplication would refuse unknown ones.
    char* args[] = {const_cast<char*>(argv0_.c_str()), nullptr};
    int status = g_application_run(G_APPLICATION(app_.get()), 1, args);
    finish();
    if (status != 0) return fail("the application ended with status " + std::to_string(status));
    return {};
  }

  Result<std::optional<std::string>> saveFileDialog(std::string_view suggestedName) override {
    return dialogs_.ask(suggestedName);
  }

  Result<void> openUrl(std::string_view url) override {
    // Starts the default handler and returns; the browser is not waited for.
    std::string uri(url);
    // A plain GIO context (called on a worker, so nothing of GDK's): the
    // renderer and GL switch chosen for this window are not the browser's
    // to inherit.
    glib::Ref<GAppLaunchContext> launch = glib::adopt(g_app_launch_context_new());
    if (setRenderer_) g_app_launch_context_unsetenv(launch.get(), kRendererVariable);
    if (setGlSwitch_) g_app_launch_context_unsetenv(launch.get(), glSwitchVariable());
    if (setDmabufSwitch_) g_app_launch_context_unsetenv(launch.get(), kDmabufVariable);
    GError* raw = nullptr;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), launch.get(), &raw)) {
      glib::ErrorPtr err(raw);
      return fail("open " + uri + " in the browser: " + glib::message(err.get()));
    }
    return {};
  }

 private:
  // Makes the web view and starts its load; it waits, held here, for its
  // window.
  void startPage(const WindowSettings& w) {
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
    pending_ = glib::adopt(WEBKIT_WEB_VIEW(g_object_ref_sink(view_)));
    WebKitSettings* s = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(s, w.devTools);
    webkit_settings_set_enable_back_forward_navigation_gestures(s, FALSE);
    webkit_settings_set_javascript_can_access_clipboard(s, TRUE);
    // The page is then painted by the CPU into memory shared with this
    // process instead of composited through software GL.
    if (softwareGl_) webkit_settings_set_hardware_acceleration_policy(s, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    if (!w.zoomGestures) blockZoomGestures(GTK_WIDGET(view_));
    g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), nullptr);
    g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
    // A crashed page would leave a blank window for good: start it again
    // (the workspace is saved natively, the interface reloads it), but not
    // in a loop when it crashes at every load.
    g_signal_connect(view_, "web-process-terminated",
                     G_CALLBACK(+[](WebKitWebView* v, WebKitWebProcessTerminationReason why, gpointer self) {
                       if (why == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
                       auto* me = static_cast<GtkApp*>(self);
                       gint64 now = g_get_monotonic_time();
                       if (now - me->crashWindowStart_ > 60 * G_USEC_PER_SEC) {
                         me->crashWindowStart_ = now;
                         me->crashes_ = 0;
                       }
                       if (++me->crashes_ <= 3) webkit_web_view_reload(v);
                     }),
                     this);

    WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view_);
    std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(onScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);

    if (probe_) probe_->watch(view_, [this] { return view_; });
    webkit_web_view_load_uri(view_, pageAddress(w.startPage).c_str());
  }

  void onActivate() {
    if (!window_) return;
    gtk_window_unminimize(window_);
    gtk_window_present(window_);
  }

  void closeWindow() {
    if (window_) gtk_window_destroy(window_);
  }

  static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer self) {
    auto* me = static_cast<GtkApp*>(self);
    // The reply outlives this handler; a string result is made in the
    // message's own JavaScript context when the call is done.
    auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                          webkit_script_message_reply_unref);
    auto context = glib::retain(jsc_value_get_context(value));
    std::shared_ptr<JSCContext> ctx(context.release(), g_object_unref);
    glib::CharPtr text{jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr};
    const size_t asked = text ? std::strlen(text.get()) : 0;
    MethodBridge::Reply answer = [held, ctx, asked](std::string text) {
      glib::Ref<JSCValue> result = glib::adopt(jsc_value_new_string(ctx.get(), text.c_str()));
      webkit_script_message_reply_return_value(held.get(), result.get());
      if (asked + text.size() >= kLargeCall) releaseFreedMemorySoon();
    };
    if (!text) {
      answer(envelope(fail("the native call must be JSON text")));
      return TRUE;
    }
    const char* page = me->view_ ? webkit_web_view_get_uri(me->view_) : nullptr;
    if (!page || !isOwnPage(page)) {
      answer(envelope(fail("native calls are answered only for the application's own page")));
      return TRUE;
    }
    if (!me->bridge_) {
      answer(envelope(fail("the application is closing")));
      return TRUE;
    }
    me->bridge_->receive(text.get(), std::move(answer));
    return TRUE;
  }

  // The window shows the interface and nothing else: the page and its frames
  // may load the interface's own pages, documents made in the page
  // (about:srcdoc, data:, blob: of an allowed origin) and the origins named in
  // the settings. Any other page would be handed the native methods.
  bool mayLoad(std::string_view uri) const {
    if (isOwnPage(uri)) return true;
    if (uri.starts_with("about:") || uri.starts_with("data:")) return true;
    if (uri.starts_with("blob:")) return mayLoad(uri.substr(5));  // blob:<origin>/<id>
    for (const std::string& origin : settings_.frameOrigins) {
      if (origin.empty() || !uri.starts_with(origin)) continue;
      if (uri.size() == origin.size() || std::string_view("/?#").find(uri[origin.size()]) != std::string_view::npos)
        return true;
    }
    return false;
  }

  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      webkit_policy_decision_ignore(decision);  // one window only
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (static_cast<GtkApp*>(self)->mayLoad(uri ? uri : "")) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void onContextMenu(WebKitWebView*, WebKitContextMenu* menu, WebKitHitTestResult*, gpointer) {
    // No page navigation from the context menu: this is an application,
    // not a browser.
    for (guint i = webkit_context_menu_get_n_items(menu); i-- > 0;) {
      WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
      switch (webkit_context_menu_item_get_stock_action(item)) {
        case WEBKIT_CONTEXT_MENU_ACTION_GO_BACK:
        case WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD:
        case WEBKIT_CONTEXT_MENU_ACTION_STOP:
        case WEBKIT_CONTEXT_MENU_ACTION_RELOAD: webkit_context_menu_remove(menu, item); break;
        default: break;
      }
    }
  }

  static void blockZoomGestures(GtkWidget* view) {
    // Pinch (touchpad, touch screen) is claimed before the web view sees it.
    // Ctrl + wheel needs nothing: the web view does not zoom on it.
    GtkGesture* pinch = gtk_gesture_zoom_new();
    gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(pinch), GTK_PHASE_CAPTURE);
    g_signal_connect(pinch, "begin", G_CALLBACK(+[](GtkGesture* g, GdkEventSequence*, gpointer) {
                       gtk_gesture_set_state(g, GTK_EVENT_SEQUENCE_CLAIMED);
                     }),
                     nullptr);
    gtk_widget_add_controller(view, GTK_EVENT_CONTROLLER(pinch));
  }

  // GTK handles application accelerators before the focused widget (in the
  // window's shortcut manager, capture phase), so Ctrl+Z, Backspace and the
  // rest would never reach the page (an editor's own undo, a list's delete
  // key). Moved behind the web view, they act only on keys the page leaves
  // alone: the web view passes those on. The window holds no other managed
  // shortcuts.
  static void pageFirstAccelerators(GtkWidget* window) {
    glib::Ref<GListModel> list = glib::adopt(gtk_widget_observe_controllers(window));
    for (guint i = 0; i < g_list_model_get_n_items(list.get()); ++i) {
      glib::Ref<GtkEventController> c = glib::adopt(GTK_EVENT_CONTROLLER(g_list_model_get_item(list.get(), i)));
      if (GTK_IS_SHORTCUT_CONTROLLER(c.get()) &&
          g_strcmp0(gtk_event_controller_get_name(c.get()), "gtk-shortcut-manager-capture") == 0)
        gtk_event_controller_set_propagation_phase(c.get(), GTK_PHASE_BUBBLE);
    }
  }

  void addAction(const std::string& name) {
    if (g_action_map_lookup_action(G_ACTION_MAP(app_.get()), name.c_str())) return;
    glib::Ref<GSimpleAction> action = glib::adopt(g_simple_action_new(name.c_str(), nullptr));
    g_signal_connect(action.get(), "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer self) {
                       static_cast<GtkApp*>(self)->perform(g_action_get_name(G_ACTION(a)));
                     }),
                     this);
    g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(action.get()));
  }

  void perform(std::string_view action) {
    if (!view_) return;
    static constexpr std::pair<std::string_view, const char*> kEditing[] = {
        {"undo", WEBKIT_EDITING_COMMAND_UNDO},
        {"redo", WEBKIT_EDITING_COMMAND_REDO},
        {"cut", WEBKIT_EDITING_COMMAND_CUT},
        {"copy", WEBKIT_EDITING_COMMAND_COPY},
        {"paste", WEBKIT_EDITING_COMMAND_PASTE},
        {"delete", "Delete"},
        {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
    };
    for (auto [name, command] : kEditing)
      if (name == action) return webkit_web_view_execute_editing_command(view_, command);
    double zoom = webkit_web_view_get_zoom_level(view_);
    if (action == "zoom-reset") {
      zoom = 1.0;
    } else if (action == "zoom-in") {
      for (double step : kZoomSteps)
        if (step > zoom + 1e-6) {
          zoom = step;
          break;
        }
    } else if (action == "zoom-out") {
      for (auto it = kZoomSteps.rbegin(); it != kZoomSteps.rend(); ++it)
        if (*it < zoom - 1e-6) {
          zoom = *it;
          break;
        }
    } else {
      return;
    }
    webkit_web_view_set_zoom_level(view_, zoom);
  }

  // After the main loop: no dialog stays open, every worker is joined, then
  // the shutdown hook runs once.
  void finish() {
    dialogs_.closeAll();
    if (bridge_) {
      bridge_->stop();
      // Workers hand their results to the main thread, which joins them;
      // keep it turning until all are in.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (bridge_->running() > 0 && std::chrono::steady_clock::now() < deadline) {
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (bridge_->running() > 0) bridge_->detachRunning();
    }
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
    if (settings_.onShutdown && !shutdownDone_) {
      shutdownDone_ = true;
      settings_.onShutdown();
    }
  }

  std::string argv0_;
  Settings settings_;
  std::unique_ptr<SchemeServer> scheme_;
  glib::Ref<GtkApplication> app_;
  bool handedOver_ = false;
  bool softwareGl_ = false;        // drawn without GL: see glDrawsInSoftware
  bool setRenderer_ = false;       // GSK_RENDERER was set here, not by the user
  bool setGlSwitch_ = false;       // and GDK told here to leave GL alone
  bool setDmabufSwitch_ = false;   // and WebKit's renderer to go without EGL
  GtkWindow* window_ = nullptr;    // owned by the application
  WebKitWebView* view_ = nullptr;  // owned by the window (or pending_ until there is one)
  glib::Ref<WebKitWebView> pending_;
  std::unique_ptr<MethodBridge> bridge_;
  SaveDialogs dialogs_;
  std::unique_ptr<PageProbe> probe_;
  bool shutdownDone_ = false;
  std::vector<guint> signalSources_;
  gint64 crashWindowStart_ = 0;
  int crashes_ = 0;
};

}  // namespace

std::unique_ptr<Application> makeGtkApplication(int argc, char** argv) { return std::make_unique<GtkApp>(argc, argv); }

}  // namespace pelkan::shell
