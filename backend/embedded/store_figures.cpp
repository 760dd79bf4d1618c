/*
 * Keeps a register of the database columns that hold amounts, rates, quantities, counts and times,
 * and refuses client values that break it. registered() builds the list from small helpers, each
 * filling in one usual pattern of source, decimals and bounds, and figureIndex() maps a table and
 * column to a place in that list. checkEnteredFigures() looks up each column of a row this way and
 * either lets the value pass or throws. List and index are made on first use and then stay
 * unchanged, so pointers to entries remain good.
 */
#include "backend/embedded/store_figures.h"

#include "backend/embedded/text_bounds.h"
#include "backend/embedded/values.h"

#include <QHash>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kobu {

namespace {

// Not a number: <=, >= and == against it are all false, so test for it with std::isnan. An entry
// that a client may send and that has refusal words needs two real bounds, since with this value
// as either one checkEnteredFigures would refuse every number.
constexpr double unbounded = std::numeric_limits<double>::quiet_NaN();

using S = FigureSource;
using K = FigureKind;

// Shared by several entries. A refusal that is not null does more than explain: it is what turns
// on the bound test in checkEnteredFigures.
const char* const gstRate = "A GST rate lies between 0 and 100 %.";
const char* const gstShare = "A GST share lies between 0 and 100 %.";

// An amount a person types. Without refusal words the least of 0 is not tested here, only the two
// decimals: 12.345 is refused by checkEnteredFigures, while -5 gets past it and is left to the
// schema.
StoreFigure amount(const char* table, const char* column, const char* rule)
{
    return {table, column, S::entered, K::amount, 2, 0, unbounded, nullptr, rule};
}

// A percentage a person types. With a null refusal, as for an owner's share, the 0 to 100 range is
// left to the schema and only the two decimals are held.
StoreFigure rate(const char* table, const char* column, const char* refusal, const char* rule)
{
    return {table, column, S::entered, K::rate, 2, 0, 100, refusal, rule};
}

// The form for columns that checkEnteredFigures lets through: it has no words, no bounds and no
// decimals. The entry still records who decides the value and by which rule.
StoreFigure figure(const char* table, const char* column, S source, K kind, const char* rule)
{
    return {table, column, source, kind, -1, unbounded, unbounded, nullptr, rule};
}

// A stock quantity a person types. Decimals of -1 let 0.125 through, where an amount would be
// refused; the least of 0 is a note, as there are no words to refuse with.
StoreFigure quantity(const char* table, const char* column, const char* rule)
{
    return {table, column, S::entered, K::quantity, -1, 0, unbounded, nullptr, rule};
}

// least is 1 for an order line and 0 for stock; the sort orders pass unbounded, as they have no
// floor. As with quantity, nothing here is tested by checkEnteredFigures.
StoreFigure count(const char* table, const char* column, double least, const char* rule)
{
    return {table, column, S::entered, K::count, -1, least, unbounded, nullptr, rule};
}

QList<StoreFigure> registered()
{
    // Most rows go through a helper. Those written out in braces need a mix no helper offers: a
    // computed column that is refused with words, a checked rate, an amount with no floor, or a
    // cost typed only on some rows. Their values follow the order of the members of StoreFigure.
    // The texts are literals, so the plain pointers outlast the list.
    QList<StoreFigure> figures{
        // Orders: the bill rule (order_figures) derives every total; a
        // person enters the discounts and the payment's parts.
        figure("orders", "order_number", S::computed, K::count, "order_numbers: one above the highest issued"),
        figure("orders", "subtotal", S::checked, K::amount, "order_figures: the bill rule, to the paisa"),
        figure("orders", "charges_total", S::checked, K::amount, "order_figures: the bill rule, to the paisa"),
        figure("orders", "discount_percent_amount", S::checked, K::amount, "order_figures: the bill rule, to the paisa"),
        figure("orders", "grand_total", S::checked, K::amount, "order_figures: the bill rule, to the paisa"),
        rate("orders", "discount_percent", "A discount percentage lies between 0 and 100.", "typed on the till or the order editor"),
        amount("orders", "flat_discount", "typed; order_figures keeps what it took off"),
        amount("orders", "payment_upi_amount", "set by the payment method; order_figures checks it against the bill on payment"),
        amount("orders", "payment_cash_amount", "set by the payment method; order_figures checks it against the bill on payment"),
        {"orders", "total_amount", S::computed, K::amount, -1, unbounded, unbounded, "An order's total is its grand total.",
         "never written: read only as an older total"},
        {"orders", "total", S::computed, K::amount, -1, unbounded, unbounded, "An order's total is its grand total.",
         "never written: read only as an older total"},
        figure("orders", "created_at", S::computed, K::time, "the store's time when placed"),
        figure("orders", "completed_at", S::computed, K::time, "the store's time when completed"),
        figure("orders", "updated_at", S::entered, K::time, "the writer's time of its last change; the store's when none is sent"),

        // An order line is priced and taxed from the menu when written.
        figure("order_items", "unit_price", S::checked, K::amount, "order_figures: the menu's price when written"),
        count("order_items", "quantity", 1, "typed; a whole number of at least 1"),
        figure("order_items", "line_total", S::computed, K::amount, "bill rule: unit price times quantity, to the paisa"),
        {"order_items", "gst_percent_snapshot", S::checked, K::rate, 2, 0, 100, gstRate, "order_figures: the menu item's rate at placement"},
        {"order_items", "cgst_percent_snapshot", S::checked, K::rate, 2, 0, 100, gstShare, "order_figures: the restaurant's split at placement"},
        {"order_items", "sgst_percent_snapshot", S::checked, K::rate, 2, 0, 100, gstShare, "order_figures: the restaurant's split at placement"},
        figure("order_items", "created_at", S::entered, K::time, "the store's time when none is sent"),

        // A merged bill is its sources' figures at the merge.
        figure("merged_orders", "subtotal", S::computed, K::amount, "settled_bills: its sources' at the merge"),
        figure("merged_orders", "charges_total", S::computed, K::amount, "settled_bills: its sources' at the merge"),
        figure("merged_orders", "discount_total", S::computed, K::amount, "settled_bills: its sources' at the merge"),
        figure("merged_orders", "grand_total", S::computed, K::amount, "settled_bills: its sources' at the merge"),
        figure("merged_orders", "created_at", S::computed, K::time, "the store's time at the merge"),
        figure("merged_orders", "updated_at", S::computed, K::time, "the store's time at the merge"),
        figure("merged_orders", "completed_at", S::computed, K::time, "never changed after the merge"),
        figure("order_number_marks", "highest_order_number", S::computed, K::count, "order_numbers: the highest number issued"),

        // The owner's tab is its order's figures, written by the tab action.
        figure("kobu_owner_tabs", "tab_total", S::computed, K::amount, "settled_bills: the order's grand total"),
        figure("kobu_owner_tabs", "item_count", S::computed, K::count, "settled_bills: the order's units"),
        figure("kobu_owner_tabs", "tabbed_at", S::computed, K::time, "the store's time of the tab action"),
        figure("kobu_owner_tabs", "created_at", S::computed, K::time, "the store's time of the tab action"),
        rate("kobu_restaurant_owners", "share_percent", nullptr, "typed; the schema bounds it to 0..100"),

        // The menu and the restaurant's charges: typed by a manager.
        amount("menu_items", "base_price", "typed on the item form or imported"),
        rate("menu_items", "gst_percent", gstRate, "typed on the item form or imported"),
        count("menu_items", "stock_count", 0, "typed; orders move it (order_stock)"),
        count("menu_items", "sort_order", unbounded, "the menu's order"),
        figure("menu_items", "deleted_at", S::computed, K::time, "the store's time of the soft delete"),
        amount("menu_variants", "price", "typed on the item form or imported"),
        count("menu_variants", "sort_order", unbounded, "the menu's order"),
        count("menu_categories", "sort_order", unbounded, "the menu's order"),
        amount("restaurant_order_settings", "packaging_per_item", "typed in the order charge settings"),
        amount("restaurant_order_settings", "delivery_charge", "typed in the order charge settings"),
        rate("restaurant_order_settings", "gst_percent", gstRate, "the restaurant's GST rate"),
        rate("restaurant_order_settings", "cgst_split_percent", gstShare, "typed; the two shares make up the whole GST"),
        rate("restaurant_order_settings", "sgst_split_percent", gstShare, "typed; the two shares make up the whole GST"),
        figure("restaurants", "opening_time", S::entered, K::time, "picked as HH:mm"),
        figure("restaurants", "closing_time", S::entered, K::time, "picked as HH:mm"),

        // The stock room: quantities typed in the entry's unit, costs of
        // purchases typed; everything else the stock rules (stock_effects)
        // derive, quantities to 6 decimals and costs to the paisa.
        figure("inventory_items", "current_quantity", S::computed, K::quantity, "stock_effects: moved only by ledger entries"),
        quantity("inventory_items", "low_stock_quantity", "typed"),
        rate("inventory_items", "gst_percent", gstRate, "typed; the purchase side's rate"),
        // A cost per unit is a rate of rupees, not held to the paisa.
        figure("inventory_items", "average_unit_cost", S::entered, K::amount,
               "typed when the item is made or brought back; then stock_effects, from the purchases standing"),
        figure("inventory_items", "last_purchase_unit_cost", S::entered, K::amount,
               "typed when the item is made or brought back; then stock_effects, from the purchases standing"),
        quantity("inventory_movements", "entered_quantity", "typed in the entry's unit"),
        quantity("inventory_movements", "adjustment_target_quantity", "typed: the count found"),
        figure("inventory_movements", "quantity_delta_base", S::computed, K::quantity, "stock_effects: the entry's move in the base unit"),
        figure("inventory_movements", "base_quantity_abs", S::computed, K::quantity, "stock_effects: the entry's move in the base unit"),
        figure("inventory_movements", "previous_quantity", S::computed, K::quantity, "stock_effects: the stock before the entry"),
        figure("inventory_movements", "new_quantity", S::computed, K::quantity, "stock_effects: the stock after the entry"),
        figure("inventory_movements", "unit_cost", S::computed, K::amount, "stock_effects: a purchase's total over its quantity, else the cost it moves at"),
        {"inventory_movements", "total_cost", S::entered, K::amount, 2, 0, unbounded, nullptr,
         "typed on a purchase; stock_effects prices every other entry", "purchase"},
        {"inventory_movements", "gst_percent_snapshot", S::checked, K::rate, 2, 0, 100, gstRate, "the ingredient's rate at the entry"},
        figure("inventory_movements", "created_at", S::computed, K::time, "the store's time of the entry"),
        quantity("menu_inventory_recipes", "quantity", "typed in the recipe's unit"),
        figure("menu_inventory_recipes", "base_quantity", S::computed, K::quantity, "the recipe's quantity in the base unit"),
        figure("velor_applied_orders", "applied_at", S::computed, K::time, "the store's time of the deduction"),

        // Pay: typed in the pay dialog (workforce_rules bounds the dates
        // and refuses negative amounts).
        amount("kobu_workforce_staff", "salary_amount", "typed"),
        {"kobu_staff_salary_adjustments", "amount", S::entered, K::amount, 2, unbounded, unbounded, nullptr, "typed"},
        figure("kobu_staff_salary_adjustments", "adjustment_date", S::entered, K::date, "workforce_rules: picked within the ledger's range"),
        figure("kobu_staff_salary_adjustments", "created_at", S::computed, K::time, "the store's time of the entry"),
        amount("kobu_staff_salary_payments", "base_salary_snapshot", "the pay dialog's figures"),
        amount("kobu_staff_salary_payments", "additions_total", "the pay dialog's figures"),
        amount("kobu_staff_salary_payments", "deductions_total", "the pay dialog's figures"),
        amount("kobu_staff_salary_payments", "final_paid_amount", "the pay dialog's figures"),
        figure("kobu_staff_salary_payments", "paid_from", S::entered, K::date, "workforce_rules: picked within the ledger's range"),
        figure("kobu_staff_salary_payments", "paid_to", S::entered, K::date, "workforce_rules: picked within the ledger's range"),
        figure("kobu_staff_salary_payments", "paid_at", S::computed, K::time, "the store's time of the payment"),
        figure("kobu_staff_salary_payments", "created_at", S::computed, K::time, "the store's time of the payment"),
        figure("kobu_staff_attendance", "attendance_date", S::entered, K::date, "workforce_rules: picked within the ledger's range"),
        figure("kobu_staff_attendance", "created_at", S::computed, K::time, "the store's time of the entry"),

        // The store's own bookkeeping.
        figure("audit_logs", "created_at", S::computed, K::time, "the store's time of the entry"),
        figure("platform_audit_logs", "created_at", S::computed, K::time, "the store's time of the entry"),
        figure("auth_users", "email_confirmed_at", S::computed, K::time, "accounts"),
        figure("auth_sessions", "expires_at", S::computed, K::time, "accounts: the session's end"),
        figure("invitation_codes", "expires_at", S::computed, K::time, "invitations: the code's end"),
        figure("passcode_attempts", "failed_at", S::computed, K::time, "passcode checks"),
        figure("passcode_locks", "locked_until", S::computed, K::time, "passcode checks"),
        figure("sign_in_failures", "failures", S::computed, K::count, "sign-in checks"),
        figure("sign_in_failures", "locked_until", S::computed, K::time, "sign-in checks"),
        figure("storage_objects", "size", S::computed, K::count, "the stored picture's bytes"),
        figure("migration_rejects", "row_id", S::computed, K::count, "the upgrade that set the row aside"),
        figure("migration_rejects", "set_aside_at", S::computed, K::time, "the upgrade that set the row aside"),
        figure("migration_rejects", "reported_at", S::computed, K::time, "the notice to an admin"),
    };
    // When a row went in and last changed: the writer's time, the store's
    // when none is sent.
    const auto rowTimes = [&figures](const char* table, bool updated) {
        // Appends to the list being built, which the lambda holds by reference, so it has to run
        // before the list is returned.
        figures.append(figure(table, "created_at", S::entered, K::time, "the store's time when none is sent"));
        if (updated)
            figures.append(figure(table, "updated_at", S::entered, K::time, "the writer's time; the store's when none is sent"));
    };
    // Tables whose created_at already stands in the list above are left out of both loops. Naming
    // one here as well would give the column two entries, and the index would keep the later one,
    // with source entered in place of the first one's.
    for (const char* table : {"restaurants", "restaurant_members", "restaurant_branding", "restaurant_order_settings", "restaurant_push_tokens",
                              "inventory_items", "kobu_workforce_staff", "kobu_restaurant_owners", "auth_users", "storage_objects"})
        rowTimes(table, true);
    // These tables get created_at alone; no updated_at is registered for them.
    for (const char* table : {"menu_items", "menu_variants", "menu_categories", "menu_inventory_recipes", "platform_admins", "auth_sessions",
                              "invitation_codes", "passcode_attempts"})
        rowTimes(table, false);
    return figures;
}

// orders and subtotal become "orders.subtotal". Building the index and looking a column up both go
// through here, so the two spellings cannot drift apart.
QString key(const QString& table, const QString& column) { return table + QLatin1Char('.') + column; }

// Holds places in the list rather than copies of entries, so it is right only as long as
// storeFigures() keeps its order and length, which it does once built.
const QHash<QString, qsizetype>& figureIndex()
{
    // A local static is filled on the first call, and C++ makes other threads wait until it is
    // ready.
    static const QHash<QString, qsizetype> index = [] {
        QHash<QString, qsizetype> made;
        const QList<StoreFigure>& figures = storeFigures();
        // insert replaces an earlier value under the same key, so of two entries for one column
        // the last would be found.
        for (qsizetype i = 0; i < figures.size(); ++i)
            made.insert(key(QLatin1String(figures[i].table), QLatin1String(figures[i].column)), i);
        return made;
    }();
    return index;
}

// 23514 is PostgreSQL's code for a violated CHECK, so a caller handles a refusal by the register
// and one by the schema in the same way.
BackendError figureRefused(const QString& message)
{
    return BackendError(message, QStringLiteral("23514"));
}

// The shortest decimal text that reads back as the value.
QString shortestText(double value)
{
    // The longest fixed text of a finite double is well below 400 characters: about 309 digits for
    // the largest, somewhat over 320 for the smallest.
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    if (written.ec != std::errc())
        return QString::number(value, 'g', 17);
    // to_chars writes no closing zero, so the length has to come from the end pointer.
    return QString::fromLatin1(text, written.ptr - text);
}

// Covers a variant with no type, a typed one without a value, and one that holds a nullptr.
bool isNullValue(const QVariant& value)
{
    return !value.isValid() || value.isNull() || value.typeId() == QMetaType::Nullptr;
}

} // namespace

// Made on the first call and const from then on; storeFigure() hands out addresses inside it,
// which a later change to the list would leave dangling.
const QList<StoreFigure>& storeFigures()
{
    static const QList<StoreFigure> figures = registered();
    return figures;
}

// The pointer leads into the static list: the caller does not own it and may keep it.
const StoreFigure* storeFigure(const QString& table, const QString& column)
{
    const auto found = figureIndex().constFind(key(table, column));
    return found == figureIndex().constEnd() ? nullptr : &storeFigures().at(*found);
}

// Counts the characters after the point. 12.5 gives "12.5", four characters with the point at
// place 2, so 4 - 2 - 1 = 1; 100 has no point and gives 0. The fixed format matters, because a
// small number in exponent form could show no decimals at all.
int decimalsOf(double value)
{
    // Infinity and not a number have no decimals to count, so the decimals test lets them by;
    // where a column has refusal words, the bound test stops them.
    if (!std::isfinite(value))
        return 0;
    char text[400];
    const auto written = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    // A number that cannot be written out counts as having too many decimals, so it is refused
    // rather than let through.
    if (written.ec != std::errc())
        return std::numeric_limits<int>::max();
    // Searches only the characters written, as the rest of the buffer is not set.
    const char* point = static_cast<const char*>(std::memchr(text, '.', size_t(written.ptr - text)));
    return point ? int(written.ptr - point - 1) : 0;
}

// Throws at the first column that breaks a rule, so a row with two bad figures reports one of
// them. The row itself is not changed: no value is rounded or dropped here.
void checkEnteredFigures(const QString& table, const Row& values)
{
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const StoreFigure* figure = storeFigure(table, it.key());
        // A column the register does not name is not judged, and null is left to the schema's own
        // NOT NULL.
        if (!figure || isNullValue(it.value()))
            continue;
        // With words, a computed column refuses whatever is sent, even 0, as orders.total does.
        // Without words it passes here, and the rule named in its entry settles the value.
        if (figure->source == FigureSource::computed) {
            if (figure->refusal)
                throw figureRefused(QLatin1String(figure->refusal));
            continue;
        }
        // enteredOn is a list parted by spaces, matched whole against the movement_type sent in
        // the same row. For total_cost that is "purchase"; on other types the cost is not typed by
        // a person, so its decimals are not held.
        if (figure->enteredOn
            && !QString::fromLatin1(figure->enteredOn).split(QLatin1Char(' ')).contains(values.value(QStringLiteral("movement_type")).toString()))
            continue;
        // The two tests are independent. A checked GST snapshot is bounded but not held, although
        // its entry says 2 decimals; a typed price is held but not bounded.
        const bool bounded = figure->refusal != nullptr;
        const bool held = figure->source == FigureSource::entered && figure->decimals >= 0;
        // Has to come before the value is read as a number: times and dates are registered too,
        // and their texts would be refused as no number.
        if (!bounded && !held)
            continue;
        // A text that is no number is refused as the direct write refuses it.
        const double number = storeValue(ColumnKind::Real, it.value(), it.key()).toDouble();
        // Written as a negated "inside" so that not a number, for which both comparisons are
        // false, is refused too. Both ends belong to the range: 0 and 100 pass, 100.5 does not.
        if (bounded && !(number >= figure->least && number <= figure->most))
            throw figureRefused(QLatin1String(figure->refusal));
        // 99.90 reads as "99.9" and passes with one decimal, 99.999 has three and is refused.
        // Nothing is rounded first, so a client that sends the raw sum of 0.1 and 0.2 is refused
        // and has to round before sending.
        if (held && decimalsOf(number) > figure->decimals) {
            const QString kept = figure->kind == FigureKind::rate ? QStringLiteral("rates are kept to two decimals, as bills charge them")
                                                                  : QStringLiteral("amounts are kept to the paisa");
            // The words say "two decimals" outright, which holds because the entries that reach
            // this line all keep 2. An entry with another number would need this text changed as
            // well.
            throw figureRefused(QStringLiteral("%1 has more than two decimals (%2): %3.")
                                    .arg(fieldPhrase(table, it.key()), shortestText(number), kept));
        }
    }
}

} // namespace kobu
