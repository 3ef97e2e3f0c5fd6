#pragma once
// The pelkan:// scheme: the interface's own host is answered by the asset
// handler, any other host with a 404, both under the middleware.
#include <webkit/webkit.h>

#include <string>
#include <string_view>

#include "shell/gtk.h"
#include "shell/shell.h"

namespace pelkan::shell {

// The interface's pages are pelkan://app/….
inline constexpr const char* kHost = "app";

// The address of the interface's page at path ("/" when empty).
std::string pageAddress(std::string_view path);
// Whether uri is one of the interface's own pages.
bool isOwnPage(std::string_view uri);

class SchemeServer {
 public:
  SchemeServer(AssetHandler assets, const Middleware& middleware);
  SchemeServer(const SchemeServer&) = delete;
  SchemeServer& operator=(const SchemeServer&) = delete;

  // Registers the scheme on the default web context, secure and with CORS.
  // The server must live as long as the context (the process).
  void registerScheme();

 private:
  void serve(WebKitURISchemeRequest* req);

  AssetHandler ownHost_;     // the assets under the middleware
  AssetHandler otherHosts_;  // any other host: 404 under the middleware
};

}  // namespace pelkan::shell
