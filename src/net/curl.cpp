/*
 * Runs libcurl's global set-up once, even when several threads ask together.
 */
#include "net/curl.h"

#include <mutex>

namespace pelkan::net {

void initCurl() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace pelkan::net
