/*
 * Implements the keychain operations of this module on libsecret's blocking calls and hands them
 * out as one table of function pointers. Looking up, storing and clearing all build their
 * attribute table with attributesOf and use the same schema, so an item stored by one is matched
 * by the others. Each turns a GError into a Keychain status through statusOf. The item's texts
 * travel as C strings, so validItem has to accept an item before the other calls receive it.
 */
#include <libsecret/secret.h>

#include <memory>
#include <string>
#include <type_traits>

#include "platform/core/src/SecretServiceModule.h"

namespace pf {

namespace {

// One schema for every internet password of the program. Matching on the
// schema name keeps other programs' items with the same attributes out.
const SecretSchema* internetPasswordSchema() {
  // Static, so the pointer given to libsecret stays valid. The entry with the null name ends the
  // attribute list, and the zero and nulls after it fill the struct's reserved fields. Renaming
  // the schema would leave items stored under the old name unmatched.
  static const SecretSchema schema = {"com.PellhamOvalith.Refloom.InternetPassword",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

struct HashTableDeleter {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

// Frees the error on every way out of a function. It starts as null because GLib expects an unset
// error to be passed in.
struct ErrorHolder {
  GError* error = nullptr;
  ~ErrorHolder() {
    if (error) g_error_free(error);
  }
};

const char* protocolText(InternetPasswordItem::Protocol p) {
  switch (p) {
    case InternetPasswordItem::Protocol::Http:
      return "http";
  }
  return "http";
}

// Both texts must be UTF-8 without null bytes; an empty text passes. attributesOf copies through
// c_str(), so a name with a null byte inside would be cut there and could match a different item.
bool validItem(const InternetPasswordItem& item) {
  return g_utf8_validate(item.server.data(), static_cast<gssize>(item.server.size()), nullptr) &&
         g_utf8_validate(item.account.data(), static_cast<gssize>(item.account.size()), nullptr) &&
         item.server.find('\0') == std::string::npos &&
         item.account.find('\0') == std::string::npos;
}

// The table frees its keys and values with g_free, so each one is a g_strdup copy, literals
// included. libsecret takes attribute values as text even where the schema says integer: port 80
// goes in as "80".
Attributes attributesOf(const InternetPasswordItem& item) {
  Attributes t(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(t.get(), g_strdup("server"), g_strdup(item.server.c_str()));
  g_hash_table_insert(t.get(), g_strdup("account"), g_strdup(item.account.c_str()));
  g_hash_table_insert(t.get(), g_strdup("protocol"), g_strdup(protocolText(item.protocol)));
  g_hash_table_insert(t.get(), g_strdup("port"), g_strdup(std::to_string(item.port).c_str()));
  return t;
}

// Error codes have meaning only within their domain, so the domain is compared before the code. An
// error that no case recognizes becomes kNotAvailable.
Keychain::Status statusOf(const GError* error) {
  if (!error) return Keychain::kSuccess;
  if (error->domain == SECRET_ERROR) {
    switch (error->code) {
      case SECRET_ERROR_IS_LOCKED:
        return Keychain::kInteractionNotAllowed;
      case SECRET_ERROR_NO_SUCH_OBJECT:
        return Keychain::kItemNotFound;
      case SECRET_ERROR_ALREADY_EXISTS:
        return Keychain::kDuplicateItem;
      default:
        return Keychain::kNotAvailable;
    }
  }
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return Keychain::kUserCanceled;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED) ||
      g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED))
    return Keychain::kAuthFailed;
  return Keychain::kNotAvailable;
}

// Looks the item up; the password is handed out only when asked for.
Keychain::Status lookup(const InternetPasswordItem& item, void* to,
                        SecretServiceCalls::PutSecret put) {
  auto attributes = attributesOf(item);
  ErrorHolder e;
  // The binary call returns a value with its length, so a password may hold null bytes.
  SecretValue* value = secret_password_lookupv_binary_sync(internetPasswordSchema(),
                                                           attributes.get(), nullptr, &e.error);
  if (e.error) return statusOf(e.error);
  // No value and no error means that nothing matched, so the error has to be tested first.
  if (!value) return Keychain::kItemNotFound;
  if (to) {
    gsize length = 0;
    const gchar* bytes = secret_value_get(value, &length);
    // The bytes belong to value, so put must take what it needs before the unref below. A missing
    // buffer is passed on as an empty text of length 0.
    put(to, bytes ? bytes : "", bytes ? length : 0);
  }
  secret_value_unref(value);
  return Keychain::kSuccess;
}

Keychain::Status store(const InternetPasswordItem& item, const char* bytes, std::size_t size) {
  auto attributes = attributesOf(item);
  std::string label = "Refloom: " + item.account + " at " + item.server;
  SecretValue* value =
      secret_value_new(bytes, static_cast<gssize>(size), "application/octet-stream");
  ErrorHolder e;
  // libsecret replaces an item that has the same attributes in the collection instead of refusing
  // it, so a caller that wants duplicates refused must look the item up first.
  gboolean ok = secret_password_storev_binary_sync(internetPasswordSchema(), attributes.get(),
                                                   SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                   nullptr, &e.error);
  // Released before the error is looked at, so both outcomes give it up.
  secret_value_unref(value);
  if (e.error) return statusOf(e.error);
  return ok ? Keychain::kSuccess : Keychain::kNotAvailable;
}

Keychain::Status clear(const InternetPasswordItem& item) {
  auto attributes = attributesOf(item);
  ErrorHolder e;
  gboolean removed =
      secret_password_clearv_sync(internetPasswordSchema(), attributes.get(), nullptr, &e.error);
  if (e.error) return statusOf(e.error);
  // False without an error means that there was no matching item to remove.
  return removed ? Keychain::kSuccess : Keychain::kItemNotFound;
}

}  // namespace

}  // namespace pf

// The module's one entry (the only name it exports), checked against the loader's type.
extern "C" __attribute__((visibility("default"))) const pf::SecretServiceCalls*
pf_SecretServiceCalls() {
  static const pf::SecretServiceCalls calls{pf::validItem, pf::lookup, pf::store, pf::clear};
  return &calls;
}
// A symbol found by name carries no type, so a change of signature has to stop the build here.
static_assert(std::is_same_v<decltype(&pf_SecretServiceCalls), pf::SecretServiceEntry>);
