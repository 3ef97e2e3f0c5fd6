#pragma once
// RAII holders for the GLib objects the GTK backend keeps, and the way to
// the main thread.
#include <glib-object.h>

#include <functional>
#include <memory>
#include <string>

namespace pelkan::shell::glib {

struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <class T>
using Ref = std::unique_ptr<T, Unref>;

// Takes a reference the caller already owns.
template <class T>
Ref<T> adopt(T* p) {
  return Ref<T>(p);
}
// Adds a reference of our own.
template <class T>
Ref<T> retain(T* p) {
  return Ref<T>(p ? static_cast<T*>(g_object_ref(p)) : nullptr);
}

struct ErrorFree {
  void operator()(GError* e) const {
    if (e) g_error_free(e);
  }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct Free {
  void operator()(gpointer p) const { g_free(p); }
};
using CharPtr = std::unique_ptr<char, Free>;

inline std::string message(const GError* e) { return e && e->message ? e->message : "unknown error"; }

// Runs fn on the main thread from a later main-loop iteration. An idle source
// always, never g_main_context_invoke: that one runs fn in the caller's
// thread when no loop owns the context.
inline void postToMain(std::function<void()> fn) {
  auto* heap = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer p) -> gboolean {
        (*static_cast<std::function<void()>*>(p))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

inline bool onMainThread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace pelkan::shell::glib
