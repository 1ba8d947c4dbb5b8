// libsecret's GLib headers name struct members "signals"; they come before any Qt header.
#include <libsecret/secret.h>

#include "tkeyring.h"

#include <QtCore/QByteArray>

namespace {

// Built once on first call and kept for the process. Items are matched by this schema name and the
// three string attributes, so changing either leaves items stored earlier unfound.
const SecretSchema *Schema()
{
    static const SecretSchema schema = [] {
        // Value-initialised, so the attribute entries after the third stay zero and end the list.
        SecretSchema s{};
        s.name = "org.orvanta.Tarnel.Password";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"profile", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"owner", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"field", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

// The lookup attributes of one item; the table points into the byte arrays it keeps.
class TAttributes {
public:
    // The UTF-8 copies are members, so the table's value pointers stay valid for the object's
    // life; the keys are string literals.
    TAttributes(const QString &profile, const QString &owner, const QString &field)
        : m_values{profile.toUtf8(), owner.toUtf8(), field.toUtf8()},
          m_table(g_hash_table_new(g_str_hash, g_str_equal))
    {
        g_hash_table_insert(m_table, gpointer("profile"), m_values[0].data());
        g_hash_table_insert(m_table, gpointer("owner"), m_values[1].data());
        g_hash_table_insert(m_table, gpointer("field"), m_values[2].data());
    }
    // The table was made without destroy functions, so this frees only the table, never the keys
    // or values.
    ~TAttributes() { g_hash_table_unref(m_table); }
    TAttributes(const TAttributes &) = delete;
    TAttributes &operator=(const TAttributes &) = delete;
    GHashTable *Table() const { return m_table; }

private:
    QByteArray m_values[3];
    GHashTable *m_table;
};

QString ItemKey(const QString &owner, const QString &field)
{
    // One key per item for m_known and m_unread: owner "options", field "password" gives
    // "options\npassword".
    return owner + u'\n' + field;
}

SecretService *Service(void *service)
{
    return static_cast<SecretService *>(service);
}

}  // namespace

TKeyring::TKeyring(const QString &profile) : m_profile(profile)
{
}

TKeyring::~TKeyring()
{
    // Drops the reference that secret_service_open_sync returned in Available.
    if (m_service)
        g_object_unref(Service(m_service));
}

bool TKeyring::Available()
{
    // Asked only once: a failure is kept as 0 too, so an absent service is not probed again in
    // this run.
    if (m_available < 0) {
        GError *error = nullptr;
        // A service of our own, not the process-wide one: its session is opened here, which
        // fails at once when nothing answers on the bus.
        m_service = secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr,
                                             &error);
        m_available = m_service ? 1 : 0;
        // GLib ends a process whose shared session bus connection closes; a keyring that
        // goes away must not take the program with it.
        if (m_service)
            g_dbus_connection_set_exit_on_close(g_dbus_proxy_get_connection(G_DBUS_PROXY(m_service)), FALSE);
        if (error)
            g_error_free(error);
    }
    return m_available == 1;
}

TKeyringResult TKeyring::Fail(TKeyringResult result)
{
    if (result == TKeyringResult::Refused)
        m_refused = true;
    return result;
}

namespace {

// A locked keyring that stayed locked, or a service that said no, is a refusal; anything
// else (the bus or the service went away) counts as no service.
TKeyringResult Classify(GError *error)
{
    const bool refused = (error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED)
                         || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)
                         || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                         || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED);
    // The error is freed here; callers pass it in and must not touch it afterwards.
    g_error_free(error);
    return refused ? TKeyringResult::Refused : TKeyringResult::Unavailable;
}

}  // namespace

TKeyringResult TKeyring::Read(const QString &owner, const QString &field, QString &password)
{
    // Cleared first, so every failing path leaves an empty password; Unread tells an unknown
    // password from an empty one.
    password.clear();
    const QString key = ItemKey(owner, field);
    // After a refusal, reads skip the service altogether and mark the item unread.
    if (!Available() || m_refused) {
        m_unread.insert(key);
        return m_refused ? TKeyringResult::Refused : TKeyringResult::Unavailable;
    }
    const TAttributes attributes(m_profile, owner, field);
    GError *error = nullptr;
    // Unlocking prompts on the desktop; a dismissed prompt leaves the item locked.
    GList *items = secret_service_search_sync(Service(m_service), Schema(), attributes.Table(),
                                              SecretSearchFlags(SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                                              nullptr, &error);
    TKeyringResult result = TKeyringResult::NotFound;
    if (error) {
        result = Fail(Classify(error));
    } else if (items) {
        // When several items match, only the first in the list is read.
        auto *item = static_cast<SecretItem *>(items->data);
        // A locked item or one with no secret counts as a refusal, as a dismissed unlock prompt
        // does.
        SecretValue *value = secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item);
        if (!value) {
            result = Fail(TKeyringResult::Refused);
        } else {
            gsize length = 0;
            const gchar *text = secret_value_get(value, &length);
            password = QString::fromUtf8(text, qsizetype(length));
            gchar *label = secret_item_get_label(item);
            // Remembered so that a later Store of the same label and password writes nothing.
            m_known.insert(key, {QString::fromUtf8(label), password});
            g_free(label);
            secret_value_unref(value);
            result = TKeyringResult::Ok;
        }
    }
    // Frees the list and drops each item's reference.
    g_list_free_full(items, g_object_unref);
    // NotFound clears the mark: the service answered and holds nothing, so an empty password is
    // the truth.
    if (result == TKeyringResult::Ok || result == TKeyringResult::NotFound)
        m_unread.remove(key);
    else
        m_unread.insert(key);
    return result;
}

TKeyringResult TKeyring::Store(const QString &owner, const QString &field, const QString &label,
                               const QString &password)
{
    const QString key = ItemKey(owner, field);
    const auto known = m_known.constFind(key);
    // Checked before Available, so storing an unchanged item needs no service at all.
    if (known != m_known.cend() && known->Label == label && known->Password == password)
        return TKeyringResult::Ok;
    if (!Available())
        return TKeyringResult::Unavailable;
    if (m_refused)
        return TKeyringResult::Refused;
    const TAttributes attributes(m_profile, owner, field);
    const QByteArray secret = password.toUtf8();
    // The size is passed, so the bytes need no terminator.
    SecretValue *value = secret_value_new(secret.constData(), secret.size(), "text/plain");
    GError *error = nullptr;
    const gboolean stored = secret_service_store_sync(Service(m_service), Schema(), attributes.Table(),
                                                      SECRET_COLLECTION_DEFAULT, label.toUtf8().constData(), value,
                                                      nullptr, &error);
    secret_value_unref(value);
    if (!stored)
        return error ? Fail(Classify(error)) : Fail(TKeyringResult::Refused);
    m_known.insert(key, {label, password});
    // The item now holds a known password, so it is no longer unread.
    m_unread.remove(key);
    return TKeyringResult::Ok;
}

TKeyringResult TKeyring::Remove(const QString &owner, const QString &field)
{
    const QString key = ItemKey(owner, field);
    if (!Available())
        return TKeyringResult::Unavailable;
    if (m_refused)
        return TKeyringResult::Refused;
    const TAttributes attributes(m_profile, owner, field);
    GError *error = nullptr;
    const gboolean removed = secret_service_clear_sync(Service(m_service), Schema(), attributes.Table(), nullptr,
                                                       &error);
    // The error is checked first; false without one means nothing matched.
    if (error)
        return Fail(Classify(error));
    m_known.remove(key);
    m_unread.remove(key);
    // The cached copies go even when nothing matched, so a later Store always writes.
    return removed ? TKeyringResult::Ok : TKeyringResult::NotFound;
}

bool TKeyring::Unread(const QString &owner, const QString &field) const
{
    return m_unread.contains(ItemKey(owner, field));
}

bool TKeyring::MayMoveFromFile()
{
    // Without a handler the answer stays -1, so the question can still be asked once one is set;
    // until then nothing moves.
    if (m_moveAnswer < 0 && OnMoveQuestion)
        m_moveAnswer = OnMoveQuestion() ? 1 : 0;
    return m_moveAnswer == 1;
}

QString TKeyring::SiteLabel(const QString &siteName, const QString &user, const QString &host, bool proxy)
{
    // An empty site name falls back to the host: user "u", host "srv", not proxy gives "Tarnel:
    // srv (u@srv) 密码".
    return QStringLiteral("Tarnel: %1 (%2@%3) %4")
        .arg(siteName.isEmpty() ? host : siteName, user, host,
             proxy ? QStringLiteral("代理密码") : QStringLiteral("密码"));
}
