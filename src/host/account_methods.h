#pragma once
#include "host/app.h"

namespace pelkan {

// Account, CheckAccount, SignIn, StartEmailCode, VerifyEmailCode and SignOut:
// each forwards its arguments to app.account and hands back its result and
// account error unchanged.
void installAccountMethods(App& app);

}  // namespace pelkan
