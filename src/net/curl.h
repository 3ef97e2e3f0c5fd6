#pragma once
// libcurl handles in RAII holders, and the one-time global set-up.
#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

namespace pelkan::net {

struct EasyFree {
  void operator()(CURL* e) const { curl_easy_cleanup(e); }
};
struct MultiFree {
  void operator()(CURLM* m) const { curl_multi_cleanup(m); }
};
struct ListFree {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlFree {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlFree {
  void operator()(char* p) const { curl_free(p); }
};

using Easy = std::unique_ptr<CURL, EasyFree>;
using Multi = std::unique_ptr<CURLM, MultiFree>;
using List = std::unique_ptr<curl_slist, ListFree>;
using Url = std::unique_ptr<CURLU, UrlFree>;
using CurlText = std::unique_ptr<char, CurlFree>;  // text libcurl allocated

// curl_global_init, once per process, before the first handle is made.
void initCurl();

// libcurl is opened on its first use (curl_lazy.cpp): why it could not be,
// or nothing when it was.
std::optional<std::string> curlMissing();

}  // namespace pelkan::net
