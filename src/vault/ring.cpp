/*
 * Defines the failure values that rings report and callers test with is(), and turns the three
 * that a user can mend into advice.
 */
#include "vault/ring.h"

#include "base/codes.h"

namespace pelkan::vault {

const Error::Sentinel kNotFound{"not in the keychain"};
const Error::Sentinel kRingLocked{"the keyring is locked"};
const Error::Sentinel kRingNoCollection{"the keyring has no default collection"};
const Error::Sentinel kRingNoService{"no keyring service answers"};

std::optional<Error> userError(const Error& e) {
  const char* sentence = nullptr;
  if (is(e, kRingLocked))
    sentence = "This computer\u2019s keyring is locked; unlock it, then try again.";
  else if (is(e, kRingNoCollection))
    sentence =
        "This computer\u2019s keyring has no default collection to keep secrets in; create one (for example in "
        "Passwords and Keys), then try again.";
  else if (is(e, kRingNoService))
    sentence = "No keyring service is running on this computer; start one (for example GNOME Keyring), then try again.";
  // Any other failure, kNotFound included, has no advice and is left to the caller. Otherwise the
  // original error travels along as the cause, so is() can still find the sentinel.
  if (!sentence) return std::nullopt;
  return Error::explained(codes::kLocked, sentence, e);
}

}  // namespace pelkan::vault
