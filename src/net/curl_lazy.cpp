// libcurl, opened on its first use instead of at start: the library and
// those it needs (TLS, LDAP, SSH, RTMP) took ~12 ms to load and bind before
// main, on the way to the window, which sends nothing. Each libcurl entry
// point this program calls is defined here and forwards to the library's own.
#define CURL_DISABLE_TYPECHECK  // the checking macros would rename the variadic calls below
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <string>

#include "net/curl.h"

namespace pelkan::net {
namespace {

constexpr const char* kLibrary = "libcurl.so.4";

// name, return type, (parameters), (arguments), what it gives when libcurl could not be opened
#define PELKAN_CURL_CALLS(X)                                                                                           \
  X(curl_global_init, CURLcode, (long flags), (flags), CURLE_FAILED_INIT)                                              \
  X(curl_free, void, (void* p), (p), void())                                                                           \
  X(curl_slist_append, curl_slist*, (curl_slist * list, const char* text), (list, text), nullptr)                      \
  X(curl_slist_free_all, void, (curl_slist * list), (list), void())                                                    \
  X(curl_easy_init, CURL*, (), (), nullptr)                                                                            \
  X(curl_easy_perform, CURLcode, (CURL * easy), (easy), CURLE_FAILED_INIT)                                             \
  X(curl_easy_cleanup, void, (CURL * easy), (easy), void())                                                            \
  X(curl_easy_strerror, const char*, (CURLcode code), (code), "libcurl could not be loaded")                           \
  X(curl_multi_init, CURLM*, (), (), nullptr)                                                                          \
  X(curl_multi_add_handle, CURLMcode, (CURLM * multi, CURL * easy), (multi, easy), CURLM_BAD_HANDLE)                   \
  X(curl_multi_remove_handle, CURLMcode, (CURLM * multi, CURL * easy), (multi, easy), CURLM_BAD_HANDLE)                \
  X(curl_multi_poll, CURLMcode, (CURLM * multi, curl_waitfd * fds, unsigned int nfds, int ms, int* numfds),            \
    (multi, fds, nfds, ms, numfds), CURLM_BAD_HANDLE)                                                                  \
  X(curl_multi_wakeup, CURLMcode, (CURLM * multi), (multi), CURLM_BAD_HANDLE)                                          \
  X(curl_multi_perform, CURLMcode, (CURLM * multi, int* running), (multi, running), CURLM_BAD_HANDLE)                  \
  X(curl_multi_cleanup, CURLMcode, (CURLM * multi), (multi), CURLM_BAD_HANDLE)                                         \
  X(curl_multi_info_read, CURLMsg*, (CURLM * multi, int* queued), (multi, queued), nullptr)                            \
  X(curl_multi_strerror, const char*, (CURLMcode code), (code), "libcurl could not be loaded")                         \
  X(curl_url, CURLU*, (), (), nullptr)                                                                                 \
  X(curl_url_cleanup, void, (CURLU * url), (url), void())                                                              \
  X(curl_url_get, CURLUcode, (CURLU * url, CURLUPart what, char** part, unsigned int flags), (url, what, part, flags), \
    CURLUE_OUT_OF_MEMORY)                                                                                              \
  X(curl_url_set, CURLUcode, (CURLU * url, CURLUPart what, const char* part, unsigned int flags),                      \
    (url, what, part, flags), CURLUE_OUT_OF_MEMORY)                                                                    \
  X(curl_url_strerror, const char*, (CURLUcode code), (code), "libcurl could not be loaded")

struct Library {
  std::string missing;  // why it could not be opened; empty once it is
#define PELKAN_CURL_POINTER(name, ret, params, args, fallback) ret(*name) params = nullptr;
  PELKAN_CURL_CALLS(PELKAN_CURL_POINTER)
#undef PELKAN_CURL_POINTER
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...) = nullptr;
  CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...) = nullptr;
};

template <typename F>
bool bind(void* handle, F& f, const char* name, std::string& missing) {
  f = reinterpret_cast<F>(::dlsym(handle, name));
  if (!f && missing.empty()) missing = std::string(kLibrary) + " has no " + name;
  return f != nullptr;
}

// Opened once, by whichever thread calls first; never closed.
const Library& library() {
  static const Library lib = [] {
    Library l;
    void* handle = ::dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = ::dlerror();
      l.missing = why ? why : std::string("cannot open ") + kLibrary;
      return l;
    }
#define PELKAN_CURL_BIND(name, ret, params, args, fallback) bind(handle, l.name, #name, l.missing);
    PELKAN_CURL_CALLS(PELKAN_CURL_BIND)
#undef PELKAN_CURL_BIND
    bind(handle, l.easy_setopt, "curl_easy_setopt", l.missing);
    bind(handle, l.easy_getinfo, "curl_easy_getinfo", l.missing);
    bind(handle, l.multi_setopt, "curl_multi_setopt", l.missing);
    return l;
  }();
  return lib;
}

// An option's one argument, read by the type its number says (libcurl's
// own rule): long, object pointer, function pointer, curl_off_t or blob.
template <typename Handle, typename Option>
auto forwardOption(auto call, Handle* h, Option option, va_list ap) {
  const long kind = static_cast<long>(option);
  if (kind < CURLOPTTYPE_OBJECTPOINT) return call(h, option, va_arg(ap, long));
  if (kind < CURLOPTTYPE_FUNCTIONPOINT) return call(h, option, va_arg(ap, void*));
  if (kind < CURLOPTTYPE_OFF_T) return call(h, option, va_arg(ap, void (*)()));
  if (kind < CURLOPTTYPE_BLOB) return call(h, option, va_arg(ap, curl_off_t));
  return call(h, option, va_arg(ap, void*));
}

}  // namespace

std::optional<std::string> curlMissing() {
  const Library& l = library();
  if (l.missing.empty()) return std::nullopt;
  return "libcurl could not be loaded: " + l.missing;
}

}  // namespace pelkan::net

using pelkan::net::library;

extern "C" {

#define PELKAN_CURL_DEFINE(name, ret, params, args, fallback) \
  ret name params {                                           \
    auto f = library().name;                                  \
    if (!f) return fallback;                                  \
    return f args;                                            \
  }
PELKAN_CURL_CALLS(PELKAN_CURL_DEFINE)
#undef PELKAN_CURL_DEFINE

CURLcode curl_easy_setopt(CURL* easy, CURLoption option, ...) {
  auto f = library().easy_setopt;
  if (!f) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode r = pelkan::net::forwardOption(f, easy, option, ap);
  va_end(ap);
  return r;
}

CURLMcode curl_multi_setopt(CURLM* multi, CURLMoption option, ...) {
  auto f = library().multi_setopt;
  if (!f) return CURLM_BAD_HANDLE;
  va_list ap;
  va_start(ap, option);
  CURLMcode r = pelkan::net::forwardOption(f, multi, option, ap);
  va_end(ap);
  return r;
}

// Every piece of information is written through one pointer.
CURLcode curl_easy_getinfo(CURL* easy, CURLINFO info, ...) {
  auto f = library().easy_getinfo;
  if (!f) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  CURLcode r = f(easy, info, va_arg(ap, void*));
  va_end(ap);
  return r;
}

}  // extern "C"
