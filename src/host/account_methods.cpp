/*
 * Registers the account calls as native methods on App. Calls arrive through forward, which limits
 * the number of arguments, looks up the client and runs the handler; the handler reads its strings
 * by position, calls the client and answers with JSON text. PELKAN_TRY leaves the handler at the
 * first error, so with a wrong argument the client is not called.
 */
#include "host/account_methods.h"

#include <optional>

#include "account/client.h"

namespace pelkan {
namespace {

std::string userOrNull(const std::optional<account::User>& u) { return u ? account::toJson(*u) : "null"; }

using Handler = std::function<Result<std::string>(account::Client&, const json::Args&, std::stop_token)>;

// arity is an upper limit: too few arguments are found by the handler's own args.string. app is
// held by reference and must outlive the returned method.
App::Method forward(App& app, size_t arity, Handler h) {
  return [&app, arity, h = std::move(h)](const json::Value& a, std::stop_token stop) -> Result<std::string> {
    json::Args args(a);
    PELKAN_TRYV(args.atMost(arity));
    // Looked up at call time, so the methods can be installed before the client exists.
    if (!app.account) return fail("the account client is not ready");
    return h(*app.account, args, std::move(stop));
  };
}

}  // namespace

void installAccountMethods(App& app) {
  app.add("Account", forward(app, 0, [](account::Client& c, const json::Args&, std::stop_token) -> Result<std::string> {
            // Current takes no stop token, unlike the other client calls here.
            return userOrNull(PELKAN_TRY(c.Current()));
          }));
  app.add("CheckAccount",
          forward(app, 0, [](account::Client& c, const json::Args&, std::stop_token stop) -> Result<std::string> {
            return userOrNull(PELKAN_TRY(c.Check(stop)));
          }));
  app.add("SignIn",
          forward(app, 2, [](account::Client& c, const json::Args& args, std::stop_token stop) -> Result<std::string> {
            std::string email = PELKAN_TRY(args.string(0, "e-mail"));
            std::string password = PELKAN_TRY(args.string(1, "password"));
            return account::toJson(PELKAN_TRY(c.SignIn(stop, email, password)));
          }));
  app.add("StartEmailCode",
          forward(app, 2, [](account::Client& c, const json::Args& args, std::stop_token stop) -> Result<std::string> {
            std::string email = PELKAN_TRY(args.string(0, "e-mail"));
            std::string token = PELKAN_TRY(args.string(1, "bot-check token"));
            return account::toJson(PELKAN_TRY(c.StartCode(stop, email, token)));
          }));
  app.add("VerifyEmailCode",
          forward(app, 3, [](account::Client& c, const json::Args& args, std::stop_token stop) -> Result<std::string> {
            std::string challenge = PELKAN_TRY(args.string(0, "challenge id"));
            std::string code = PELKAN_TRY(args.string(1, "code"));
            std::string password = PELKAN_TRY(args.string(2, "password"));
            return account::toJson(PELKAN_TRY(c.VerifyCode(stop, challenge, code, password)));
          }));
  app.add("SignOut",
          forward(app, 0, [](account::Client& c, const json::Args&, std::stop_token stop) -> Result<std::string> {
            PELKAN_TRYV(c.SignOut(stop));
            // JSON null, since SignOut has no value to give back.
            return std::string("null");
          }));
}

}  // namespace pelkan
