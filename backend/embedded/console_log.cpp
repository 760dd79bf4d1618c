/*
 * Writes the audit entries of the platform console and decides who may act there. A procedure with
 * an optional audit map goes through insertConsoleEntryFrom, which checks the caller, fills blank
 * keys and hands the result to insertConsoleEntry; that one can also be called directly. It does
 * no permission check of its own, so a direct caller has to run requirePlatformAdmin first.
 * Refusals are thrown.
 */
#include "backend/embedded/console_log.h"

#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <QJsonDocument>

namespace kobu {

namespace {

// Null, empty and blank values all become NULL, so a column has one form of "nothing"; "  A1 " is
// kept as "A1".
QVariant textOrNull(const QVariant& value)
{
    const QString text = value.isNull() ? QString() : value.toString().trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

// A caller with no user id, no platform_admins row or a blank role is recorded as super_admin.
QString consoleRole(StoreTransaction& transaction)
{
    const QString userId = transaction.caller().actor.userId;
    if (userId.isEmpty())
        return QStringLiteral("super_admin");
    StoreStatement row = transaction.sql(QStringLiteral("SELECT role FROM platform_admins WHERE user_id = ?"), {userId});
    const QString role = row.next() ? row.value(0).toString().trimmed().toLower() : QString();
    return role.isEmpty() ? QStringLiteral("super_admin") : role;
}

} // namespace

void requirePlatformAdmin(StoreTransaction& transaction)
{
    const StoreCaller& caller = transaction.caller();
    if (!caller.platformAdmin && !caller.isService())
        throw refusal(QStringLiteral("Only a platform administrator can do this."));
}

void insertConsoleEntry(StoreTransaction& transaction, const QString& restaurantId, Row entry)
{
    const StoreCaller& caller = transaction.caller();
    const QString action = entry.value(QStringLiteral("action")).toString().trimmed();
    if (restaurantId.trimmed().isEmpty() || action.isEmpty())
        throw refusal(QStringLiteral("A console entry needs a restaurant and an action."));
    const QString entityType = entry.value(QStringLiteral("entity_type")).toString().trimmed();
    // Three forms pass: null, a map, and text that parses to a JSON object. Text such as "[1]" is
    // valid JSON but no object, so it is refused.
    QVariant details = entry.value(QStringLiteral("details"));
    // JSON text of an object is stored as written, so the fields keep the
    // order the console wrote them in; a map would have them sorted.
    if (details.typeId() == QMetaType::QString && QJsonDocument::fromJson(details.toString().toUtf8()).isObject())
        details = QVariant::fromValue(JsonObjectText{details.toString()});
    else if (!details.isNull() && details.typeId() != QMetaType::QVariantMap)
        throw refusal(QStringLiteral("A console entry's details must be a map."));
    insertRow(transaction, QStringLiteral("platform_audit_logs"),
              {{QStringLiteral("restaurant_id"), restaurantId.trimmed()},
               {QStringLiteral("actor_user_id"), textOrNull(caller.actor.userId)},
               {QStringLiteral("actor_email"), textOrNull(caller.email)},
               {QStringLiteral("actor_role"), consoleRole(transaction)},
               {QStringLiteral("action"), action},
               {QStringLiteral("entity_type"), entityType.isEmpty() ? QStringLiteral("restaurant") : entityType},
               {QStringLiteral("entity_id"), textOrNull(entry.value(QStringLiteral("entity_id")))},
               {QStringLiteral("entity_label"), textOrNull(entry.value(QStringLiteral("entity_label")))},
               {QStringLiteral("summary"), entry.value(QStringLiteral("summary")).toString().trimmed()},
               {QStringLiteral("details"), details},
               {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("client_source"), QStringLiteral("super_admin_app")}}}});
}

void insertConsoleEntryFrom(StoreTransaction& transaction, const QString& restaurantId, const QVariant& audit,
                            const Row& defaults)
{
    if (audit.isNull())
        return;
    if (audit.typeId() != QMetaType::QVariantMap)
        throw refusal(QStringLiteral("p_audit must be a map."));
    requirePlatformAdmin(transaction);
    Row entry = audit.toMap();
    // Blank is judged by toString, which is empty for a map too, so a default for details would
    // replace a filled details map.
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        if (entry.value(it.key()).toString().trimmed().isEmpty())
            entry.insert(it.key(), it.value());
    }
    insertConsoleEntry(transaction, restaurantId, entry);
}

} // namespace kobu
