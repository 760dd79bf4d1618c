/*
 * Turns a raw audit row into the texts the console shows, searches and exports. fromRow parses the
 * details and metadata values once and hands the resulting fields to the helpers that pick the
 * role, the summary and the short "label: value" texts. Labels and groups are worked out from the
 * action text, by table lookup first and by word matching for the group. The helpers keep no state
 * beyond constant tables built on first use, and they answer bad or missing input with an empty or
 * default text.
 */
#include "app/features/super_admin/super_admin_audit_log.h"

#include "app/features/super_admin/super_admin_values.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/row_values.h"

#include <QHash>
#include <QJsonObject>
#include <QRegularExpression>

namespace kobu {

namespace {

// The console's own labels. An action only the workspace's audit views
// name (auditTableActionLabel) reads as there; where both name a key they
// agree today, but neither follows the other.
const QHash<QString, QString>& actionLabels()
{
    // Keys must be written in lower case: the lookup lower-cases the action first, so a key with a
    // capital would never be found.
    static const QHash<QString, QString> labels{
        {QStringLiteral("order.opened"), QStringLiteral("Order Opened")},
        {QStringLiteral("order.status.accepted"), QStringLiteral("Order Accepted")},
        {QStringLiteral("order.status.updated"), QStringLiteral("Order Status Updated")},
        {QStringLiteral("order.completed"), QStringLiteral("Order Completed")},
        {QStringLiteral("order.cancelled"), QStringLiteral("Order Cancelled")},
        {QStringLiteral("order.edited"), QStringLiteral("Order Edited")},
        {QStringLiteral("order.payment_method_set"), QStringLiteral("Payment Method Selected")},
        {QStringLiteral("order.payment_completed"), QStringLiteral("Payment Completed")},
        {QStringLiteral("order.bill_printed"), QStringLiteral("Bill Printed")},
        {QStringLiteral("order.bill_shared"), QStringLiteral("Bill Shared")},
        {QStringLiteral("merged_order.created"), QStringLiteral("Merged Order Created")},
        {QStringLiteral("daily_closing_report.printed"), QStringLiteral("Daily Closing Report Printed")},
        {QStringLiteral("daily_closing_report.shared"), QStringLiteral("Daily Closing Report Shared")},
        {QStringLiteral("analytics.report_pdf_generated"), QStringLiteral("Analytics PDF Report Shared")},
        {QStringLiteral("menu.item.created"), QStringLiteral("Menu Item Added")},
        {QStringLiteral("menu.item.updated"), QStringLiteral("Menu Item Edited")},
        {QStringLiteral("menu.item.deleted"), QStringLiteral("Menu Item Removed")},
        {QStringLiteral("menu.item.availability_changed"), QStringLiteral("Menu Availability Changed")},
        {QStringLiteral("menu.item.stock_count_changed"), QStringLiteral("Menu Stock Count Changed")},
        {QStringLiteral("menu.variant.created"), QStringLiteral("Variant Added")},
        {QStringLiteral("menu.variant.updated"), QStringLiteral("Variant Edited")},
        {QStringLiteral("menu.variant.deleted"), QStringLiteral("Variant Removed")},
        {QStringLiteral("menu.price.changed"), QStringLiteral("Price Changed")},
        {QStringLiteral("menu.category.created"), QStringLiteral("Category Added")},
        {QStringLiteral("menu.category.updated"), QStringLiteral("Category Edited")},
        {QStringLiteral("menu.category.deleted"), QStringLiteral("Category Removed")},
        {QStringLiteral("pos.order.created"), QStringLiteral("POS Order Created")},
        {QStringLiteral("settings.branding.updated"), QStringLiteral("Branding Updated")},
        {QStringLiteral("settings.branding.upi_updated"), QStringLiteral("UPI ID Changed")},
        {QStringLiteral("settings.printer.updated"), QStringLiteral("Printer Changed")},
        {QStringLiteral("settings.preassigned_charges.updated"), QStringLiteral("Pre-assigned Charges Changed")},
        {QStringLiteral("settings.order_data.cleared"), QStringLiteral("Order Data Cleared")},
        {QStringLiteral("restaurant.user.assigned"), QStringLiteral("User Assigned")},
        {QStringLiteral("restaurant.user.removed"), QStringLiteral("User Removed")},
        {QStringLiteral("restaurant.user.password_reset"), QStringLiteral("Password Reset")},
        {QStringLiteral("super_admin.restaurant.created"), QStringLiteral("Restaurant Created")},
        {QStringLiteral("super_admin.restaurant.updated"), QStringLiteral("Restaurant Updated")},
        {QStringLiteral("super_admin.restaurant.deleted"), QStringLiteral("Restaurant Data Deleted")},
        {QStringLiteral("super_admin.restaurant.admin_passcode_reset"), QStringLiteral("Admin Passcode Reset")},
        {QStringLiteral("super_admin.user.assigned"), QStringLiteral("User Assigned by Super Admin")},
        {QStringLiteral("super_admin.user.removed"), QStringLiteral("User Removed by Super Admin")},
        {QStringLiteral("super_admin.user.password_reset"), QStringLiteral("Password Reset by Super Admin")},
        {QStringLiteral("super_admin.user.password_reset_all"), QStringLiteral("All User Passwords Reset")},
        {QStringLiteral("inventory.item.created"), QStringLiteral("Stock Item Added")},
        {QStringLiteral("inventory.item.updated"), QStringLiteral("Stock Item Edited")},
        {QStringLiteral("inventory.item.archived"), QStringLiteral("Stock Item Archived")},
        {QStringLiteral("inventory.movement.added"), QStringLiteral("Stock Added")},
        {QStringLiteral("inventory.movement.reduced"), QStringLiteral("Stock Reduced")},
        {QStringLiteral("inventory.movement.wastage"), QStringLiteral("Wastage Recorded")},
        {QStringLiteral("inventory.movement.adjusted"), QStringLiteral("Stock Adjusted")},
        {QStringLiteral("inventory.low_stock.reported"), QStringLiteral("Low Stock Reported")},
        {QStringLiteral("velor.recipe.updated"), QStringLiteral("Velor Ingredients Updated")},
        {QStringLiteral("velor.deduction.created"), QStringLiteral("Velor Deduction")},
    };
    return labels;
}

// Plain substring search, not whole words, and case-sensitive: the caller lower-cases the text
// first, and a short word such as "pos" also matches inside a longer one.
bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    for (const char* word : words) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// Texts that carry nothing to read: empty, "null" in any case, and whatever starts with "{" and
// ends with "}". The last rule keeps raw JSON objects out of the view even when they hold fields.
bool isBlankish(const QString& text)
{
    return text.isEmpty() || text == QLatin1String("{}") || text.compare(QLatin1String("null"), Qt::CaseInsensitive) == 0
        || (text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')));
}

} // namespace

// A QVariantMap is walked by ascending key, as it remembers no other order; only JSON text can
// give the fields as they were written. Null and other types give an empty list, so callers need
// no check of their own.
JsonFields superAdminAuditMap(const QVariant& value)
{
    if (isMapValue(value)) {
        const QVariantMap map = mapValue(value);
        JsonFields fields;
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            fields.append({it.key(), it.value()});
        return fields;
    }
    if (value.typeId() != QMetaType::QString)
        return {};
    return orderedJsonFields(value.toString().trimmed());
}

// Gives one line of plain text, or an empty string for null, maps, lists and blankish text.
// Callers use the empty result as the sign to try their next source.
QString superAdminCleanAuditText(const QVariant& value, int maxLength)
{
    if (isNullValue(value) || isMapValue(value) || value.typeId() == QMetaType::QVariantList
        || value.typeId() == QMetaType::QStringList)
        return {};
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Line breaks and tabs collapse to one space before the blank check, so " null\n" is
    // recognised as blank too.
    const QString text = textForm(value).replace(spaces, QStringLiteral(" ")).trimmed();
    if (isBlankish(text))
        return {};
    // The dots come on top of the limit: with maxLength 80, a text of 100 characters becomes 83
    // long.
    return text.size() > maxLength ? text.left(maxLength) + QStringLiteral("...") : text;
}

// Joins the first maxParts readable fields. Only fields that are kept count towards the limit:
// with maxParts 2, the fields source, order_id, reason and note still give both reason and note,
// if these hold plain text.
QString superAdminAuditDetailsText(const JsonFields& fields, int maxParts)
{
    QStringList parts;
    for (auto it = fields.constBegin(); it != fields.constEnd() && parts.size() < maxParts; ++it) {
        const QString key = it->first.trimmed();
        // Ids and the source say little to a reader, so they are left out by key, whatever their
        // value.
        if (key.isEmpty() || key == QLatin1String("source") || key.endsWith(QLatin1String("_id")))
            continue;
        const QVariant& value = it->second;
        if (isNullValue(value) || isMapValue(value) || value.typeId() == QMetaType::QVariantList)
            continue;
        // String lists pass the type check above but come back empty from here, so they add no
        // part either.
        const QString cleaned = superAdminCleanAuditText(value, 80);
        if (!cleaned.isEmpty())
            parts << superAdminStatusLabel(key) + QStringLiteral(": ") + cleaned;
    }
    return parts.join(QStringLiteral(" • "));
}

// Falls through the row's own summary, the "message" field of the details and the first two
// readable details. The result is never empty, as a fixed sentence closes the chain.
QString superAdminAuditSummary(const Row& row, const JsonFields& details)
{
    const QString summary = superAdminCleanAuditText(row.value(QStringLiteral("summary")));
    if (!summary.isEmpty())
        return summary;
    const QString message = superAdminCleanAuditText(jsonFieldValue(details, QStringLiteral("message")));
    if (!message.isEmpty())
        return message;
    const QString fromDetails = superAdminAuditDetailsText(details, 2);
    return fromDetails.isEmpty() ? QStringLiteral("Audit action recorded.") : fromDetails;
}

// The row's own column wins over the metadata, and client_actor_role is asked before actor_role
// there. The raw role is then folded into a few labels, so that "chef" and "kitchen" both read as
// "Cook".
QString superAdminAuditActorRole(const Row& row, const JsonFields& metadata)
{
    QString pick = superAdminCleanAuditText(row.value(QStringLiteral("actor_role")));
    if (pick.isEmpty())
        pick = superAdminCleanAuditText(jsonFieldValue(metadata, QStringLiteral("client_actor_role")));
    if (pick.isEmpty())
        pick = superAdminCleanAuditText(jsonFieldValue(metadata, QStringLiteral("actor_role")));
    if (pick.isEmpty())
        return {};
    // The key serves only for comparing: "Super-Admin" and "super admin" both become
    // "super_admin". A role no rule knows is labelled from the text as picked, not from this key.
    QString key = pick.toLower();
    key.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    if (key == QLatin1String("admin") || key == QLatin1String("owner"))
        return QStringLiteral("Owner/Admin");
    if (key == QLatin1String("manager"))
        return QStringLiteral("Manager");
    if (key == QLatin1String("waiter") || key == QLatin1String("server") || key == QLatin1String("staff"))
        return QStringLiteral("Waiter");
    if (key == QLatin1String("cook") || key == QLatin1String("chef") || key == QLatin1String("kitchen"))
        return QStringLiteral("Cook");
    if (key == QLatin1String("super_admin") || key == QLatin1String("platform_admin"))
        return QStringLiteral("Super Admin");
    return superAdminStatusLabel(pick);
}

// Asks the console's table, then the workspace's, and at last builds a label from the action
// itself, so an action that neither table names still gets one.
QString superAdminAuditActionLabel(const QString& action)
{
    // Trimming and lower-casing apply to this lookup alone; the two fallbacks below receive the
    // action as it came.
    const QString key = action.trimmed().toLower();
    const auto found = actionLabels().constFind(key);
    if (found != actionLabels().constEnd())
        return *found;
    // The restaurant's own actions read as its own log reads them.
    if (const std::optional<QString> workspace = auditTableActionLabel(action))
        return *workspace;
    // QString::replace changes the string in place, hence the copy of the const argument. An
    // action "order.note.added" is handed on as "order_note_added".
    return superAdminStatusLabel(QString(action).replace(QLatin1Char('.'), QLatin1Char('_')));
}

// The order of the tests decides, since many actions hold words of several groups.
// "menu.item.stock_count_changed" is caught by "menu" before "stock", "super_admin.user.removed"
// by "super_admin" before "user", and both "pos.order.created" and "settings.order_data.cleared"
// count as orders. Moving a test moves such entries to another chip.
QString superAdminAuditActionGroup(const QString& action, const QString& entityType)
{
    // The entity type takes part as well, so an action without a telling word can still be grouped
    // by what it touched. The space keeps the two from forming a word across the join.
    const QString text = action.toLower() + QLatin1Char(' ') + entityType.toLower();
    if (containsAny(text, {"order"}))
        return QStringLiteral("orders");
    if (containsAny(text, {"menu", "category", "variant"}))
        return QStringLiteral("menu");
    if (containsAny(text, {"inventory", "stock", "velor"}))
        return QStringLiteral("stock");
    if (containsAny(text, {"super_admin"}))
        return QStringLiteral("super_admin");
    if (containsAny(text, {"setting", "branding", "printer", "charge"}))
        return QStringLiteral("settings");
    if (containsAny(text, {"user", "member", "password"}))
        return QStringLiteral("users");
    if (containsAny(text, {"pos"}))
        return QStringLiteral("pos");
    if (containsAny(text, {"analytics", "report"}))
        return QStringLiteral("reports");
    return QStringLiteral("other");
}

QString superAdminAuditDateLabel(const std::optional<QDateTime>& time)
{
    if (!time)
        return QStringLiteral("Unknown time");
    const QDate day = time->date();
    const QTime clockTime = time->time();
    // Maps the 24-hour clock to 12 hours: 0 and 12 both give 12, and 13 gives 1. So 00:07 on 5
    // March 2024 reads "05/03/2024 • 12:07 AM".
    const int hour12 = clockTime.hour() % 12 == 0 ? 12 : clockTime.hour() % 12;
    // Each arg call fills the lowest marker still left, so the calls must stay in the order of the
    // markers. Day, month and minute are padded to two digits, the hour is not.
    return QStringLiteral("%1/%2/%3 • %4:%5 %6")
        .arg(day.day(), 2, 10, QLatin1Char('0'))
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.year())
        .arg(hour12)
        .arg(clockTime.minute(), 2, 10, QLatin1Char('0'))
        .arg(clockTime.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

// Apart from "all", the keys must equal the results of superAdminAuditActionGroup, because the
// filter compares them as text. The group "other" has no chip, so its entries appear under "all"
// only.
const QList<SuperAdminAuditGroupChip>& superAdminAuditGroupChips()
{
    static const QList<SuperAdminAuditGroupChip> chips{
        {QStringLiteral("all"), QStringLiteral("All")},           {QStringLiteral("orders"), QStringLiteral("Orders")},
        {QStringLiteral("menu"), QStringLiteral("Menu")},         {QStringLiteral("stock"), QStringLiteral("Stock")},
        {QStringLiteral("settings"), QStringLiteral("Settings")}, {QStringLiteral("users"), QStringLiteral("Users")},
        {QStringLiteral("super_admin"), QStringLiteral("Super Admin")}, {QStringLiteral("pos"), QStringLiteral("POS")},
        {QStringLiteral("reports"), QStringLiteral("Reports")},
    };
    return chips;
}

// Fills the fields in order of need: the role before actorText, which may fall back to it, and the
// shown texts before searchText, which joins them. A row without an id still gives a summary; the
// fetch drops it afterwards.
SuperAdminAuditLogSummary SuperAdminAuditLogSummary::fromRow(const Row& row)
{
    const JsonFields details = superAdminAuditMap(row.value(QStringLiteral("details")));
    const JsonFields metadata = superAdminAuditMap(row.value(QStringLiteral("metadata")));
    SuperAdminAuditLogSummary log;
    log.id = superAdminNormalizeText(row.value(QStringLiteral("id")));
    // The default keeps the action from being empty, so the label and the group have a text to
    // work on.
    log.action = superAdminNormalizeText(row.value(QStringLiteral("action")), QStringLiteral("action.recorded"));
    log.actor_email = superAdminNormalizeEmail(row.value(QStringLiteral("actor_email")));
    log.actor_role = superAdminAuditActorRole(row, metadata);
    log.actorText = !log.actor_email.isEmpty() ? log.actor_email
        : !log.actor_role.isEmpty()            ? log.actor_role
                                               : QStringLiteral("System");
    log.entity_type = superAdminNormalizeText(row.value(QStringLiteral("entity_type")), QStringLiteral("general"));
    log.entity_label = superAdminCleanAuditText(row.value(QStringLiteral("entity_label")));
    log.summary = superAdminAuditSummary(row, details);
    // Details and metadata use the default of six parts each, against two when details stand in
    // for a summary.
    log.detailsText = superAdminAuditDetailsText(details);
    log.metadataText = superAdminAuditDetailsText(metadata);
    // Holds both the raw action and its label, so a search for "menu.price" or for "price changed"
    // finds the same entry. It is lower-cased once here, and the filter lower-cases the query to
    // match.
    log.searchText = QStringList{log.action, superAdminAuditActionLabel(log.action), log.actor_email, log.actor_role,
                                 log.entity_type, log.entity_label, log.summary, log.detailsText, log.metadataText}
                         .join(QLatin1Char(' '))
                         .toLower();
    const QString created = superAdminNormalizeText(row.value(QStringLiteral("created_at")));
    const QDateTime parsed = QDateTime::fromString(created, Qt::ISODateWithMs);
    // A missing or unreadable time leaves created_at unset instead of dropping the row. Such an
    // entry shows "Unknown time" and is sorted as if it were from 1970.
    if (!created.isEmpty() && parsed.isValid())
        log.created_at = parsed.toLocalTime();
    return log;
}

QString SuperAdminAuditLogSummary::actionGroup() const
{
    return superAdminAuditActionGroup(action, entity_type);
}

} // namespace kobu
