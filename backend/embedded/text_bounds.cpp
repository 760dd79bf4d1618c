/*
 * Decides how many characters a text or JSON column takes and refuses longer values. textBound
 * rests on chosenTextBound and turns "nothing chosen" into a default, so its callers get a plain
 * number in which 0 means no bound. checkTextBound doesn't work out a bound itself: it takes the
 * one already in the column's ColumnInfo, and names the field through fieldPhrase when it refuses.
 */
#include "backend/embedded/text_bounds.h"

#include "backend/client/text_limits.h"
#include "backend/client/types.h"
#include "backend/embedded/schema.h"

#include <QHash>

namespace kobu {

namespace {

// The store's SQLSTATE for a text too long for its column, as PostgreSQL's.
constexpr const char* tooLong = "22001";

// Rows an upgrade set aside are kept whole, whatever they hold.
bool keptWhole(const QString& table) { return table == QLatin1String("migration_rejects"); }

// A table without an entry is named by its own name with spaces for underscores: "menu_sizes"
// would read "menu sizes". A new table therefore works without an entry, only with a plainer
// message.
QString nounOf(const QString& table)
{
    // Built once, on the first call, and only read after that.
    static const QHash<QString, QString> nouns{
        {QStringLiteral("restaurants"), QStringLiteral("restaurant")},
        {QStringLiteral("restaurant_members"), QStringLiteral("member")},
        {QStringLiteral("platform_admins"), QStringLiteral("platform administrator")},
        {QStringLiteral("restaurant_branding"), QStringLiteral("branding")},
        {QStringLiteral("restaurant_order_settings"), QStringLiteral("order settings")},
        {QStringLiteral("orders"), QStringLiteral("order")},
        {QStringLiteral("order_items"), QStringLiteral("order line")},
        {QStringLiteral("merged_orders"), QStringLiteral("merged bill")},
        {QStringLiteral("menu_categories"), QStringLiteral("menu category")},
        {QStringLiteral("menu_items"), QStringLiteral("menu item")},
        {QStringLiteral("menu_variants"), QStringLiteral("variant")},
        {QStringLiteral("menu_inventory_recipes"), QStringLiteral("recipe")},
        {QStringLiteral("inventory_items"), QStringLiteral("ingredient")},
        {QStringLiteral("inventory_movements"), QStringLiteral("stock entry")},
        {QStringLiteral("audit_logs"), QStringLiteral("audit entry")},
        {QStringLiteral("platform_audit_logs"), QStringLiteral("console audit entry")},
        {QStringLiteral("kobu_workforce_staff"), QStringLiteral("staff member")},
        {QStringLiteral("kobu_staff_attendance"), QStringLiteral("attendance entry")},
        {QStringLiteral("kobu_staff_salary_adjustments"), QStringLiteral("salary adjustment")},
        {QStringLiteral("kobu_staff_salary_payments"), QStringLiteral("salary payment")},
        {QStringLiteral("kobu_restaurant_owners"), QStringLiteral("owner")},
        {QStringLiteral("kobu_owner_tabs"), QStringLiteral("owner tab")},
        {QStringLiteral("restaurant_push_tokens"), QStringLiteral("push token")},
        {QStringLiteral("auth_users"), QStringLiteral("account")},
        {QStringLiteral("auth_sessions"), QStringLiteral("session")},
        {QStringLiteral("storage_objects"), QStringLiteral("stored picture")},
        {QStringLiteral("invitation_codes"), QStringLiteral("invitation")},
    };
    const auto found = nouns.constFind(table);
    return found != nouns.constEnd() ? *found : QString(table).replace(QLatin1Char('_'), QLatin1Char(' '));
}

} // namespace

std::optional<int> chosenTextBound(const QString& table, const QString& column, ColumnKind kind)
{
    // Asked before the kind, so that JSON columns of these rows get no bound either.
    if (keptWhole(table))
        return std::nullopt;
    if (kind == ColumnKind::Json)
        return jsonTextLimit(table, column);
    if (kind != ColumnKind::Text)
        return std::nullopt;
    return chosenTextLimit(table, column);
}

int textBound(const QString& table, const QString& column, ColumnKind kind)
{
    // Tested here as well as in chosenTextBound, whose nullopt also means that nobody chose a
    // bound: without this, value_or would give set-aside rows and numbers a note's bound.
    if (keptWhole(table) || (kind != ColumnKind::Text && kind != ColumnKind::Json))
        return 0;
    return chosenTextBound(table, column, kind).value_or(textlimit::note);
}

QString fieldPhrase(const QString& table, const QString& column)
{
    const QString noun = nounOf(table);
    // A noun ending in s takes the apostrophe alone: "The order settings' ..." beside "The order's
    // ...". The three parts go in with one arg call, so a % inside one of them is not taken for a
    // placeholder.
    return QStringLiteral("The %1%2 %3")
        .arg(noun, noun.endsWith(QLatin1Char('s')) ? QStringLiteral("'") : QStringLiteral("'s"),
             QString(column).replace(QLatin1Char('_'), QLatin1Char(' ')));
}

void checkTextBound(const QString& table, const ColumnInfo& column, const QVariant& stored)
{
    // A bound of 0 means none. The type test also makes the cast below valid, and lets nulls and
    // numbers through unchecked.
    if (column.maxCharacters <= 0 || stored.typeId() != QMetaType::QString)
        return;
    const QString& text = *static_cast<const QString*>(stored.constData());
    // A text of no more UTF-16 units than the bound has no more characters.
    if (text.size() <= column.maxCharacters)
        return;
    // Size counts UTF-16 units, and a character outside the basic plane takes two, so only a text
    // over the bound in units needs the slower count.
    const qsizetype characters = textCharacters(text);
    if (characters <= column.maxCharacters)
        return;
    throw BackendError(QStringLiteral("%1 is too long: at most %2 characters (it has %3).")
                           .arg(fieldPhrase(table, column.name))
                           .arg(column.maxCharacters)
                           .arg(characters),
                       QString::fromLatin1(tooLong));
}

} // namespace kobu
