#include "vault/ring.h"

namespace pelkan::vault {

const Error::Sentinel kNotFound{"not in the keychain"};

}  // namespace pelkan::vault
