#pragma once
// RAII holders for the GLib objects the GTK backend keeps.
#include <glib-object.h>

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

}  // namespace pelkan::shell::glib
