#include "app/features/settings/audit_log_summary.h"

#include "app/features/settings/audit_text.h"
#include "app/shared/models/user_access.h"
#include "app/shared/utils/row_values.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace kobu {

namespace {

QString key(const char* name)
{
    return QLatin1String(name);
}

QString lowerText(const QVariant& value)
{
    return stringValue(value).toLower();
}

// A stored value as search text; nested maps and lists as compact JSON.
QString searchValueText(const QVariant& value)
{
    if (isNullValue(value))
        return QStringLiteral("null");
    if (isMapValue(value) || value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return textForm(value);
}

QString mapValuesText(const QVariantMap& map)
{
    QStringList values;
    for (auto it = map.begin(); it != map.end(); ++it)
        values << searchValueText(it.value());
    return values.join(QLatin1Char(' ')).trimmed();
}

// The fields a row's writer sets itself, lower-cased and joined.
QString programFieldsText(const Row& row, const QVariantMap& metadata, bool withTypedText)
{
    const QVariantMap fresh = auditMap(row.value(key("new_data")));
    const QVariantMap details = auditMap(row.value(key("details")));
    QStringList parts {lowerText(row.value(key("action")))};
    if (withTypedText)
        parts << lowerText(row.value(key("summary")));
    parts << lowerText(row.value(key("entity_type")));
    if (withTypedText)
        parts << lowerText(row.value(key("entity_label")));
    parts << lowerText(metadata.value(key("source"))) << lowerText(metadata.value(key("operation")))
          << lowerText(fresh.value(key("source_type"))) << lowerText(fresh.value(key("movement_type")))
          << lowerText(details.value(key("source_type"))) << lowerText(details.value(key("movement_type")));
    return parts.join(QLatin1Char(' '));
}

// The row with its JSON-object texts decoded once: every sentence family,
// the search text and the filters read these columns again. Text that is
// no JSON object stays as it was, as a reader may show it.
Row withDecodedJson(const Row& stored)
{
    Row row = stored;
    for (const char* column : {"new_data", "old_data", "metadata", "details"}) {
        const auto found = row.find(key(column));
        if (found == row.end())
            continue;
        const int type = found->typeId();
        if (type != QMetaType::QString && type != QMetaType::QByteArray)
            continue;
        const QVariantMap decoded = auditMap(*found);
        if (!decoded.isEmpty())
            *found = decoded;
    }
    return row;
}

} // namespace

AuditLogSummary AuditLogSummary::fromRow(const Row& stored)
{
    const Row row = withDecodedJson(stored);
    AuditLogSummary summary;
    summary.action = stringValue(row.value(key("action")), QStringLiteral("Action"));
    summary.actorLabel = auditActorText(row);
    summary.entityType = stringValue(row.value(key("entity_type")), QStringLiteral("general"));
    summary.entityLabel = auditCleanText(row.value(key("entity_label")));
    summary.whatText = auditWhatText(row);
    summary.whyText = auditWhyText(row);
    summary.searchText = auditSearchText(row, auditPlainSummary(row), summary.whatText, summary.whyText);
    const QString created = stringValue(row.value(key("created_at")));
    QDateTime time = QDateTime::fromString(created, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(created, Qt::ISODate);
    if (time.isValid())
        summary.createdAt = time.toLocalTime();
    summary.isStockLedger = isStockLedgerAuditRow(row, auditMap(row.value(key("metadata"))));
    return summary;
}

QString auditActorText(const Row& row)
{
    const QVariantMap metadata = auditMap(row.value(key("metadata")));
    const QString role = auditFirstText(
        {row.value(key("actor_role")), metadata.value(key("client_actor_role")), metadata.value(key("actor_role"))});
    const QString label = kobuAuditActorRoleLabel(role);
    return label.isEmpty() ? QStringLiteral("Staff") : label;
}

QString auditSearchText(const Row& row, const QString& plainSummary, const QString& whatText, const QString& whyText)
{
    QStringList parts;
    for (const char* column : {"action", "actor_email", "actor_role", "user_id", "entity_type", "entity_label"})
        parts << stringValue(row.value(key(column)));
    parts << plainSummary << whatText << whyText;
    for (const char* column : {"new_data", "old_data", "metadata", "details"})
        parts << mapValuesText(auditMap(row.value(key(column))));
    return parts.join(QLatin1Char(' ')).toLower();
}

bool isUserVisibleAuditRow(const Row& row)
{
    const QString action = lowerText(row.value(key("action")));
    if (action == QLatin1String("order.opened") || action == QLatin1String("merged_order.opened") ||
        action == QLatin1String("merged_orders.opened") || action == QLatin1String("merged_order.bill_pdf_generated"))
        return false;
    if (action == QLatin1String("velor.recipe.updated"))
        return true;
    // Summaries and labels carry names and reasons people type; a reason
    // mentioning Velor must not hide the action it explains.
    const QString joined = programFieldsText(row, auditMap(row.value(key("metadata"))), false);
    if (joined.contains(QLatin1String("serve_deduction")))
        return false;
    if (joined.contains(QLatin1String("velor")) && !action.contains(QLatin1String("recipe")))
        return false;
    for (const char* marker : {"auto deduction", "auto-deduction", "system generated"}) {
        if (joined.contains(QLatin1String(marker)))
            return false;
    }
    return true;
}

bool isStockLedgerAuditRow(const Row& row, const QVariantMap& metadata)
{
    const QString joined = programFieldsText(row, metadata, true);
    for (const char* word : {"stock", "inventory", "velor", "serve_deduction"}) {
        if (joined.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

QString formatAuditTime(const std::optional<QDateTime>& time)
{
    if (!time)
        return QStringLiteral("-");
    return time->toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
}

} // namespace kobu
