/*
 * Swaps the secret members of workspace documents between clear strings and sealed objects.
 * Sealing and opening both parse the text, take the candidate places from secretSlots, replace
 * values in the tree and write it back with canonical. The slots point into that tree, so no
 * member or item list may grow or shrink while they are in use. A row must be opened with the kind
 * and id it was sealed with, since both go into the associated data.
 */
#include "store/secrets.h"

#include <array>

#include "vault/vault.h"

namespace pelkan::store {

const Error::Sentinel kLocked{"the saved secrets could not be unlocked"};

namespace {

constexpr std::array<std::string_view, 4> kAuthFields = {"token", "password", "value", "secretOriginal"};
// A name added here must be in kAuthFields too: otherwise mayHoldSealed misses it and openSecrets
// can return the row with that member still sealed.
constexpr std::array<std::string_view, 2> kVariableFields = {"value", "secretOriginal"};
constexpr size_t kMaxNameLength = 128;
constexpr std::string_view kSealed = "$sealed";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
bool isNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

void addAuth(std::vector<SecretSlot>& out, Json* auth) {
  if (!auth || !auth->isObject()) return;
  for (auto f : kAuthFields) out.push_back({auth, f});
}

// Kind "requests" and id "42" give "requests/42". Changing this form would keep secrets already
// stored from opening.
std::string associatedData(std::string_view kind, std::string_view id) {
  std::string ad;
  ad.reserve(kind.size() + 1 + id.size());
  ad.append(kind).push_back('/');
  ad.append(id);
  return ad;
}

Json sealedValue(std::string text) {
  Json s;
  s.type = Json::Type::String;
  s.text = std::move(text);
  Json v;
  v.type = Json::Type::Object;
  v.members.emplace_back(std::string(kSealed), std::move(s));
  return v;
}

// Whether canonical text may hold an object where a secret goes. Every such
// place is a member named as one of kAuthFields (the variables' fields are
// among them), which canonical text writes as `"name":{`.
bool mayHoldSealed(std::string_view t) {
  // Each hit is the closing quote of a member name: in `{"token":{` it is at 7, so the name starts
  // at 2 and its opening quote is at 1. Quotes inside string values are written with a backslash,
  // so such text does not match. A harmless object named "value" does match, which only costs the
  // full parse.
  constexpr std::string_view kOpens = "\":{";
  for (size_t at = t.find(kOpens); at != std::string_view::npos; at = t.find(kOpens, at + kOpens.size()))
    for (auto f : kAuthFields)
      if (at > f.size() && t[at - f.size() - 1] == '"' && t.substr(at - f.size(), f.size()) == f) return true;
  return false;
}

Json stringValue(std::string text) {
  Json v;
  v.type = Json::Type::String;
  v.text = std::move(text);
  return v;
}

}  // namespace

bool isVariableReference(std::string_view v) {
  size_t i = 0, n = v.size();
  auto skipSpace = [&] {
    while (i < n && isSpace(v[i])) ++i;
  };
  skipSpace();
  if (v.substr(i, 2) != "{{") return false;
  i += 2;
  skipSpace();
  size_t start = i;
  if (i >= n || !isNameStart(v[i])) return false;
  ++i;
  while (i < n && isNameChar(v[i])) ++i;
  // A name of 128 characters still counts as a reference; with 129 the value is sealed like other
  // text.
  if (i - start > kMaxNameLength) return false;
  skipSpace();
  if (v.substr(i, 2) != "}}") return false;
  i += 2;
  skipSpace();
  // Anything after the closing braces makes the value mixed text, so "{{a}}x" is sealed whole.
  return i == n;
}

std::vector<SecretSlot> secretSlots(std::string_view kind, Json& doc) {
  std::vector<SecretSlot> out;
  if (!doc.isObject()) return out;
  if (kind == "requests") {
    addAuth(out, doc.find("auth"));
  } else if (kind == "tabs" || kind == "history") {
    Json* inner = doc.find(kind == "tabs" ? "draft" : "snapshot");
    if (inner && inner->isObject()) addAuth(out, inner->find("auth"));
  } else if (kind == "collections" || kind == "environments") {
    Json* vars = doc.find("variables");
    if (vars && vars->type == Json::Type::Array)
      for (Json& var : vars->items) {
        const Json* secret = var.find("secret");
        // Only the JSON literal true marks a secret, not "true" or 1. Items that are not objects
        // drop out here as well, because find gives nullptr for them.
        if (!secret || secret->type != Json::Type::True) continue;
        for (auto f : kVariableFields) out.push_back({&var, f});
      }
  }
  return out;
}

Result<std::string> sealSecrets(vault::Vault& vault, std::string_view kind, std::string_view id,
                                std::string_view document, size_t* sealed) {
  Parsed p = PELKAN_TRY(parse(document));
  if (!p.root.isObject()) return fail("a document must be a JSON object");
  const std::string ad = associatedData(kind, id);
  for (const SecretSlot& slot : secretSlots(kind, p.root)) {
    Json* v = slot.holder->find(slot.field);
    // Values skipped here stay strings, and openSecrets passes over strings because it opens only
    // objects.
    if (!v || !v->isString() || v->text.empty() || isVariableReference(v->text)) continue;
    std::string text = PELKAN_TRY(vault.seal(v->text, ad));
    *v = sealedValue(std::move(text));
    if (sealed) ++*sealed;
  }
  return canonical(p.root);
}

Result<Opened> openSecrets(vault::Vault& vault, std::string_view kind, std::string_view id, std::string_view stored,
                           bool discard) {
  // What the store writes is canonical already: without a sealed secret
  // such a row opens as it stands, with no tree built.
  if (isCanonicalObject(stored) && !mayHoldSealed(stored)) return Opened{.document = std::string(stored)};
  Parsed p = PELKAN_TRY(parse(stored));
  if (!p.root.isObject()) return fail("a stored " + std::string(kind) + " row is not a JSON object");
  const std::string ad = associatedData(kind, id);
  Opened out;
  for (const SecretSlot& slot : secretSlots(kind, p.root)) {
    Json* v = slot.holder->find(slot.field);
    if (!v || !v->isObject()) continue;
    const Json* s = v->find(kSealed);
    // Counted before opening, so secrets emptied by discard are included.
    ++out.sealed;
    // An object without a string under "$sealed" is handed over as empty text, so it takes the
    // same branches as other sealed values.
    auto plain = vault.open(s && s->isString() ? std::string_view(s->text) : std::string_view(), ad);
    if (plain) {
      *v = stringValue(std::move(*plain));
    } else if (discard) {
      *v = stringValue({});
      out.dropped = true;
    } else {
      return fail(Error::wrapAs(kLocked, std::move(plain).error()));
    }
  }
  out.document = canonical(p.root);
  return out;
}

}  // namespace pelkan::store
