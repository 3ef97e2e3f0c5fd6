// The anchor of the start-up benchmark: the least a WebKitGTK window costs.
// One window of the same size, one web view, one empty page served over a
// secure custom scheme; writes the monotonic times of its steps (main
// entered, GTK ready, web view made, load started and committed, load event)
// to the file named by the first argument, then idles until SIGTERM. The
// program's probe writes the same steps, so the two compare phase by phase.
// A second argument "cpu" draws it without GL, as the program does when
// there is no GPU.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <string>

namespace {

constexpr char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>anchor</title></head><body></body></html>";
std::string out;
bool loaded = false;
double enteredAt = 0, gtkAt = 0, viewAt = 0, startedAt = 0, committedAt = 0;

double now() { return static_cast<double>(g_get_monotonic_time()) / 1e6; }

void serve(WebKitURISchemeRequest* req, gpointer) {
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, nullptr);
  WebKitURISchemeResponse* res = webkit_uri_scheme_response_new(stream, sizeof kPage - 1);
  webkit_uri_scheme_response_set_content_type(res, "text/html; charset=utf-8");
  webkit_uri_scheme_request_finish_with_response(req, res);
  g_object_unref(res);
  g_object_unref(stream);
}

void onLoad(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (loaded) return;
  if (event == WEBKIT_LOAD_STARTED) startedAt = now();
  if (event == WEBKIT_LOAD_COMMITTED) committedAt = now();
  if (event != WEBKIT_LOAD_FINISHED) return;
  loaded = true;
  double at = now();
  std::string tmp = out + ".tmp";
  if (FILE* f = std::fopen(tmp.c_str(), "w")) {
    std::fprintf(f,
                 "{\"pid\":%d,\"loadedAt\":%.6f,\"host\":{\"enteredAt\":%.6f,\"gtkAt\":%.6f,\"viewAt\":%.6f,"
                 "\"startedAt\":%.6f,\"committedAt\":%.6f}}\n",
                 static_cast<int>(getpid()), at, enteredAt, gtkAt, viewAt, startedAt, committedAt);
    if (std::fclose(f) == 0) std::rename(tmp.c_str(), out.c_str());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: startup_anchor OUT [cpu]\n");
    return 2;
  }
  enteredAt = now();
  out = argv[1];
  const bool cpu = argc > 2 && std::string(argv[2]) == "cpu";
  if (cpu) g_setenv("GSK_RENDERER", "cairo", TRUE);
  gtk_init();
  gtkAt = now();
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "anchor", serve, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context), "anchor");

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 1360, 860);
  gtk_window_set_title(GTK_WINDOW(window), "anchor");
  GtkWidget* view = webkit_web_view_new();
  if (cpu)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view)),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  viewAt = now();
  g_signal_connect(view, "load-changed", G_CALLBACK(onLoad), nullptr);
  gtk_window_set_child(GTK_WINDOW(window), view);
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);
  g_unix_signal_add(
      SIGTERM,
      +[](gpointer w) -> gboolean {
        gtk_window_destroy(GTK_WINDOW(w));
        return G_SOURCE_REMOVE;
      },
      window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "anchor://page/");
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 0;
}
