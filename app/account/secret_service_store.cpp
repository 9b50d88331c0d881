#include "account/secret_service_store.hpp"

#include <cstdlib>
#include <string>

#include <libsecret/secret.h>
#include <unistd.h>

namespace {

// Attribute names written into every item; the values are the item's names.
constexpr const char* serviceAttribute = "service";
constexpr const char* accountAttribute = "account";

SecretSchema made(SecretSchemaFlags flags) {
  SecretSchema schema{};
  schema.name = "io.quillfern.bramblecot.Secret";
  schema.flags = flags;
  schema.attributes[0] = {serviceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {accountAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

const SecretSchema* schema() {
  static const SecretSchema schema = made(SECRET_SCHEMA_NONE);
  return &schema;
}

// A keyring not unlocked since its keeper started shows every item under a
// generic schema name with hashed attributes. Listings match on the service
// alone, so such items are found, and refused, instead of silently missing.
const SecretSchema* listingSchema() {
  static const SecretSchema schema = made(SECRET_SCHEMA_DONT_MATCH_NAME);
  return &schema;
}

void offMainThread() {
  // On Linux the main thread's id is the process id.
  if (gettid() != getpid()) return;
  static constexpr char line[] = "bramblecot: a keyring call was made on the main thread\n";
  (void)!write(STDERR_FILENO, line, sizeof line - 1);
  std::abort();
}

struct Error {
  GError* error = nullptr;
  ~Error() {
    if (error) g_error_free(error);
  }
  GError** out() { return &error; }
};

KeychainStatus statusOf(const GError* error) {
  if (g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED)) return keychain::unlockDismissed;
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return keychain::unlockDismissed;
  if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
      g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
    return keychain::noService;
  return keychain::failed;
}

// Attribute tables borrow the strings they are built from.
struct Attributes {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  explicit Attributes(const std::string& service) { with(serviceAttribute, service); }
  explicit Attributes(const KeychainItem& item) : Attributes(item.service) { with(accountAttribute, item.account); }
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  ~Attributes() { g_hash_table_unref(table); }

 private:
  void with(const char* name, const std::string& value) {
    g_hash_table_insert(table, const_cast<char*>(name), const_cast<char*>(value.c_str()));
  }
};

}  // namespace

struct SecretServiceStore::Session {
  GCancellable* cancellable = g_cancellable_new();
  SecretService* service = nullptr;
  // The unique bus name of the keeper the connection met; empty when none
  // owned the service's name then.
  std::string keeper;

  ~Session() {
    drop();
    g_object_unref(cancellable);
  }

  void drop() {
    if (service) g_object_unref(service);
    service = nullptr;
    keeper.clear();
  }

  // The connection, opened now if need be; none (and why in `status`) when
  // no service answers.
  SecretService* open(KeychainStatus& status) {
    if (service) return service;
    Error error;
    service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, cancellable, error.out());
    if (!service) {
      status = g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ? keychain::unlockDismissed
                                                                              : keychain::noService;
      return nullptr;
    }
    gchar* owner = g_dbus_proxy_get_name_owner(G_DBUS_PROXY(service));
    keeper = owner ? owner : "";
    g_free(owner);
    return service;
  }

  // Whether the service's name is now owned by another keeper than the one
  // the connection met (or by none): the connection goes on addressing the
  // old one, with a session the new one never opened, so every call fails.
  bool keeperChanged() {
    GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service));
    Error error;
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
        g_variant_new("(s)", g_dbus_proxy_get_name(G_DBUS_PROXY(service))), G_VARIANT_TYPE("(s)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancellable, error.out());
    if (!reply) return g_error_matches(error.error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) && !keeper.empty();
    const gchar* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    const bool changed = keeper != owner;
    g_variant_unref(reply);
    return changed;
  }

  // Every call of the store goes through here: `attempt(service, error)`
  // answers its result, with `error` set on a failure. When a call fails
  // because the keeper was restarted since the connection opened, the
  // connection is dropped and the call made once more on a fresh one. Each
  // call's repeat does no harm: a keep replaces its item.
  template <class Result, class Attempt>
  Result call(Result unopened(KeychainStatus), Attempt attempt) {
    offMainThread();
    for (int round = 0;; ++round) {
      KeychainStatus status = keychain::stored;
      SecretService* connection = open(status);
      if (!connection) return unopened(status);
      Error error;
      Result result = attempt(connection, error);
      if (!error.error || round > 0 || g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
          !keeperChanged())
        return result;
      drop();
    }
  }
};

SecretServiceStore::SecretServiceStore() : session_(std::make_unique<Session>()) {}

SecretServiceStore::~SecretServiceStore() = default;

void SecretServiceStore::interrupt() { g_cancellable_cancel(session_->cancellable); }

KeychainStatus SecretServiceStore::keep(const KeychainItem& item, std::span<const std::uint8_t> secret) {
  const Attributes attributes(item);
  const std::string label = "Bramblecot " + item.service + " " + item.account;
  // libsecret copies the bytes into memory of its own that it wipes.
  SecretValue* value = secret_value_new(secret.empty() ? "" : reinterpret_cast<const char*>(secret.data()),
                                        static_cast<gssize>(secret.size()), "application/octet-stream");
  const KeychainStatus status = session_->call<KeychainStatus>(
      [](KeychainStatus why) { return why; },
      [&](SecretService* service, Error& error) {
        // An item with the same attributes is replaced, not doubled.
        const bool kept = secret_service_store_sync(service, schema(), attributes.table, SECRET_COLLECTION_DEFAULT,
                                                    label.c_str(), value, session_->cancellable, error.out());
        return kept ? keychain::stored : statusOf(error.error);
      });
  secret_value_unref(value);
  return status;
}

KeychainStatus SecretServiceStore::remove(const KeychainItem& item) {
  const Attributes attributes(item);
  return session_->call<KeychainStatus>(
      [](KeychainStatus why) { return why; },
      [&](SecretService* service, Error& error) {
        if (secret_service_clear_sync(service, schema(), attributes.table, session_->cancellable, error.out()))
          return keychain::stored;
        return error.error ? statusOf(error.error) : keychain::notFound;
      });
}

SecretStore::Read SecretServiceStore::read(const KeychainItem& item) {
  const Attributes attributes(item);
  return session_->call<Read>(
      [](KeychainStatus why) {
        return Read{why, {}};
      },
      [&](SecretService* service, Error& error) {
        SecretValue* value = secret_service_lookup_sync(service, schema(), attributes.table, session_->cancellable,
                                                        error.out());
        if (!value) return Read{error.error ? statusOf(error.error) : keychain::notFound, {}};
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        Read read{keychain::stored, SecretText(length)};
        if (bytes) read.secret.text().assign(bytes, length);
        // Freed at once; libsecret wipes its own copy.
        secret_value_unref(value);
        return read;
      });
}

SecretStore::Listing SecretServiceStore::list(std::string_view service_) {
  const std::string serviceName(service_);
  const Attributes attributes(serviceName);
  return session_->call<Listing>(
      [](KeychainStatus why) {
        return Listing{why, {}};
      },
      [&](SecretService* service, Error& error) {
        // The unlock may fail (a dismissed prompt, no display); the items then
        // come back from a keyring not unlocked since its keeper started with
        // their attributes hashed, which the loop below refuses.
        GList* found = secret_service_search_sync(
            service, listingSchema(), attributes.table,
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK), session_->cancellable,
            error.out());
        if (error.error) return Listing{statusOf(error.error), {}};
        Listing listing{keychain::stored, {}};
        for (GList* each = found; each; each = each->next) {
          GHashTable* itemAttributes = secret_item_get_attributes(SECRET_ITEM(each->data));
          const auto* account = static_cast<const char*>(g_hash_table_lookup(itemAttributes, accountAttribute));
          if (account) listing.accounts.emplace_back(account);
          g_hash_table_unref(itemAttributes);
          if (!account) {
            listing = {keychain::attributesHidden, {}};
            break;
          }
        }
        g_list_free_full(found, g_object_unref);
        return listing;
      });
}
