/*
 * Turns a stored audit row into the texts the log shows, searches and filters by.
 * AuditLogSummary::fromRow decodes the row's JSON columns once and hands that same row to the
 * actor, sentence, search and stock-ledger steps. The two row tests look for marker words in
 * lower-cased text joined from several columns, so they depend on which columns are joined. Times
 * stay as stored until formatAuditTime makes them local for display.
 */
#include "app/features/settings/audit_log_summary.h"

#include "app/features/settings/audit_text.h"
#include "app/shared/models/user_access.h"
#include "app/shared/utils/row_values.h"

#include <QJsonDocument>
#include <QJsonValue>

namespace kobu {

namespace {

// Pass only literals, directly or from a list of them as the loops below do: auditKey caches by
// address, not by spelling.
const QString& key(const char* name)
{
    return auditKey(name);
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

// The map's values joined by spaces and trimmed, appended to text.
void appendMapValues(QString& text, const QVariantMap& map)
{
    // Trimming stops at this mark, so the separator the caller has just added before the values
    // survives.
    const qsizetype start = text.size();
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it != map.begin())
            text += QLatin1Char(' ');
        text += searchValueText(it.value());
    }
    // The tail is cut before the lead, so the start position stays valid. If the values are all
    // blank, end falls back to start and nothing is appended.
    qsizetype end = text.size();
    while (end > start && text.at(end - 1).isSpace())
        --end;
    text.truncate(end);
    qsizetype lead = start;
    while (lead < end && text.at(lead).isSpace())
        ++lead;
    text.remove(start, lead - start);
}

// The fields a row's writer sets itself, lower-cased and joined.
QString programFieldsText(const Row& row, const QVariantMap& metadata, bool withTypedText)
{
    // With withTypedText off, the summary and entity label are left out and only the remaining
    // columns are searched. The space before each added value keeps the end of one field from
    // forming a marker word with the start of the next.
    const QVariantMap fresh = auditMap(row.value(key("new_data")));
    const QVariantMap details = auditMap(row.value(key("details")));
    QString text;
    text.reserve(160);
    const auto add = [&text](const QVariant& value) {
        text += QLatin1Char(' ');
        text += stringValue(value);
    };
    text += stringValue(row.value(key("action")));
    if (withTypedText)
        add(row.value(key("summary")));
    add(row.value(key("entity_type")));
    if (withTypedText)
        add(row.value(key("entity_label")));
    for (const QVariant& value : {metadata.value(key("source")), metadata.value(key("operation")), fresh.value(key("source_type")),
                                  fresh.value(key("movement_type")), details.value(key("source_type")),
                                  details.value(key("movement_type"))})
        add(value);
    return std::move(text).toLower();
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
        // A text of {} also decodes to an empty map and so keeps its stored form.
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
    AuditSentence sentence = auditSentence(row);
    summary.whatText = std::move(sentence.what);
    summary.whyText = std::move(sentence.why);
    summary.searchText = auditSearchText(row, auditPlainSummary(row), summary.whatText, summary.whyText);
    const QString created = stringValue(row.value(key("created_at")));
    // Tries the form with milliseconds first, then the plain one. If neither fits, createdAt is
    // left untouched.
    QDateTime time = QDateTime::fromString(created, Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(created, Qt::ISODate);
    // Kept as stored: turning each into local time costs a time-zone look-up
    // per row, and only the shown ones need it (formatAuditTime).
    if (time.isValid())
        summary.createdAt = time;
    summary.isStockLedger = isStockLedgerAuditRow(row, auditMap(row.value(key("metadata"))));
    return summary;
}

QString auditActorText(const Row& row)
{
    const QVariantMap metadata = auditMap(row.value(key("metadata")));
    // The row's own role wins over the metadata. auditFirstText skips blank and "null" entries, so
    // an empty column does not stop the search.
    const QString role = auditFirstText(
        {row.value(key("actor_role")), metadata.value(key("client_actor_role")), metadata.value(key("actor_role"))});
    const QString label = kobuAuditActorRoleLabel(role);
    return label.isEmpty() ? QStringLiteral("Staff") : label;
}

QString auditSearchText(const Row& row, const QString& plainSummary, const QString& whatText, const QString& whyText)
{
    // One buffer, lower-cased in place: the log makes one per entry.
    QString text;
    text.reserve(512);
    for (const char* column : {"action", "actor_email", "actor_role", "user_id", "entity_type", "entity_label"}) {
        text += stringValue(row.value(key(column)));
        text += QLatin1Char(' ');
    }
    text += plainSummary;
    text += QLatin1Char(' ');
    text += whatText;
    text += QLatin1Char(' ');
    text += whyText;
    for (const char* column : {"new_data", "old_data", "metadata", "details"}) {
        text += QLatin1Char(' ');
        // A column holding plain text gives no map and adds nothing here. Plain text in details
        // can still be found through plainSummary, which falls back on it when there is no summary
        // or message.
        appendMapValues(text, auditMap(row.value(key(column))));
    }
    return std::move(text).toLower();
}

// Decides by the first rule that matches, so the order counts: fixed actions to hide, one action
// to keep, then marker words.
bool isUserVisibleAuditRow(const Row& row)
{
    const QString action = lowerText(row.value(key("action")));
    if (action == QLatin1String("order.opened") || action == QLatin1String("merged_order.opened") ||
        action == QLatin1String("merged_orders.opened") || action == QLatin1String("merged_order.bill_pdf_generated"))
        return false;
    // Must come before the marker tests, since the action itself contains "velor" and its other
    // fields could hold a marker.
    if (action == QLatin1String("velor.recipe.updated"))
        return true;
    // Summaries and labels carry names and reasons people type; a reason
    // mentioning Velor must not hide the action it explains.
    const QString joined = programFieldsText(row, auditMap(row.value(key("metadata"))), false);
    if (joined.contains(QLatin1String("serve_deduction")))
        return false;
    // An action such as velor.recipe.created passes this test but still faces the markers below,
    // while velor.sync is hidden.
    if (joined.contains(QLatin1String("velor")) && !action.contains(QLatin1String("recipe")))
        return false;
    for (const char* marker : {"auto deduction", "auto-deduction", "system generated"}) {
        if (joined.contains(QLatin1String(marker)))
            return false;
    }
    return true;
}

// Unlike the visibility test, this one also reads the summary and label, so a typed "Restocked
// milk" is enough to count as stock.
bool isStockLedgerAuditRow(const Row& row, const QVariantMap& metadata)
{
    const QString joined = programFieldsText(row, metadata, true);
    for (const char* word : {"stock", "inventory", "velor", "serve_deduction"}) {
        if (joined.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// Shows day, month and time without the year; a missing time shows as a dash.
QString formatAuditTime(const std::optional<QDateTime>& time)
{
    if (!time)
        return QStringLiteral("-");
    return time->toLocalTime().toString(QStringLiteral("dd/MM HH:mm"));
}

} // namespace kobu
