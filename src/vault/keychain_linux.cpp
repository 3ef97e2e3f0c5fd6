// The credential-store key ring on Linux: the Secret Service through
// libsecret, one item per name, found by its service and account attributes.
#include <libsecret/secret.h>

#include "vault/ring.h"

namespace pelkan::vault {
namespace {

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct SecretValueUnref {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using ValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

const SecretSchema* schema() {
  static const SecretSchema s = {
      "app.pelkan.Keychain",
      SECRET_SCHEMA_NONE,
      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
  };
  return &s;
}

Error fromGError(const ErrorPtr& e) {
  Error raw(e && e->message && *e->message ? e->message : "the secret service failed");
  if (!e) return raw;
  // The cases a user can mend are told apart, so that they can be told what
  // to do instead of the service's own words.
  // A dismissed unlock prompt ends the call as cancelled.
  if (g_error_matches(e.get(), SECRET_ERROR, SECRET_ERROR_IS_LOCKED) ||
      g_error_matches(e.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED))
    return Error::wrapAs(kRingLocked, std::move(raw));
  // The default alias names a collection that is gone ("Object does not
  // exist at path …/collection/login").
  if (g_error_matches(e.get(), SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT) ||
      g_error_matches(e.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
      g_error_matches(e.get(), G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT))
    return Error::wrapAs(kRingNoCollection, std::move(raw));
  if (g_error_matches(e.get(), G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(e.get(), G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
      g_error_matches(e.get(), G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND) ||
      g_error_matches(e.get(), G_DBUS_ERROR, G_DBUS_ERROR_NO_SERVER) ||
      g_error_matches(e.get(), G_IO_ERROR, G_IO_ERROR_NOT_FOUND) ||
      g_error_matches(e.get(), G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED))
    return Error::wrapAs(kRingNoService, std::move(raw));
  return raw;
}

bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

class Keychain final : public Ring {
 public:
  explicit Keychain(std::string service) : service_(std::move(service)) {}

  Result<std::string> get(std::string_view name) override {
    std::string item = PELKAN_TRY(itemName(name));
    GError* raw = nullptr;
    ValuePtr value(secret_password_lookup_binary_sync(schema(), nullptr, &raw, "service", service_.c_str(), "account",
                                                      item.c_str(), nullptr));
    ErrorPtr err(raw);
    if (err) return fail(Error::wrap("read the keychain", fromGError(err)));
    if (!value) return absentOrLocked(item);
    gsize len = 0;
    const gchar* data = secret_value_get(value.get(), &len);
    return std::string(data, len);
  }

  Result<void> set(std::string_view name, std::string_view value) override {
    std::string item = PELKAN_TRY(itemName(name));
    if (service_.size() >= kMaxServiceBytes) return fail("the keychain service name is too long");
    if (value.size() > kMaxValueBytes)
      return fail("the value is too long for the keychain (" + std::to_string(value.size()) + " bytes, at most " +
                  std::to_string(kMaxValueBytes) + ")");
    // Exact bytes: the binary form stores the length, so nothing stops at a NUL.
    ValuePtr secret(secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain"));
    std::string label = service_ + ":" + item;
    GError* raw = nullptr;
    gboolean ok =
        secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.get(), nullptr,
                                          &raw, "service", service_.c_str(), "account", item.c_str(), nullptr);
    ErrorPtr err(raw);
    if (err || !ok) return fail(fromGError(err));
    return {};
  }

  Result<void> remove(std::string_view name) override {
    std::string item = PELKAN_TRY(itemName(name));
    GError* raw = nullptr;
    // FALSE without an error means there was nothing to clear.
    secret_password_clear_sync(schema(), nullptr, &raw, "service", service_.c_str(), "account", item.c_str(), nullptr);
    ErrorPtr err(raw);
    if (err) return fail(fromGError(err));
    return {};
  }

 private:
  // Attributes are C strings: a NUL would silently name another item.
  Result<std::string> itemName(std::string_view name) const {
    if (name.empty() || hasNul(name) || hasNul(service_)) return fail("invalid key ring item name");
    return std::string(name);
  }

  // A lookup that meets only locked items (the unlock prompt dismissed or
  // impossible) gives no value and no error either. That is not absence:
  // taken for it, the vault would make a new key and, once the keyring is
  // unlocked, replace the one every saved secret needs.
  Result<std::string> absentOrLocked(const std::string& item) const {
    GError* raw = nullptr;
    GList* found = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, &raw, "service", service_.c_str(),
                                               "account", item.c_str(), nullptr);
    ErrorPtr err(raw);
    const bool present = found != nullptr;
    g_list_free_full(found, g_object_unref);
    if (err) return fail(Error::wrap("read the keychain", fromGError(err)));
    if (present) return fail(Error::wrap("read the keychain", Error::of(kRingLocked)));
    return fail(Error::of(kNotFound));
  }

  const std::string service_;
};

}  // namespace

std::shared_ptr<Ring> makeKeychain(std::string service) { return std::make_shared<Keychain>(std::move(service)); }

}  // namespace pelkan::vault
