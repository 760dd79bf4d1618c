#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kobu {

namespace {

QVariant textOrNull(const QVariant& value)
{
    const QString text = value.toString().trimmed();
    return text.isEmpty() ? QVariant() : QVariant(text);
}

QVariant mapOrNull(const QVariant& value)
{
    return value.typeId() == QMetaType::QVariantMap ? value : QVariant();
}

// The entries the till writes after a working order's own action.
const QStringList& workingOrderActions()
{
    static const QStringList actions{QStringLiteral("pos.order.created"),        QStringLiteral("order.status.accepted"),
                                     QStringLiteral("order.status.updated"),     QStringLiteral("order.completed"),
                                     QStringLiteral("order.cancelled"),          QStringLiteral("order.payment_method_set"),
                                     QStringLiteral("order.payment_completed"), QStringLiteral("order.owner_tabbed")};
    return actions;
}

// What the till writes in such an entry (the order's number, status,
// amounts, an owner's name, who wrote it) takes well under this.
constexpr qsizetype workingEntryBytes = 4000;
// An order's life brings about a dozen of them.
constexpr qint64 workingEntriesPerOrder = 16;

qsizetype entryBytes(const Row& entry)
{
    qsizetype bytes = 0;
    for (auto it = entry.cbegin(); it != entry.cend(); ++it) {
        const QVariant& value = it.value();
        bytes += value.typeId() == QMetaType::QVariantMap
            ? QJsonDocument(QJsonObject::fromVariantMap(value.toMap())).toJson(QJsonDocument::Compact).size()
            : value.toString().toUtf8().size();
    }
    return bytes;
}

// Below the disk reserve an entry is saved with the working orders only as
// one of a working order's actions, naming an order of the restaurant that
// has not had its share of them, and small: its label alone makes no room
// for whatever a client writes.
bool keptWithOrders(StoreTransaction& transaction, const QString& restaurantId, const Row& entry)
{
    const QString orderId = entry.value(QStringLiteral("entity_id")).toString();
    if (orderId.isEmpty() || entryBytes(entry) > workingEntryBytes)
        return false;
    const QStringList& actions = workingOrderActions();
    QVariantList binds{orderId, restaurantId, restaurantId, orderId};
    for (const QString& action : actions)
        binds << action;
    const QString marks = QStringList(actions.size(), QStringLiteral("?")).join(QStringLiteral(", "));
    StoreStatement counted = transaction.sql(QStringLiteral("SELECT (SELECT COUNT(*) FROM orders WHERE id = ? AND restaurant_id = ?), "
                                                            "(SELECT COUNT(*) FROM audit_logs WHERE restaurant_id = ? AND entity_id = ? "
                                                            "AND action IN (%1))")
                                                 .arg(marks),
                                             binds);
    // The entry just written counts too.
    return counted.next() && counted.value(0).toLongLong() == 1 && counted.value(1).toLongLong() <= workingEntriesPerOrder;
}

QVariant writeAuditLog(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_write_audit_log"), params, {QStringLiteral("p_restaurant_id"), QStringLiteral("p_action")},
                    {QStringLiteral("p_entity_type"), QStringLiteral("p_entity_id"), QStringLiteral("p_entity_label"),
                     QStringLiteral("p_summary"), QStringLiteral("p_old_data"), QStringLiteral("p_new_data"),
                     QStringLiteral("p_metadata")});
    const StoreCaller& caller = transaction.caller();
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    const QString action = params.value(QStringLiteral("p_action")).toString().trimmed();
    if (!callerHolds(caller, restaurantId, role::member | role::platformAdmin))
        throw refusal(QStringLiteral("Only members of this restaurant can write its audit trail."));
    if (action.isEmpty())
        throw refusal(QStringLiteral("An audit entry needs an action."));
    const QString entityType = params.value(QStringLiteral("p_entity_type")).toString().trimmed();
    const Row entry{{QStringLiteral("action"), action},
                    {QStringLiteral("entity_type"), entityType.isEmpty() ? QStringLiteral("general") : entityType},
                    {QStringLiteral("entity_id"), textOrNull(params.value(QStringLiteral("p_entity_id")))},
                    {QStringLiteral("entity_label"), textOrNull(params.value(QStringLiteral("p_entity_label")))},
                    {QStringLiteral("summary"), params.value(QStringLiteral("p_summary")).toString().trimmed()},
                    {QStringLiteral("old_data"), mapOrNull(params.value(QStringLiteral("p_old_data")))},
                    {QStringLiteral("new_data"), mapOrNull(params.value(QStringLiteral("p_new_data")))},
                    {QStringLiteral("metadata"), mapOrNull(params.value(QStringLiteral("p_metadata")))}};
    insertAuditEntry(transaction, restaurantId, entry);
    if (workingOrderActions().contains(action))
        transaction.markEssentialIf([restaurantId, entry](StoreTransaction& written) { return keptWithOrders(written, restaurantId, entry); });
    return {};
}

// What database upgrades set aside (or kept with a safe value) that no
// admin of the restaurant was told yet, with the rows of no restaurant,
// counted per table; from now on they count as told. Others hear of none.
QVariant takeSetAsideNotice(StoreTransaction& transaction, const QVariantMap& params)
{
    checkParameters(QStringLiteral("kobu_take_set_aside_notice"), params, {QStringLiteral("p_restaurant_id")});
    const QString restaurantId = params.value(QStringLiteral("p_restaurant_id")).toString().trimmed();
    QVariantMap setAside;
    QVariantMap kept;
    if (!restaurantId.isEmpty() && callerHolds(transaction.caller(), restaurantId, role::admin)) {
        StoreStatement told = transaction.sql(QStringLiteral("UPDATE migration_rejects SET reported_at = ? WHERE reported_at IS NULL "
                                                             "AND (restaurant_id = ? OR restaurant_id IS NULL) RETURNING table_name, kept"),
                                              {transaction.now(), restaurantId});
        while (told.next()) {
            QVariantMap& counts = told.value(1).toLongLong() != 0 ? kept : setAside;
            const QString table = told.value(0).toString();
            counts.insert(table, counts.value(table).toLongLong() + 1);
        }
    }
    return QVariantMap{{QStringLiteral("set_aside"), setAside}, {QStringLiteral("kept"), kept}};
}

} // namespace

void registerAuditProcedures(EmbeddedBackend& backend)
{
    backend.registerProcedure(QStringLiteral("kobu_write_audit_log"), writeAuditLog);
    backend.registerProcedure(QStringLiteral("kobu_take_set_aside_notice"), takeSetAsideNotice);
}

} // namespace kobu
