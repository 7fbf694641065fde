// libsecret (glib) comes before any Qt header: Qt's "signals" macro breaks glib's headers.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>

#include "platform/SecretServiceKeyStore.h"

#include <memory>

namespace kestrune {

namespace {

// These deleters let unique_ptr own glib and libsecret objects, so an early return in the store's
// methods releases what was taken up to then. unique_ptr skips the deleter for a null pointer,
// which these release functions would not accept.
struct GErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Taking a gpointer lets one deleter serve the different GObject types without a cast.
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct HashUnref {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using HashPtr = std::unique_ptr<GHashTable, HashUnref>;

struct ValueUnref {
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// The order of the tests matters: a cancelled call also has the domain G_IO_ERROR, so it must be
// picked out before the domain alone decides. G_IO_ERROR_CANCELLED thus gives denied, while
// another G_IO_ERROR code gives unavailable. A null error, from a call that gave neither a result
// nor a reason, counts as failed.
KeyStoreError errorKind(const GError* error) {
    if (!error) return KeyStoreError::failed;
    const bool cancelled = error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED;
    const bool locked = error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED;
    if (cancelled || locked) return KeyStoreError::denied;
    // No bus, no service on it, or the service went away.
    if (error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR) return KeyStoreError::unavailable;
    return KeyStoreError::failed;
}

// T cannot be deduced from the argument, so the caller names the value type of its own Result.
template <typename T>
Result<T, KeyStoreError> failure(const GError* error) {
    return Result<T, KeyStoreError>::failure(errorKind(error));
}

// The session's Secret Service, or nothing (with the error) when there is none.
ObjectPtr<SecretService> connect(ErrorPtr& error) {
    // The C call reports through a GError**, so the error lands in a plain pointer first and then
    // passes to its owner; on success this resets the owner to null.
    GError* raw = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw);
    error.reset(raw);
    return ObjectPtr<SecretService>(service);
}

// The table owns its strings: the UTF-8 arrays are temporaries that end with the statement, so
// they are duplicated with g_strdup, and g_free is registered as the matching release.
HashPtr toHashTable(const KeyStoreAttributes& attributes) {
    HashPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        g_hash_table_insert(table.get(), g_strdup(it.key().toUtf8().constData()),
                            g_strdup(it.value().toUtf8().constData()));
    return table;
}

// Copies the strings, so the result outlives the table. The iterator hands out pointers the table
// still owns; they must not be freed here.
KeyStoreAttributes fromHashTable(GHashTable* table) {
    KeyStoreAttributes attributes;
    if (!table) return attributes;
    GHashTableIter iter;
    gpointer key = nullptr;
    gpointer value = nullptr;
    g_hash_table_iter_init(&iter, table);
    while (g_hash_table_iter_next(&iter, &key, &value))
        attributes.insert(QString::fromUtf8(static_cast<const char*>(key)),
                          QString::fromUtf8(static_cast<const char*>(value)));
    return attributes;
}

}  // namespace

Result<std::vector<KeyStoreItem>, KeyStoreError> SecretServiceKeyStore::find(const KeyStoreAttributes& match) {
    using R = Result<std::vector<KeyStoreItem>, KeyStoreError>;
    ErrorPtr error;
    auto service = connect(error);
    if (!service) return R::failure(KeyStoreError::unavailable);

    const HashPtr attributes = toHashTable(match);
    GError* raw = nullptr;
    // Without ALL the search stops at one match, and without LOAD_SECRETS the items come back with
    // no secret to read. UNLOCK may prompt the user, so this call can block for as long as the
    // prompt is open.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
    GList* list = secret_service_search_sync(service.get(), nullptr, attributes.get(), flags, nullptr, &raw);
    error.reset(raw);
    if (error) return failure<std::vector<KeyStoreItem>>(error.get());

    std::vector<KeyStoreItem> items;
    // The list owns the items until it is freed after the loop, so skipping one with continue
    // leaks nothing. No match leaves the list null and gives an empty vector, which is a success.
    for (GList* node = list; node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        KeyStoreItem found;
        found.id = QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item)));
        const HashPtr itemAttributes(secret_item_get_attributes(item));
        found.attributes = fromHashTable(itemAttributes.get());
        // A locked item (the user refused to unlock) has no secret loaded; it is not offered.
        const ValuePtr value(secret_item_get_secret(item));
        if (!value) continue;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        // The bytes belong to the value, which is released at the end of this pass, so they are
        // copied. The explicit length keeps zero bytes inside a secret.
        found.secret = QByteArray(bytes, static_cast<qsizetype>(length));
        items.push_back(std::move(found));
    }
    g_list_free_full(list, g_object_unref);
    return items;
}

Result<QString, KeyStoreError> SecretServiceKeyStore::store(const KeyStoreAttributes& attributes, const QString& label,
                                                            const QByteArray& secret) {
    ErrorPtr error;
    auto service = connect(error);
    if (!service) return Result<QString, KeyStoreError>::failure(KeyStoreError::unavailable);

    GError* raw = nullptr;
    ObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &raw));
    error.reset(raw);
    if (error) return failure<QString>(error.get());
    // No default collection is reported as null without an error, so it needs a test of its own.
    if (!collection) return Result<QString, KeyStoreError>::failure(KeyStoreError::unavailable);

    if (secret_collection_get_locked(collection.get())) {
        GList* objects = g_list_append(nullptr, collection.get());
        // raw is null again here, since an error would have returned above; glib wants a null
        // pointer to write a new error into.
        secret_service_unlock_sync(service.get(), objects, nullptr, nullptr, &raw);
        // Frees the list cell alone; the collection stays owned by its ObjectPtr.
        g_list_free(objects);
        error.reset(raw);
        if (error) return failure<QString>(error.get());
        // A dismissed prompt need not set an error, so the lock itself is asked again.
        if (secret_collection_get_locked(collection.get()))
            return Result<QString, KeyStoreError>::failure(KeyStoreError::denied);
    }

    const HashPtr table = toHashTable(attributes);
    const ValuePtr value(secret_value_new(secret.constData(), secret.size(), "text/plain"));
    // REPLACE makes a second store with the same attributes overwrite the item instead of adding a
    // duplicate.
    ObjectPtr<SecretItem> item(secret_item_create_sync(collection.get(), nullptr, table.get(),
                                                       label.toUtf8().constData(), value.get(),
                                                       SECRET_ITEM_CREATE_REPLACE, nullptr, &raw));
    error.reset(raw);
    // A missing item without an error passes null on, which errorKind maps to failed.
    if (error || !item) return failure<QString>(error.get());
    return QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(item.get())));
}

// itemId is the D-Bus object path that find and store hand out as the item's id.
Status<KeyStoreError> SecretServiceKeyStore::remove(const QString& itemId) {
    ErrorPtr error;
    auto service = connect(error);
    if (!service) return Status<KeyStoreError>::failure(KeyStoreError::unavailable);
    GError* raw = nullptr;
    secret_service_delete_item_dbus_path_sync(service.get(), itemId.toUtf8().constData(), nullptr, &raw);
    error.reset(raw);
    if (error) return Status<KeyStoreError>::failure(errorKind(error.get()));
    return Done{};
}

}  // namespace kestrune
