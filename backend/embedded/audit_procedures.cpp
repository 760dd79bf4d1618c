#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/procedure_support.h"
#include "backend/embedded/store.h"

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
    insertAuditEntry(transaction, restaurantId,
                     {{QStringLiteral("action"), action},
                      {QStringLiteral("entity_type"), entityType.isEmpty() ? QStringLiteral("general") : entityType},
                      {QStringLiteral("entity_id"), textOrNull(params.value(QStringLiteral("p_entity_id")))},
                      {QStringLiteral("entity_label"), textOrNull(params.value(QStringLiteral("p_entity_label")))},
                      {QStringLiteral("summary"), params.value(QStringLiteral("p_summary")).toString().trimmed()},
                      {QStringLiteral("old_data"), mapOrNull(params.value(QStringLiteral("p_old_data")))},
                      {QStringLiteral("new_data"), mapOrNull(params.value(QStringLiteral("p_new_data")))},
                      {QStringLiteral("metadata"), mapOrNull(params.value(QStringLiteral("p_metadata")))}});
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
