#pragma once
// Secret members of workspace documents: which ones they are, sealing them
// before a row is written and opening them after it is read. In the database
// a sealed member is {"$sealed": "v1:…"}, bound to its row by the associated
// data "kind/id".
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "store/canonical.h"

namespace pelkan::vault {
class Vault;
}

namespace pelkan::store {

// "the saved secrets could not be unlocked": a stored secret did not open.
// Recognise it with is(); the vault's reason is wrapped inside.
extern const Error::Sentinel kLocked;

// One candidate member: holder[field]. The member may be missing.
struct SecretSlot {
  Json* holder;
  std::string_view field;
};

// The slots of a document of the given kind, in document order.
std::vector<SecretSlot> secretSlots(std::string_view kind, Json& doc);

// Whether the whole value is one variable reference such as "{{ token }}",
// which holds no secret of its own and stays in the clear.
bool isVariableReference(std::string_view value);

// The text to store for a canonical open document: every secret text sealed
// (their number added to *sealed when given).
Result<std::string> sealSecrets(vault::Vault& vault, std::string_view kind, std::string_view id,
                                std::string_view document, size_t* sealed = nullptr);

struct Opened {
  std::string document;  // canonical, secrets in the clear
  bool dropped = false;  // a secret that did not open was emptied
  size_t sealed = 0;     // sealed secrets in the stored text
};

// The canonical open document for stored text. A secret that does not open
// fails with kLocked, or with discard is emptied and marks the row dropped.
Result<Opened> openSecrets(vault::Vault& vault, std::string_view kind, std::string_view id, std::string_view stored,
                           bool discard);

}  // namespace pelkan::store
