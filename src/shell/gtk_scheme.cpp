#include "shell/gtk_scheme.h"

#include "shell/gtk_glib.h"

namespace pelkan::shell {
namespace {

AssetResponse plainAnswer(int status, std::string_view body) {
  AssetResponse r;
  r.status = status;
  r.contentType = "text/plain; charset=utf-8";
  r.body = body;
  return r;
}

}  // namespace

std::string pageAddress(std::string_view path) {
  std::string start = path.empty() || path[0] != '/' ? "/" + std::string(path) : std::string(path);
  return std::string(kScheme) + "://" + kHost + start;
}

bool isOwnPage(std::string_view uri) {
  std::string prefix = std::string(kScheme) + "://" + kHost + "/";
  return uri.starts_with(prefix) || uri == prefix.substr(0, prefix.size() - 1);
}

// The middleware wraps every answer, a failing handler's 500 and another
// host's 404 included, so none leaves without the security headers.
SchemeServer::SchemeServer(AssetHandler assets, const Middleware& middleware) {
  AssetHandler guarded = [inner = std::move(assets)](const AssetRequest& req) {
    try {
      return inner(req);
    } catch (...) {
      return plainAnswer(500, "500 internal error\n");
    }
  };
  AssetHandler none = [](const AssetRequest&) { return plainAnswer(404, "404 page not found\n"); };
  ownHost_ = middleware ? middleware(std::move(guarded)) : std::move(guarded);
  otherHosts_ = middleware ? middleware(std::move(none)) : std::move(none);
}

void SchemeServer::registerScheme() {
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(
      context, kScheme,
      +[](WebKitURISchemeRequest* req, gpointer self) { static_cast<SchemeServer*>(self)->serve(req); }, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

void SchemeServer::serve(WebKitURISchemeRequest* req) {
  AssetRequest request;
  const char* uri = webkit_uri_scheme_request_get_uri(req);
  const char* path = webkit_uri_scheme_request_get_path(req);
  request.path = path && *path ? path : "/";
  if (glib::CharPtr decoded{g_uri_unescape_string(request.path.c_str(), nullptr)}) request.path = decoded.get();

  AssetResponse res;
  GUri* parsed = uri ? g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr) : nullptr;
  bool ours = parsed && g_strcmp0(g_uri_get_host(parsed), kHost) == 0;
  if (parsed) g_uri_unref(parsed);
  try {
    // Another host on the scheme gets the answer of a missing file.
    res = ours ? ownHost_(request) : otherHosts_(request);
  } catch (...) {
    res = plainAnswer(500, "500 internal error\n");  // the middleware itself failed
  }

  // Static data is served in place. Owned data is the body whatever `body`
  // says: a view into a moved small string would point at the old copy.
  std::string_view body = res.owned.empty() ? res.body : std::string_view(res.owned);
  GBytes* bytes =
      res.owned.empty() ? g_bytes_new_static(body.data(), body.size()) : g_bytes_new(body.data(), body.size());
  glib::Ref<GInputStream> stream = glib::adopt(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  glib::Ref<WebKitURISchemeResponse> response =
      glib::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(body.size())));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(res.status), nullptr);
  if (!res.contentType.empty()) webkit_uri_scheme_response_set_content_type(response.get(), res.contentType.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The page's fetch sees only header fields, not the response's type.
  if (!res.contentType.empty()) soup_message_headers_append(headers, "Content-Type", res.contentType.c_str());
  for (const auto& [name, value] : res.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(req, response.get());
}

}  // namespace pelkan::shell
