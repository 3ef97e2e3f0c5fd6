#include "host/startup.h"

#include "account/client.h"
#include "host/account_methods.h"
#include "host/host_methods.h"
#include "host/send_methods.h"
#include "host/store_methods.h"
#include "send/client.h"
#include "vault/ring.h"
#include "vault/vault.h"

#ifndef PELKAN_WEB_APP_URL
#define PELKAN_WEB_APP_URL "https://app.pelkan.invalid"
#endif
#ifndef PELKAN_ACCOUNT_API_URL
#define PELKAN_ACCOUNT_API_URL "https://api.pelkan.invalid"
#endif

namespace pelkan {

Config buildConfig() { return {PELKAN_WEB_APP_URL, PELKAN_ACCOUNT_API_URL}; }

std::shared_ptr<App> makeLocalApp(const Locations& loc, const Config& config) {
  auto app = std::make_shared<App>(loc.dir, config);
  // One key ring for the vault and the account: plain files in a development
  // data directory, otherwise the system's credential store.
  app->ring = loc.development ? vault::makeFolder(loc.dir) : vault::makeKeychain(std::string(kAppName));
  app->vault = std::make_shared<vault::Vault>(app->ring);
  installHostMethods(*app);
  installSendMethods(*app);
  installStoreMethods(*app);
  installAccountMethods(*app);
  return app;
}

Result<void> connectApp(App& app, const Config& config) {
  // A rejected account service address stops the start.
  app.account = PELKAN_TRY(account::Client::New(config.accountApiUrl, kAppVersion, kPlatformWord, app.ring));
  app.client = std::make_shared<send::Client>("Pelkan/" + std::string(kAppVersion));
  return {};
}

Result<std::shared_ptr<App>> makeApp(const Locations& loc, const Config& config) {
  auto app = makeLocalApp(loc, config);
  PELKAN_TRYV(connectApp(*app, config));
  return app;
}

}  // namespace pelkan
