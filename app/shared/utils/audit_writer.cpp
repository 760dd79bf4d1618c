/*
 * Turns action keys into readable labels, sends audit entries to the backend and sorts passcode
 * errors into messages for the user. kobuWriteAuditLog() adds the actor's role and email to the
 * caller's metadata, falls back to auditHumanActionLabel() when the summary is blank, and makes
 * one remote call whose failure is only logged. The label functions share two fixed tables
 * searched by trimmed, lower-case key. The passcode functions work on the error's text and code
 * alone, and a locked check is told apart before a wrong passcode.
 */
#include "app/shared/utils/audit_writer.h"

#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QDebug>
#include <QHash>
#include <QRegularExpression>

namespace kobu {
namespace {

// Built on the first call and kept for the life of the program. Lookups lower-case the action
// first, so a key added here must be all lower case or it is never found.
const QHash<QString, QString>& auditLabels()
{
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
        {QStringLiteral("order.bill_pdf_generated"), QStringLiteral("Bill PDF Shared")},
        {QStringLiteral("merged_order.created"), QStringLiteral("Merged Order Created")},
        {QStringLiteral("merged_order.bill_printed"), QStringLiteral("Merged Bill Printed")},
        {QStringLiteral("merged_order.bill_shared"), QStringLiteral("Merged Bill Shared")},
        {QStringLiteral("daily_closing_report.printed"), QStringLiteral("Daily Closing Report Printed")},
        {QStringLiteral("daily_closing_report.shared"), QStringLiteral("Daily Closing Report Shared")},
        {QStringLiteral("analytics.report_pdf_generated"), QStringLiteral("Analytics PDF Report Shared")},
        {QStringLiteral("menu.item.created"), QStringLiteral("Menu Item Added")},
        {QStringLiteral("menu.item.updated"), QStringLiteral("Menu Item Edited")},
        {QStringLiteral("menu.item.tax_updated"), QStringLiteral("Menu Item Tax Changed")},
        {QStringLiteral("menu.item.sac_changed"), QStringLiteral("Menu Item SAC Changed")},
        {QStringLiteral("menu.item.gst_changed"), QStringLiteral("Menu Item GST Changed")},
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
        {QStringLiteral("menu.image.uploaded"), QStringLiteral("Image Uploaded")},
        {QStringLiteral("menu.image.removed"), QStringLiteral("Image Removed")},
        {QStringLiteral("menu.csv_imported"), QStringLiteral("Smart CSV Imported")},
        {QStringLiteral("velor.recipe.updated"), QStringLiteral("Velor Ingredients Updated")},
        {QStringLiteral("settings.restaurant_access.updated"), QStringLiteral("Restaurant Access Changed")},
        {QStringLiteral("settings.opening_hours.updated"), QStringLiteral("Opening Hours Updated")},
        {QStringLiteral("settings.app_appearance.updated"), QStringLiteral("App Appearance Changed")},
        {QStringLiteral("settings.branding.updated"), QStringLiteral("Branding Updated")},
        {QStringLiteral("settings.branding.upi_updated"), QStringLiteral("UPI ID Changed")},
        {QStringLiteral("settings.branding.image_uploaded"), QStringLiteral("Branding Image Uploaded")},
        {QStringLiteral("settings.branding.image_removed"), QStringLiteral("Branding Image Removed")},
        {QStringLiteral("settings.printer.updated"), QStringLiteral("Printer Changed")},
        {QStringLiteral("settings.printer.removed"), QStringLiteral("Printer Removed")},
        {QStringLiteral("settings.preassigned_charges.updated"), QStringLiteral("Pre-assigned Charges Changed")},
        {QStringLiteral("settings.order_data.cleared"), QStringLiteral("Order Data Cleared")},
        {QStringLiteral("settings.custom_report_pdf_generated"), QStringLiteral("PDF Report Shared")},
        {QStringLiteral("settings.menu_pdf_generated"), QStringLiteral("Menu PDF Shared")},
        {QStringLiteral("users.role.assigned"), QStringLiteral("User Role Assigned")},
        {QStringLiteral("users.invitation.renewed"), QStringLiteral("Invitation Code Renewed")},
        {QStringLiteral("users.role.removed"), QStringLiteral("User Role Removed")},
        {QStringLiteral("pos.order.created"), QStringLiteral("POS Order Created")},
        {QStringLiteral("stock.movement.low_stock_report"), QStringLiteral("Low Stock Reported")},
        {QStringLiteral("stock.item.tax_updated"), QStringLiteral("Stock Item Tax Changed")},
        {QStringLiteral("stock.item.hsn_changed"), QStringLiteral("Stock Item HSN Changed")},
        {QStringLiteral("stock.item.gst_changed"), QStringLiteral("Stock Item GST Changed")},
        {QStringLiteral("order.owner_tabbed"), QStringLiteral("Owner Tab Marked")},
        {QStringLiteral("order.owner_tab_removed"), QStringLiteral("Owner Tab Removed")},
        {QStringLiteral("tavin.staff.created"), QStringLiteral("Workforce Staff Added")},
        {QStringLiteral("tavin.staff.updated"), QStringLiteral("Workforce Staff Updated")},
        {QStringLiteral("tavin.staff.deleted"), QStringLiteral("Workforce Staff Deleted")},
        {QStringLiteral("tavin.staff.attendance_recorded"), QStringLiteral("Staff Attendance Recorded")},
        {QStringLiteral("tavin.staff.salary_adjustment_added"), QStringLiteral("Salary Adjustment Added")},
        {QStringLiteral("tavin.staff.salary_payment_saved"), QStringLiteral("Salary Payment Saved")},
        {QStringLiteral("tavin.owner.created"), QStringLiteral("Owner Added")},
        {QStringLiteral("tavin.owner.updated"), QStringLiteral("Owner Updated")},
        {QStringLiteral("tavin.owner.deleted"), QStringLiteral("Owner Deleted")},
        {QStringLiteral("tavin.payout.report_generated"), QStringLiteral("Ownership Payout Report Generated")},
    };
    return labels;
}

// Kept apart from auditLabels() because auditHumanActionLabel() tries its velor rules between the
// two tables. No key stands in both, so the search order does not change which label a listed
// action gets.
const QHash<QString, QString>& stockLabels()
{
    static const QHash<QString, QString> labels{
        {QStringLiteral("stock.item.created"), QStringLiteral("Created Ingredient")},
        {QStringLiteral("stock.item.updated"), QStringLiteral("Updated Ingredient")},
        {QStringLiteral("stock.item.deleted"), QStringLiteral("Deleted Ingredient")},
        {QStringLiteral("stock.item.reconnected"), QStringLiteral("Reconnected Ingredient")},
        {QStringLiteral("stock.movement.purchase"), QStringLiteral("Added Stock")},
        {QStringLiteral("stock.movement.reduce"), QStringLiteral("Reduced Stock")},
        {QStringLiteral("stock.movement.wastage"), QStringLiteral("Recorded Wastage")},
        {QStringLiteral("stock.movement.adjustment"), QStringLiteral("Updated Stock Count")},
        {QStringLiteral("stock.movement.corrected"), QStringLiteral("Corrected Stock Entry")},
    };
    return labels;
}

// Folds a missing value and a blank one into the same empty string; other text comes back
// untrimmed.
QString nonBlankOrEmpty(const std::optional<QString>& text)
{
    return text && !text->trimmed().isEmpty() ? *text : QString();
}

// Blank text becomes a variant holding nullptr, not an empty string, so the call's parameters can
// tell "no value" from text. Text with content keeps its surrounding spaces.
QVariant textOrNullVariant(const QString& text)
{
    return text.trimmed().isEmpty() ? QVariant::fromValue(nullptr) : QVariant(text);
}

// Only a missing map becomes null; a map that is present but empty is passed on as an empty map.
QVariant mapOrNull(const std::optional<QVariantMap>& map)
{
    return map ? QVariant(*map) : QVariant::fromValue(nullptr);
}

} // namespace

// Looks in the two tables only. An action that auditHumanActionLabel() would name by its velor
// rules or spell out from the key gives nullopt here, so a caller can tell a fixed label from a
// derived one.
std::optional<QString> auditTableActionLabel(const QString& action)
{
    const QString key = action.trimmed().toLower();
    if (const auto found = auditLabels().constFind(key); found != auditLabels().constEnd())
        return *found;
    if (const auto found = stockLabels().constFind(key); found != stockLabels().constEnd())
        return *found;
    return std::nullopt;
}

// Always yields some text, trying in turn the main table, the velor rules, the stock table and
// last the key itself. For instance "order.table_moved" is in neither table and becomes "Order
// Table Moved".
QString auditHumanActionLabel(const QString& action)
{
    const QString key = action.trimmed().toLower();
    if (const auto found = auditLabels().constFind(key); found != auditLabels().constEnd())
        return *found;
    // Comes before the order rule because a key can hold both words: "velor.order.deduction" is
    // named as a deduction, not as an order.
    if (key.contains(QLatin1String("velor")) && key.contains(QLatin1String("deduction")))
        return QStringLiteral("Velor Deducted Stock");
    // A plain substring test, so the two words may stand anywhere in the key and in either order.
    if (key.contains(QLatin1String("velor")) && key.contains(QLatin1String("order")))
        return QStringLiteral("Velor After Order Complete");
    if (const auto found = stockLabels().constFind(key); found != stockLabels().constEnd())
        return *found;

    // A run of separators becomes a single space, so "stock__count.-set" turns into "stock count
    // set".
    static const QRegularExpression separators(QStringLiteral("[_.\\-]+"));
    const QString spaced = action.trimmed().replace(separators, QStringLiteral(" "));
    // Reached by an empty action and by one made of separators alone, such as "._.", which leaves
    // nothing to spell out.
    if (spaced.trimmed().isEmpty())
        return QStringLiteral("Audit Action");
    // Split at whitespace runs but keep a leading empty piece, so an action
    // that starts with a separator keeps its leading space.
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    QStringList pieces = spaced.split(whitespace);
    for (QString& piece : pieces) {
        // The rest of each word is lowered as well, so "menu.GST_sync" reads "Menu Gst Sync".
        // Abbreviations that must keep their capitals need an entry in a table.
        if (!piece.isEmpty())
            piece = piece.left(1).toUpper() + piece.mid(1).toLower();
    }
    return pieces.join(QLatin1Char(' '));
}

// The role is looked up for this one restaurant, so the same user can be recorded differently in
// another.
QString kobuAuditActorRoleValue(const UserAccess& access, const RestaurantSummary& restaurant)
{
    const QString role = access.roleForRestaurantId(restaurant.id).trimmed().toLower();
    static const QStringList known{QStringLiteral("admin"), QStringLiteral("manager"), QStringLiteral("waiter"),
                                   QStringLiteral("cook")};
    // Any other role, an empty one included, is recorded as "staff", which keeps the logged value
    // within five known words.
    return known.contains(role) ? role : QStringLiteral("staff");
}

// Takes its arguments by value because callers do not wait: the coroutine's frame owns the copies,
// while references could dangle once it is suspended at the remote call.
QCoro::Task<> kobuWriteAuditLog(UserAccess access, QString action, QString entityLabel, QString entityType,
                                RestaurantSummary restaurant, QString summary, AuditLogDetails details)
{
    const QString restaurantId = restaurant.id.trimmed();
    const QString trimmedAction = action.trimmed();
    // An entry without a restaurant or an action is dropped silently, before anything is sent or
    // logged.
    if (restaurantId.isEmpty() || trimmedAction.isEmpty())
        co_return;

    QVariantMap metadata = details.metadata.value_or(QVariantMap());
    // This and the role go in after the caller's metadata has been copied, so they replace entries
    // the caller supplied under the same names.
    metadata.insert(QStringLiteral("source"), QStringLiteral("user_action"));
    metadata.insert(QStringLiteral("client_actor_role"), kobuAuditActorRoleValue(access, restaurant));
    try {
        // The email is optional. Without a session, or with a blank address, the key is left as
        // the caller's metadata had it and the entry is still written.
        if (const auto session = backend().auth().currentSession()) {
            const QString email = session->user.email.trimmed();
            if (!email.isEmpty())
                metadata.insert(QStringLiteral("client_actor_email"), email);
        }

        const QString type = entityType.trimmed();
        const QString trimmedSummary = summary.trimmed();
        // Restaurant, action, type and summary go out trimmed, the first two known not to be blank
        // and the others with a fallback: "general" for the type, the action's label for the
        // summary. Entity id, entity label and the old and new data have no fallback and go out as
        // null when there is nothing to record.
        const QVariantMap params{
            {QStringLiteral("p_restaurant_id"), restaurantId},
            {QStringLiteral("p_action"), trimmedAction},
            {QStringLiteral("p_entity_type"), type.isEmpty() ? QStringLiteral("general") : type},
            {QStringLiteral("p_entity_id"), textOrNullVariant(nonBlankOrEmpty(details.entityId))},
            {QStringLiteral("p_entity_label"), textOrNullVariant(entityLabel)},
            {QStringLiteral("p_summary"),
             trimmedSummary.isEmpty() ? auditHumanActionLabel(trimmedAction) : trimmedSummary},
            {QStringLiteral("p_old_data"), mapOrNull(details.oldData)},
            {QStringLiteral("p_new_data"), mapOrNull(details.newData)},
            {QStringLiteral("p_metadata"), metadata},
        };
        // Awaited inside the try, so an exception that surfaces when the coroutine resumes is
        // caught below as well.
        co_await backend().rpc(QStringLiteral("kobu_write_audit_log"), params);
    } catch (const std::exception& error) {
        // The failure ends here because the change being recorded has already been made, and a
        // lost entry must not make it look failed.
        qDebug().noquote() << "[Kobu Audit] Could not write audit log: " + cleanSupabaseErrorText(error);
    }
}

// One listed phrase anywhere in the text is enough, whatever its case: "Permission denied for this
// action" matches through "permission denied".
bool isAdminPasscodeFailure(const QString& errorText)
{
    const QString text = errorText.toLower();
    static const char* const words[] = {"passcode",     "wrong",          "incorrect",        "invalid",
                                        "unauthorized", "not authorized", "permission denied"};
    for (const char* word : words) {
        if (text.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

// A backend error is judged by message and code together, so a telling code counts even when the
// message says nothing useful. The space between them keeps the end of one and the start of the
// other from forming a word. Other exceptions are judged by what().
bool isAdminPasscodeFailure(const std::exception& error)
{
    if (const auto* backendError = dynamic_cast<const BackendError*>(&error))
        return isAdminPasscodeFailure(backendError->message() + QLatin1Char(' ') + backendError->code());
    return isAdminPasscodeFailure(QString::fromUtf8(error.what()));
}

// Decided by the error code, not the wording. An exception that is not a BackendError makes the
// cast null and gives false.
bool isAdminPasscodeLock(const std::exception& error)
{
    const auto* backendError = dynamic_cast<const BackendError*>(&error);
    return backendError && backendError->code() == QLatin1String(errorcode::passcodeLocked);
}

QString adminPasscodeFailureMessage(const std::exception& error, const QString& fallbackMessage)
{
    // Asked first, since a lock message that mentions the passcode would also match the word list
    // and come out as "Wrong Passcode". The static_cast relies on this test, which is true only
    // for a BackendError.
    if (isAdminPasscodeLock(error))
        return static_cast<const BackendError&>(error).message();
    return isAdminPasscodeFailure(error) ? QStringLiteral("Wrong Passcode") : fallbackMessage;
}

// Gathers the fields in which a result may explain itself, in fixed order, into one lower-case
// text for searching by substring. Pieces are joined without filtering, so an empty one leaves an
// extra space.
QString resultPasscodeMessage(const QVariantMap& result)
{
    QStringList parts;
    for (const char* key : {"message", "error", "reason", "status"})
        parts << stringValue(result.value(QLatin1String(key)));
    return parts.join(QLatin1Char(' ')).toLower();
}

} // namespace kobu
