/*
 * Turns one audit row into two texts: what happened and why. A row is wrapped in an AuditEntry and
 * then an AuditRowView, which prepares the lowered action, the movement type and the source type
 * that the sentence builders share. whatFor tries families of builders in a fixed order; a builder
 * that returns an optional may decline, and control then moves on until fallbackSentence answers.
 * whyFor looks for a reason in the fields, then in the plain summary, then in signs of Velor. The
 * order of the tests matters, because one action can satisfy several of them.
 */
#include "app/features/audit_log/audit_text.h"

#include "app/features/audit_log/audit_entry.h"

#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/row_values.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

namespace kobu {

namespace {

const QString& key(const char* name)
{
    return auditKey(name);
}

// A stored map's field in place; an invalid value when absent.
const QVariant& at(const QVariantMap& map, const char* name)
{
    // The result refers into the map itself, so the map must live as long as the reference is
    // used. Inside one expression, as the callers here do it, that holds.
    const auto found = map.constFind(key(name));
    return found == map.cend() ? AuditFields::absent() : *found;
}

// Same call shape as the map version, so that orderLabelFrom can work on both kinds. Both
// overloads must stay above that template, which looks up the name at() where it is defined.
const QVariant& at(const AuditFields& fields, const char* name)
{
    return fields[name];
}

// The first order label or number of the maps, in their order.
template <typename Maps>
QString orderLabelFrom(const Maps& maps)
{
    // The loop finishes one map before it looks at the next, so a number in an earlier map wins
    // over a label in a later one. A stored label is returned as it is; a number gets the word in
    // front, and both "57" and "#57" become "Order #57". Empty when no map holds either field.
    for (const auto* map : maps) {
        const QString label = auditCleanText(at(*map, "order_label"));
        if (!label.isEmpty())
            return label;
        const QString number = auditCleanText(at(*map, "order_number"));
        if (!number.isEmpty())
            return number.startsWith(QLatin1Char('#')) ? QStringLiteral("Order ") + number : QStringLiteral("Order #") + number;
    }
    return {};
}

// Differs from first120 and first80 only in the number handed to auditFirstOf. The order of the
// values is the order of preference, so swapping two of them changes which field a sentence shows.
QString first(std::initializer_list<AuditValueRef> values)
{
    return auditFirstOf(values, 220);
}

QString first120(std::initializer_list<AuditValueRef> values)
{
    return auditFirstOf(values, 120);
}

QString first80(std::initializer_list<AuditValueRef> values)
{
    return auditFirstOf(values, 80);
}

QString clean(const QVariant& value)
{
    return auditCleanText(value);
}

QString money(const QVariant& value)
{
    return auditMoneyOrBlank(value);
}

QString qty(const QVariant& value)
{
    return auditQuantityText(value);
}

QString orDefault(const QString& text, const QString& fallback)
{
    return text.isEmpty() ? fallback : text;
}

// The formatter form of money(), for the change lines. Going through the same function keeps an
// amount in a "changed" line written like an amount in a full sentence.
const AuditFormatter kMoney = [](const QVariant& v) { return auditMoneyOrBlank(v); };

// What every family reads of one row, prepared once.
struct AuditRowView {
    // Keeps references into the entry, so the entry must outlive the view. The members are
    // initialised in the order they are declared: storedAction has to stay declared before action,
    // which is made from it.
    explicit AuditRowView(const AuditEntry& source)
        : entry(source)
        , fresh(source.fresh)
        , old(source.old)
        , meta(source.meta)
        , details(source.details)
        , storedAction(stringValue(source.columns["action"]))
        , action(auditLowered(storedAction))
        , entityLabel(source.columns["entity_label"])
    {
        // New data wins over meta, and meta over details; in meta the field is called operation.
        // The result is lowered, so the comparisons further down use lower-case literals.
        movementType = auditLowered(first({n("movement_type"), m("operation"), d("movement_type")}));
        sourceType = auditLowered(first({n("source_type"), m("source"), d("source_type")}));
        // One of three signs is enough: the action's name, the source or the movement type. The
        // action "velor.recipe.updated" sets this flag as well, although it is no deduction, so
        // whatFor has to test for recipes before it tests this flag.
        velorDeduction = auditHolds(action, u"velor") || sourceType == QLatin1String("velor") ||
                         movementType == QLatin1String("serve_deduction");
    }

    // The ingredient, amount and order of a stock or Velor row, read when
    // such a sentence first asks for them; most rows never do.
    struct StockParts {
        QString ingredient;
        QString quantity;
        QString unit;
        QString amount;
        QString orderLabel;
    };
    // Fills the cache on the first call and returns the same parts afterwards. The reference
    // belongs to the view and ends with it. The method is const but writes m_stock, so one view
    // must not be used from two threads at once.
    const StockParts& stock() const
    {
        if (m_stock)
            return *m_stock;
        StockParts& parts = m_stock.emplace();
        // New data comes first and old data last, so a deleted ingredient, whose name may be left
        // only in the old data, can still be named.
        parts.ingredient = first({n("inventory_item_name"), m("ingredient_name"), d("inventory_item_name"), entityLabel, n("name"),
                                  o("name")});
        // Takes the first of the three fields that gives a readable quantity and stops there. The
        // order is the preference, and quantity stays empty when none of them does.
        for (const char* name : {"base_quantity_abs", "entered_quantity", "quantity_delta_base"}) {
            parts.quantity = auditQuantityText(n(name), true);
            if (!parts.quantity.isEmpty())
                break;
        }
        parts.unit = first({n("base_unit"), n("entered_unit"), d("base_unit")});
        parts.amount = auditQuantityUnitText(parts.quantity, parts.unit);
        // Old data comes last here, so an order named in the new data, meta or details wins over a
        // previous one.
        const AuditFields* const maps[] = {&fresh, &meta, &details, &old};
        parts.orderLabel = orderLabelFrom(maps);
        return parts;
    }

    const QVariant& n(const char* name) const { return fresh[name]; }
    const QVariant& o(const char* name) const { return old[name]; }
    const QVariant& m(const char* name) const { return meta[name]; }
    const QVariant& d(const char* name) const { return details[name]; }

    const AuditEntry& entry;
    const AuditFields& fresh;
    const AuditFields& old;
    const AuditFields& meta;
    const AuditFields& details;
    // Kept in its stored case for auditHumanActionLabel, while the lowered action beside it serves
    // the comparisons.
    QString storedAction;
    QString action;
    const QVariant& entityLabel;
    QString movementType;
    QString sourceType;
    bool velorDeduction = false;

private:
    // Empty until stock() is first called. It is mutable so that the builders can take the view as
    // const and still share the parts.
    mutable std::optional<StockParts> m_stock;
};

// Reads the verb from the end of the action. With generatedOtherwise true,
// "order.bill_pdf_generated" matches neither ending and gives "generated"; with false, whatever
// does not end in "printed" gives "shared". Callers pass false where only the printed and shared
// actions can reach them.
QString verbOf(const QString& action, bool generatedOtherwise)
{
    if (action.endsWith(QLatin1String("printed")))
        return QStringLiteral("printed");
    if (action.endsWith(QLatin1String("shared")) || !generatedOtherwise)
        return QStringLiteral("shared");
    return QStringLiteral("generated");
}

// ---- orders, bills, POS, analytics, owner tabs ----

std::optional<QString> orderSentence(const AuditRowView& r)
{
    const QString& a = r.action;
    // The new number wins over the old one, and the entity label is the last resort before the
    // plain word "Order". Each sentence below starts with or contains this text, so it must not be
    // empty.
    const QString order = orDefault(first120({r.n("order_number"), r.o("order_number"), r.entityLabel}), QStringLiteral("Order"));
    if (a == QLatin1String("order.status.accepted") || a == QLatin1String("order.status.updated"))
        return order + QStringLiteral(" status changed from ") + auditNotSetText(r.o("status")) + QStringLiteral(" to ") +
               auditNotSetText(r.n("status")) + QLatin1Char('.');
    if (a == QLatin1String("order.completed"))
        return order + QStringLiteral(" completed and marked Served.");
    if (a == QLatin1String("order.cancelled"))
        return order + QStringLiteral(" cancelled.");
    if (a == QLatin1String("order.edited")) {
        // A stored change summary says more than a total, so it is tried first; the new total is
        // used only without one, and a row with neither still gets a full sentence.
        const QString change = auditCleanText(r.n("change_summary"), 360);
        if (!change.isEmpty())
            return order + QStringLiteral(" edited: ") + change + QLatin1Char('.');
        const QString total = money(r.n("grand_total"));
        if (!total.isEmpty())
            return order + QStringLiteral(" edited. New total: ") + total + QLatin1Char('.');
        return order + QStringLiteral(" edited.");
    }
    if (a == QLatin1String("order.payment_method_set")) {
        const QString method = auditPaymentLabel(r.n("payment_method"));
        QStringList amounts;
        const QString upi = money(r.n("upi_amount"));
        const QString cash = money(r.n("cash_amount"));
        // Zero is recognised by its written form, so this literal has to match what
        // auditMoneyOrBlank writes for zero. A blank amount and a zero amount are both left out: a
        // payment with only a cash part names Cash alone in the brackets, and with no parts the
        // brackets go too.
        const QString zero = QStringLiteral("₹0");
        if (!upi.isEmpty() && upi != zero)
            amounts << QStringLiteral("UPI ") + upi;
        if (!cash.isEmpty() && cash != zero)
            amounts << QStringLiteral("Cash ") + cash;
        if (amounts.isEmpty())
            return order + QStringLiteral(" payment method set to ") + method + QLatin1Char('.');
        return order + QStringLiteral(" payment method set to ") + method + QStringLiteral(" (") + amounts.join(QStringLiteral(", ")) +
               QStringLiteral(").");
    }
    if (a == QLatin1String("order.payment_completed")) {
        const QString total = money(r.n("total_amount"));
        // Without a total the payment method is left out too, and the sentence ends at "marked
        // paid".
        if (total.isEmpty())
            return order + QStringLiteral(" payment marked paid.");
        return order + QStringLiteral(" payment marked paid for ") + total + QStringLiteral(" via ") +
               auditPaymentLabel(r.n("payment_method")) + QLatin1Char('.');
    }
    if (a == QLatin1String("order.bill_printed") || a == QLatin1String("order.bill_shared") ||
        a == QLatin1String("order.bill_pdf_generated")) {
        const QString document = orDefault(first80({r.n("document_type"), r.m("document_type")}), QStringLiteral("Bill"));
        return document + QLatin1Char(' ') + verbOf(a, true) + QStringLiteral(" for ") + order + QLatin1Char('.');
    }
    if (a == QLatin1String("merged_order.created")) {
        // The creation row prefers the number in the new data, while the print and share rows
        // below prefer the entity label. Both fall back to the other one.
        const QString bill = first120({r.n("merged_order_number"), r.entityLabel});
        const QString head = bill.isEmpty() ? QStringLiteral("Merged bill") : QStringLiteral("Merged bill ") + bill;
        const QString count = clean(r.n("source_order_count"));
        const QString from = count.isEmpty() ? QString() : QStringLiteral(" from ") + count + QStringLiteral(" order(s)");
        const QString amount = money(r.n("grand_total"));
        const QString total = amount.isEmpty() ? QString() : QStringLiteral(" Total: ") + amount;
        // The count and the total can each be missing. With bill "M7", count 3 and no total this
        // gives "Merged bill M7 created from 3 order(s)."; a total follows the full stop as a
        // piece of its own.
        return head + QStringLiteral(" created") + from + QLatin1Char('.') + total;
    }
    if (a == QLatin1String("merged_order.bill_printed") || a == QLatin1String("merged_order.bill_shared")) {
        const QString bill = first120({r.entityLabel, r.n("merged_order_number")});
        const QString target = bill.isEmpty() ? QStringLiteral("merged bill") : QStringLiteral("merged bill ") + bill;
        const QString document = orDefault(first80({r.n("document_type"), r.m("document_type")}), QStringLiteral("Merged bill"));
        return document + QLatin1Char(' ') + verbOf(a, false) + QStringLiteral(" for ") + target + QLatin1Char('.');
    }
    if (a == QLatin1String("daily_closing_report.printed") || a == QLatin1String("daily_closing_report.shared")) {
        const QString date = first80({r.n("report_date"), r.m("report_date")});
        const QString verb = verbOf(a, false);
        if (date.isEmpty())
            return QStringLiteral("Daily Closing Report ") + verb + QLatin1Char('.');
        return QStringLiteral("Daily Closing Report ") + verb + QStringLiteral(" for ") + date + QLatin1Char('.');
    }
    // Declining is part of the flow: "order.owner_tabbed" has the "order." prefix but no sentence
    // here, and reaches ownerTabSentence only because this returns nothing.
    return std::nullopt;
}

QString posSentence(const AuditRowView& r)
{
    QString label = first120({r.n("order_number"), r.entityLabel});
    // A label that already begins with "ORD" or "Order" is kept, so the word is not written twice;
    // the test minds upper and lower case. "ORD-57" stays as it is, and "57" becomes "Order #57".
    if (label.isEmpty())
        label = QStringLiteral("POS order");
    else if (!label.startsWith(QLatin1String("ORD")) && !label.startsWith(QLatin1String("Order")))
        label = QStringLiteral("Order #") + label;
    // Each part is added only when present, and the join supplies the commas. A count of 3, no
    // total and the type "Dine In" give "with 3 cart item(s), Dine In."; with no parts at all the
    // word "with" is dropped too.
    QStringList parts;
    const QString count = clean(r.n("item_count"));
    if (!count.isEmpty())
        parts << count + QStringLiteral(" cart item(s)");
    const QString total = money(r.n("grand_total"));
    if (!total.isEmpty())
        parts << total;
    const QString type = clean(r.n("order_type"));
    if (!type.isEmpty())
        parts << type;
    if (parts.isEmpty())
        return label + QStringLiteral(" created from POS.");
    return label + QStringLiteral(" created from POS with ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
}

QString analyticsSentence(const AuditRowView& r)
{
    QStringList parts;
    // The two texts live in the braced list for the whole loop, so taking them by reference is
    // valid. Mode comes before range, each from the new data first and from meta second.
    for (const QString& part : {first80({r.n("mode"), r.m("mode")}), first120({r.n("range"), r.m("range")})}) {
        if (!part.isEmpty())
            parts << part;
    }
    if (parts.isEmpty())
        return QStringLiteral("Analytics PDF report shared.");
    return QStringLiteral("Analytics PDF report shared for ") + parts.join(QStringLiteral(" • ")) + QLatin1Char('.');
}

// Amount and items carry their own leading space and full stop, so either can be empty without
// leaving a stray mark. The closing sentence on payouts is added whatever the row holds.
QString ownerTabSentence(const AuditRowView& r)
{
    const QString order = orDefault(first120({r.n("order_number"), r.entityLabel}), QStringLiteral("Order"));
    const QString owner = orDefault(first120({r.n("owner_name"), r.o("owner_name")}), QStringLiteral("the selected owner"));
    const QString total = money(r.n("tab_total"));
    const QString amount = total.isEmpty() ? QString() : QStringLiteral(" Amount: ") + total + QLatin1Char('.');
    const QString count = clean(r.n("item_count"));
    const QString items = count.isEmpty() ? QString() : QStringLiteral(" Items: ") + count + QLatin1Char('.');
    return order + QStringLiteral(" marked as Owner Tab for ") + owner + QLatin1Char('.') + amount + items +
           QStringLiteral(" This amount is deducted from that owner during payout calculation and redistributed to the other "
                          "owners.");
}

// The store takes a cancelled order off its owner's tab in the same step.
QString ownerTabRemovedSentence(const AuditRowView& r)
{
    const QString order = orDefault(first120({r.n("order_number"), r.o("order_number"), r.entityLabel}), QStringLiteral("Order"));
    // Owner and total are read from the old data, because this row tells of an entry that was
    // removed; the new data is used only for the order number.
    const QString owner = orDefault(first120({r.o("owner_name")}), QStringLiteral("its owner"));
    const QString total = money(r.o("tab_total"));
    return order + QStringLiteral(" cancelled: its Owner Tab entry") + (total.isEmpty() ? QString() : QStringLiteral(" of ") + total) +
           QStringLiteral(" for ") + owner + QStringLiteral(" was removed, so payouts no longer charge it to that owner.");
}

// ---- workforce and ownership ----

QString rangePart(const AuditRowView& r)
{
    // Brings its own leading words, so a caller can append it directly, and an absent range adds
    // nothing.
    const QString range = first120({r.n("date_range")});
    return range.isEmpty() ? QString() : QStringLiteral(" for ") + range;
}

// For sentences that name each figure of a calculation, such as "additions" and "deductions". A
// blank there would leave a label without a value, so a missing amount is written as zero.
// Elsewhere money() is used, so that a blank can drop the whole piece.
QString moneyOrZero(const QVariant& value)
{
    return orDefault(money(value), QStringLiteral("₹0"));
}

std::optional<QString> workforceSentence(const AuditRowView& r)
{
    const QString& a = r.action;
    // Staff and owner are read from the same kinds of field, new before old and the entity label
    // last, so a deletion can take its name from the old data. Both are left blank when nothing is
    // found, because updates and deletions use different wording for an unnamed record.
    const QString staff =
        first120({r.n("staff_name"), r.n("name"), r.o("staff_name"), r.o("name"), r.entityLabel});
    const QString owner =
        first120({r.n("owner_name"), r.n("name"), r.o("owner_name"), r.o("name"), r.entityLabel});
    const QString who = orDefault(staff, QStringLiteral("Staff Member"));
    if (a == QLatin1String("tavin.staff.created")) {
        const QVariant roleLabel = r.n("role_label");
        // The readable label wins, and the stored category is used only when the label is null.
        // Either one goes through auditTavinRoleLabel, so "chef" is written as "Cook" whichever
        // field held it.
        const QString role = auditTavinRoleLabel(isNullValue(roleLabel) ? r.n("role_category") : roleLabel);
        return QStringLiteral("Staff payroll record created for ") + who + QStringLiteral(". Role: ") + role +
               QStringLiteral(". Monthly salary: ") + orDefault(money(r.n("salary_amount")), QStringLiteral("not set")) +
               QLatin1Char('.');
    }
    if (a == QLatin1String("tavin.staff.updated")) {
        QStringList lines;
        auditAddChangeIfPresent(lines, r.old, r.fresh, "name", QStringLiteral("Name"));
        auditAddChangeIfPresent(lines, r.old, r.fresh, "role_category", QStringLiteral("Role"),
                                [](const QVariant& v) { return auditTavinRoleLabel(v); });
        auditAddChangeIfPresent(lines, r.old, r.fresh, "salary_amount", QStringLiteral("Monthly salary"), kMoney);
        const QString record = staff.isEmpty() ? QStringLiteral("staff payroll record") : staff + QStringLiteral(" staff payroll record");
        // No change line means that none of the three fields above had a change to tell. The row
        // then reads as a save instead of ending after "changed:".
        if (lines.isEmpty())
            return QStringLiteral("Saved ") + record + QLatin1Char('.');
        return record + QStringLiteral(" changed: ") + lines.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    if (a == QLatin1String("tavin.staff.deleted")) {
        const QString what = staff.isEmpty() ? QStringLiteral("a staff payroll record")
                                             : staff + QStringLiteral(" from the active Workforce Ledger");
        return QStringLiteral("Deleted ") + what + QStringLiteral(". Salary history remains available in reports and Audit Logs.");
    }
    if (a == QLatin1String("tavin.staff.attendance_recorded")) {
        const QString date = auditTavinDateText(r.n("attendance_date"));
        const QVariant statusLabel = r.n("status_label");
        // A null label falls back to the stored status. Both pass through the same function, which
        // turns "half_day" into "Half Day" and lets a text that is already readable through.
        const QString status = auditTavinAttendanceLabel(isNullValue(statusLabel) ? r.n("status") : statusLabel);
        const QString remarks = clean(r.n("remarks"));
        return QStringLiteral("Attendance recorded for ") + who + (date.isEmpty() ? QString() : QStringLiteral(" on ") + date) +
               QStringLiteral(": ") + status + QLatin1Char('.') +
               (remarks.isEmpty() ? QString() : QStringLiteral(" Remarks: ") + remarks + QLatin1Char('.'));
    }
    if (a == QLatin1String("tavin.staff.salary_adjustment_added")) {
        // Only the exact word "deduction", in either case, counts as one. A missing or different
        // type is told as an addition.
        const bool deduction = auditLowered(auditCleanText(r.n("adjustment_type"), 80)) == QLatin1String("deduction");
        const QString amount = money(r.n("amount"));
        const QString date = auditTavinDateText(r.n("adjustment_date"));
        const QString reason = clean(r.n("reason"));
        return QStringLiteral("Salary ") + (deduction ? QStringLiteral("deduction") : QStringLiteral("addition")) +
               QStringLiteral(" added for ") + who + (amount.isEmpty() ? QString() : QStringLiteral(": ") + amount) +
               (date.isEmpty() ? QString() : QStringLiteral(" on ") + date) + QLatin1Char('.') +
               (reason.isEmpty() ? QString() : QStringLiteral(" Reason: ") + reason + QLatin1Char('.'));
    }
    if (a == QLatin1String("tavin.staff.salary_payment_saved")) {
        // Each figure goes through moneyOrZero, so the sentence keeps its four amounts in the same
        // order even when the row lacks some of them.
        return QStringLiteral("Salary payment saved for ") + who + rangePart(r) + QStringLiteral(". Base: ") +
               moneyOrZero(r.n("base_salary")) + QStringLiteral("; additions: ") + moneyOrZero(r.n("additions_total")) +
               QStringLiteral("; deductions: ") + moneyOrZero(r.n("deductions_total")) + QStringLiteral("; final paid: ") +
               moneyOrZero(r.n("final_paid_amount")) + QLatin1Char('.');
    }
    if (a == QLatin1String("tavin.owner.created")) {
        const QString percent = auditPercentText(r.n("share_percent"));
        return QStringLiteral("Owner record created for ") + orDefault(owner, QStringLiteral("Owner")) +
               (percent.isEmpty() ? QString() : QStringLiteral(" with ") + percent + QStringLiteral(" ownership share")) +
               QLatin1Char('.');
    }
    if (a == QLatin1String("tavin.owner.updated")) {
        QStringList lines;
        auditAddChangeIfPresent(lines, r.old, r.fresh, "name", QStringLiteral("Name"));
        auditAddChangeIfPresent(lines, r.old, r.fresh, "share_percent", QStringLiteral("Ownership share"),
                                [](const QVariant& v) { return auditPercentText(v); });
        const QString record = owner.isEmpty() ? QStringLiteral("owner record") : owner + QStringLiteral(" owner record");
        // As with staff, an update without a change line is told as a save of the record, named
        // when the owner is known.
        if (lines.isEmpty())
            return QStringLiteral("Saved ") + record + QLatin1Char('.');
        return record + QStringLiteral(" changed: ") + lines.join(QStringLiteral("; ")) + QLatin1Char('.');
    }
    if (a == QLatin1String("tavin.owner.deleted")) {
        const QString what = owner.isEmpty() ? QStringLiteral("an owner record")
                                             : owner + QStringLiteral(" from the active Ownership Ledger");
        return QStringLiteral("Deleted ") + what +
               QStringLiteral(". Existing Owner Tab records remain available in reports and Audit Logs.");
    }
    if (a == QLatin1String("tavin.payout.report_generated")) {
        // The method and the owners' shares are optional pieces and vanish when blank. The amounts
        // before them are fixed and show zero when missing.
        const QString method = first120({r.n("deduction_mode_label")});
        const QString shares = auditTavinOwnerSharesText(r.n("owner_shares"));
        return QStringLiteral("Ownership payout report generated") + rangePart(r) + QStringLiteral(". Profit pool: ") +
               moneyOrZero(r.n("profit_pool")) + QStringLiteral("; owner tabs applied: ") + moneyOrZero(r.n("owner_tab_total")) +
               QStringLiteral("; salary paid: ") + moneyOrZero(r.n("salary_paid_total")) + QStringLiteral("; stock deduction: ") +
               moneyOrZero(r.n("stock_deduction_total")) + (method.isEmpty() ? QString() : QStringLiteral("; method: ") + method) +
               QLatin1Char('.') + (shares.isEmpty() ? QString() : QStringLiteral(" Final owner shares: ") + shares + QLatin1Char('.'));
    }
    // An action with the "tavin." prefix but no sentence here goes on through the later tests of
    // whatFor, and ends in the fallback unless one of them matches.
    return std::nullopt;
}

// ---- menu and stock item tax ----

QString taxSentence(const AuditRowView& r, bool menuItem)
{
    const QString subject = orDefault(first({r.n("name"), r.o("name"), r.entityLabel}),
                                      menuItem ? QStringLiteral("This item") : QStringLiteral("This stock item"));
    return auditTaxChangeText(subject, menuItem, r.fresh.map(), r.old.map());
}

// ---- settings and users ----

QString shareFormatter(const QVariant& value)
{
    // An unset share is shown as 50%, so a change from unset to 60 reads as a change from 50%. The
    // sentence for unchanged charges uses the same default, and the two must agree.
    const QString text = qty(value);
    return text.isEmpty() ? QStringLiteral("50%") : text + QLatin1Char('%');
}

// Joins change lines with semicolons under one final full stop. The empty case is kept apart so
// that no lone full stop is returned.
QString linesOrEmpty(const QStringList& lines)
{
    return lines.isEmpty() ? QString() : lines.join(QStringLiteral("; ")) + QLatin1Char('.');
}

std::optional<QString> settingsSentence(const AuditRowView& r)
{
    const QString& a = r.action;
    const AuditFields& o = r.old;
    const AuditFields& n = r.fresh;
    if (a == QLatin1String("settings.restaurant_access.updated"))
        return QStringLiteral("Restaurant access changed from ") + auditOnOffLabel(r.o("is_active")) + QStringLiteral(" to ") +
               auditOnOffLabel(r.n("is_active")) + QLatin1Char('.');
    if (a == QLatin1String("settings.opening_hours.updated")) {
        // Only the schedule switch and the two times are compared. If none of them gives a line,
        // the row's own summary is shown instead of an empty text.
        QStringList lines;
        auditAddChangeIfPresent(lines, o, n, "auto_access_enabled", QStringLiteral("Auto access schedule"),
                                [](const QVariant& v) { return auditOnOffLabel(v); });
        const AuditFormatter time = [](const QVariant& v) { return auditTimeValue(v); };
        auditAddChangeIfPresent(lines, o, n, "opening_time", QStringLiteral("Opening time"), time);
        auditAddChangeIfPresent(lines, o, n, "closing_time", QStringLiteral("Closing time"), time);
        return lines.isEmpty() ? auditPlainSummary(r.entry) : linesOrEmpty(lines);
    }
    if (a == QLatin1String("settings.app_appearance.updated"))
        return QStringLiteral("App appearance changed from ") + auditAppearanceLabel(r.o("app_appearance")) + QStringLiteral(" to ") +
               auditAppearanceLabel(r.n("app_appearance")) + QLatin1Char('.');
    if (a == QLatin1String("settings.branding.upi_updated"))
        return QStringLiteral("UPI ID changed from ") + auditNotSetText(r.o("upi_id")) + QStringLiteral(" to ") +
               auditNotSetText(r.n("upi_id")) + QLatin1Char('.');
    if (a == QLatin1String("settings.branding.image_uploaded"))
        return auditNotSetText(r.entityLabel, QStringLiteral("Branding image")) + QStringLiteral(" uploaded.");
    if (a == QLatin1String("settings.branding.image_removed"))
        return auditNotSetText(r.entityLabel, QStringLiteral("Branding image")) + QStringLiteral(" removed.");
    if (a == QLatin1String("settings.branding.updated")) {
        QStringList lines;
        // The order of this table is the order in which the changes are listed. The labels go
        // through QLatin1String, so a new one has to be plain Latin-1 text.
        const std::pair<const char*, const char*> fields[] = {
            {"restaurant_name", "Restaurant name"}, {"restaurant_name_font", "Restaurant name font"},
            {"hero_tagline", "Tagline"},             {"business_address", "Address"},
            {"phone_number", "Phone number"},        {"whatsapp", "WhatsApp number"},
            {"gstin", "GSTIN"},                      {"fssai", "FSSAI"}};
        for (const auto& [field, label] : fields)
            auditAddChangeIfPresent(lines, o, n, field, QLatin1String(label));
        // A passcode change is saved with the branding form; its data never
        // holds the passcode, so only the summary tells it apart.
        if (auditPlainSummary(r.entry) == QLatin1String("Admin passcode saved."))
            return lines.isEmpty() ? QStringLiteral("Admin passcode changed.") : QStringLiteral("Admin passcode changed. ") + linesOrEmpty(lines);
        return lines.isEmpty() ? QStringLiteral("Branding settings saved.") : linesOrEmpty(lines);
    }
    if (a == QLatin1String("settings.printer.updated") || a == QLatin1String("settings.printer.removed")) {
        // The label is preferred to the printer type, and the old type is read last, which still
        // names a printer that has just been removed.
        const QString printer =
            orDefault(first120({r.entityLabel, r.n("printer_type"), r.o("printer_type")}), QStringLiteral("Printer"));
        if (a == QLatin1String("settings.printer.removed"))
            return printer + QStringLiteral(" removed.");
        QStringList lines;
        // The field names double as labels here. They stay in lower case because each line follows
        // the printer's name within the same sentence.
        for (const char* field : {"name", "address", "host", "port", "device"})
            auditAddChangeIfPresent(lines, o, n, field, QLatin1String(field));
        auditAddChangeIfPresent(lines, o, n, "paper_size", QStringLiteral("paper size"),
                                [](const QVariant& v) { return auditPaperSizeLabel(v); });
        if (lines.isEmpty())
            return printer + QStringLiteral(" settings changed.");
        return printer + QLatin1Char(' ') + linesOrEmpty(lines);
    }
    if (a == QLatin1String("settings.preassigned_charges.updated")) {
        QStringList lines;
        auditAddChangeIfPresent(lines, o, n, "packaging_per_item", QStringLiteral("Packaging / item"), kMoney);
        auditAddChangeIfPresent(lines, o, n, "delivery_charge", QStringLiteral("Delivery charge"), kMoney);
        auditAddChangeIfPresent(lines, o, n, "cgst_split_percent", QStringLiteral("CGST share"), shareFormatter);
        auditAddChangeIfPresent(lines, o, n, "sgst_split_percent", QStringLiteral("SGST share"), shareFormatter);
        if (!lines.isEmpty())
            return linesOrEmpty(lines);
        // Reached when no compared value changed, so the sentence lists the saved values instead.
        // The default of 50 for a missing share matches shareFormatter.
        return QStringLiteral("Pre-assigned charges saved. Packaging: ") + money(r.n("packaging_per_item")) +
               QStringLiteral(", Delivery: ") + money(r.n("delivery_charge")) + QStringLiteral(", CGST share: ") +
               orDefault(qty(r.n("cgst_split_percent")), QStringLiteral("50")) + QStringLiteral("%, SGST share: ") +
               orDefault(qty(r.n("sgst_split_percent")), QStringLiteral("50")) + QStringLiteral("%.");
    }
    if (a == QLatin1String("settings.order_data.cleared")) {
        const QString range = auditDateRangeText(n.map());
        return QStringLiteral("Order data cleared") + (range.isEmpty() ? QString() : QStringLiteral(" for ") + range) +
               QStringLiteral(": ") + clean(r.n("deleted_orders")) + QStringLiteral(" order(s), ") +
               clean(r.n("deleted_order_items")) + QStringLiteral(" order item(s).");
    }
    if (a == QLatin1String("settings.custom_report_pdf_generated")) {
        const QString range = auditDateRangeText(n.map());
        return range.isEmpty() ? QStringLiteral("Custom PDF report shared.")
                               : QStringLiteral("Custom PDF report shared for ") + range + QLatin1Char('.');
    }
    if (a == QLatin1String("settings.menu_pdf_generated"))
        return QStringLiteral("Menu PDF shared.");
    if (a == QLatin1String("users.role.assigned"))
        return QStringLiteral("User access assigned: ") + auditRoleEmailText(n.map()) + QLatin1Char('.');
    // A removed role is described from the old data, while the assigned role and the renewed
    // invitation around it are described from the new data.
    if (a == QLatin1String("users.role.removed"))
        return QStringLiteral("User access removed: ") + auditRoleEmailText(o.map()) + QLatin1Char('.');
    if (a == QLatin1String("users.invitation.renewed"))
        return QStringLiteral("New invitation code made: ") + auditRoleEmailText(n.map()) + QLatin1Char('.');
    return std::nullopt;
}

// ---- Velor and the stock ledger ----

QString velorRecipeSentence(const AuditRowView& r)
{
    const QString target = first120({r.n("target_label"), r.o("target_label"), r.n("menu_item_name"), r.o("menu_item_name"), r.entityLabel});
    // A target that already contains the word Velor is dropped for the general subject, which
    // keeps the word from appearing twice. "Masala Tea" gives "Masala Tea Velor ingredients", and
    // "Velor base" gives just "Velor ingredients".
    const QString subject = !target.isEmpty() && !auditHolds(auditLowered(target), u"velor")
                                ? target + QStringLiteral(" Velor ingredients")
                                : QStringLiteral("Velor ingredients");
    // The most exact source is tried first: differences row by row, then the ingredient texts of
    // both sides, then the two counts. Each step is reached only when the ones before it found
    // nothing to say.
    const QString changes = auditVelorRecipeChangeText(auditMapList(r.o("recipes")), auditMapList(r.n("recipes")));
    if (!changes.isEmpty())
        return subject + QStringLiteral(": ") + changes + QLatin1Char('.');
    const QString was = auditRecipeText(r.o("ingredients"));
    const QString now = auditRecipeText(r.n("ingredients"));
    const QString wasCount = clean(r.o("ingredient_count"));
    const QString nowCount = clean(r.n("ingredient_count"));
    // A blank on one side only means that the recipe was added or removed. Equal texts are no
    // change, so they pass on to the counts.
    if (was.isEmpty() && !now.isEmpty())
        return subject + QStringLiteral(" added: ") + now + QLatin1Char('.');
    if (!was.isEmpty() && now.isEmpty())
        return subject + QStringLiteral(" removed. Previous: ") + was + QLatin1Char('.');
    if (!was.isEmpty() && !now.isEmpty() && was != now)
        return subject + QStringLiteral(" changed from ") + was + QStringLiteral(" to ") + now + QLatin1Char('.');
    // The counts are compared as cleaned text. With 3 before and 5 now the sentence says "changed
    // from 3 ingredient(s) to 5 ingredient(s)."
    if (!wasCount.isEmpty() && !nowCount.isEmpty() && wasCount != nowCount)
        return subject + QStringLiteral(" changed from ") + wasCount + QStringLiteral(" ingredient(s) to ") + nowCount +
               QStringLiteral(" ingredient(s).");
    return subject + QStringLiteral(" changed.");
}

QString velorDeductionSentence(const AuditRowView& r)
{
    const AuditRowView::StockParts& stock = r.stock();
    // Without an ingredient the row stands for the completed order as a whole, so the sentence
    // speaks of deductions in general and names the order if it can.
    if (stock.ingredient.isEmpty()) {
        if (stock.orderLabel.isEmpty())
            return QStringLiteral("Velor deductions were applied after Order Complete.");
        return QStringLiteral("Velor deductions were applied after completing ") + stock.orderLabel + QLatin1Char('.');
    }
    QString text = stock.amount.isEmpty() ? QStringLiteral("Deducted stock from ") + stock.ingredient
                                          : QStringLiteral("Deducted ") + stock.amount + QStringLiteral(" of ") + stock.ingredient;
    if (!stock.orderLabel.isEmpty())
        text += QStringLiteral(" for ") + stock.orderLabel;
    // The stock levels before and after are added only when both are known, since
    // auditStockChangeText returns nothing otherwise.
    const QString change = auditStockChangeText(r.fresh.map());
    if (!change.isEmpty())
        text += QStringLiteral(". Stock: ") + change;
    return text;
}

QString stockMovementSentence(const AuditRowView& r)
{
    const AuditRowView::StockParts& stock = r.stock();
    const QString ingredient = orDefault(stock.ingredient, QStringLiteral("ingredient"));
    // Already lowered by the view's constructor, and possibly taken from meta's operation or from
    // details, so it can be set on rows whose action says nothing about stock.
    const QString& type = r.movementType;
    const QString& amount = stock.amount;
    if (type == QLatin1String("purchase"))
        return amount.isEmpty() ? QStringLiteral("Added stock for ") + ingredient + QLatin1Char('.')
                                : QStringLiteral("Added ") + amount + QStringLiteral(" of ") + ingredient + QLatin1Char('.');
    if (type == QLatin1String("reduce"))
        return amount.isEmpty() ? QStringLiteral("Reduced stock for ") + ingredient + QLatin1Char('.')
                                : QStringLiteral("Reduced ") + amount + QStringLiteral(" of ") + ingredient + QLatin1Char('.');
    if (type == QLatin1String("wastage"))
        return amount.isEmpty() ? QStringLiteral("Recorded wastage for ") + ingredient + QLatin1Char('.')
                                : QStringLiteral("Recorded ") + amount + QStringLiteral(" wastage for ") + ingredient + QLatin1Char('.');
    if (type == QLatin1String("adjustment")) {
        // An adjustment sets a new count, so the sentence shows the target quantity and not the
        // amount moved. It borrows the unit that was read for the amount.
        const QString target = auditQuantityUnitText(qty(r.n("adjustment_target_quantity")), stock.unit);
        if (!target.isEmpty())
            return QStringLiteral("Updated ") + ingredient + QStringLiteral(" count to ") + target + QLatin1Char('.');
        return QStringLiteral("Updated stock count for ") + ingredient + QLatin1Char('.');
    }
    // The current stock and the alert level are separate sentences, each with its own full stop,
    // so a row can hold one without the other.
    if (type == QLatin1String("low_stock_report")) {
        const QString current = auditQuantityUnitText(qty(r.n("current_quantity")), stock.unit);
        const QString alert = auditQuantityUnitText(qty(r.n("low_stock_quantity")), stock.unit);
        return QStringLiteral("Reported low stock for ") + ingredient + QLatin1Char('.') +
               (current.isEmpty() ? QString() : QStringLiteral(" Current stock: ") + current + QLatin1Char('.')) +
               (alert.isEmpty() ? QString() : QStringLiteral(" Alert level: ") + alert + QLatin1Char('.'));
    }
    if (type == QLatin1String("correction") || type == QLatin1String("correct_entry"))
        return QStringLiteral("Corrected stock entry for ") + ingredient + QLatin1Char('.');
    // Other movement types are named from the stored action, with the amount when there is one.
    // The stored case is passed because the lowered action has lost it.
    const QString label = auditHumanActionLabel(r.storedAction);
    if (amount.isEmpty())
        return label + QStringLiteral(" for ") + ingredient + QLatin1Char('.');
    return label + QStringLiteral(": ") + amount + QStringLiteral(" of ") + ingredient + QLatin1Char('.');
}

std::optional<QString> stockItemSentence(const AuditRowView& r)
{
    const QString ingredient = orDefault(r.stock().ingredient, QStringLiteral("ingredient"));
    const QString& a = r.action;
    // The tests look for a word inside the action, so the first match in this order wins. An
    // action with none of the four words is declined.
    if (a.contains(QLatin1String("created")))
        return QStringLiteral("Created ingredient ") + ingredient + QLatin1Char('.');
    if (a.contains(QLatin1String("updated")))
        return QStringLiteral("Updated ingredient ") + ingredient + QLatin1Char('.');
    if (a.contains(QLatin1String("deleted")))
        return QStringLiteral("Deleted ingredient ") + ingredient + QStringLiteral(" from active Stock Ledger.");
    if (a.contains(QLatin1String("reconnected")))
        return QStringLiteral("Reconnected old history for ingredient ") + ingredient + QLatin1Char('.');
    return std::nullopt;
}

// ---- menu ----

std::optional<QString> menuSentence(const AuditRowView& r)
{
    const QString& a = r.action;
    const AuditFields& o = r.old;
    const AuditFields& n = r.fresh;
    // A category update whose name did not change fails this test and runs on into the general
    // code below, where other changed fields can still be told.
    if (a == QLatin1String("menu.category.updated") && auditValueChanged(o, n, "name"))
        return QStringLiteral("Category changed from ") + clean(r.o("name")) + QStringLiteral(" to ") + clean(r.n("name")) +
               QLatin1Char('.');
    if (a == QLatin1String("menu.category.created")) {
        const QString name = first120({r.n("name"), r.entityLabel});
        return name.isEmpty() ? QStringLiteral("Category added.") : QStringLiteral("Category ") + name + QStringLiteral(" added.");
    }
    if (a == QLatin1String("menu.category.deleted")) {
        // Removal reads the old name, as addition above reads the new one; the entity label covers
        // both when the name is absent.
        const QString name = first120({r.o("name"), r.entityLabel});
        return name.isEmpty() ? QStringLiteral("Category removed.")
                              : QStringLiteral("Category ") + name + QStringLiteral(" removed.");
    }
    // The item's name comes before the label and the plain "name" field, and the variant's name
    // comes last. So a row that carries both item_name and variant_name has the item as its
    // subject.
    const QString subject = orDefault(first120({r.n("item_name"), r.o("item_name"), r.entityLabel, r.n("name"), r.o("name"),
                                                r.n("variant_name"), r.o("variant_name")}),
                                      QStringLiteral("Menu item"));
    QStringList parts;
    const auto changed = [&](const char* field) { return auditValueChanged(o, n, field); };
    const auto fromTo = [](const QString& was, const QString& now) {
        return QStringLiteral(" from ") + was + QStringLiteral(" to ") + now;
    };
    // The checks are independent and run in the order the reader sees, so one save that changes
    // both category and price yields two parts under one subject.
    if (changed("name"))
        parts << QStringLiteral("renamed") + fromTo(clean(r.o("name")), clean(r.n("name")));
    if (changed("category"))
        parts << QStringLiteral("category changed") + fromTo(clean(r.o("category")), clean(r.n("category")));
    if (changed("price"))
        parts << QStringLiteral("price changed") + fromTo(auditPriceText(r.o("price")), auditPriceText(r.n("price")));
    // The stock count is told only for its own action; in other menu rows a changed count is
    // passed over.
    if (a == QLatin1String("menu.item.stock_count_changed") && changed("stock_count"))
        parts << QStringLiteral("stock count changed") + fromTo(clean(r.o("stock_count")), clean(r.n("stock_count")));
    if (changed("sac_code"))
        parts << QStringLiteral("SAC value changed") + fromTo(auditCodeValueText(r.o("sac_code")), auditCodeValueText(r.n("sac_code")));
    if (changed("gst_percent"))
        parts << QStringLiteral("GST changed") +
                     fromTo(auditTaxPercentValueText(r.o("gst_percent")), auditTaxPercentValueText(r.n("gst_percent")));
    // Only the new state is written, without the old one, because availability is a yes or no
    // value and the change itself implies the other.
    if (changed("is_available"))
        parts << QStringLiteral("marked ") + auditAvailabilityLabel(r.n("is_available"));
    if (changed("vavu_type"))
        parts << QStringLiteral("vavu type changed") + fromTo(auditVavuTypeLabel(r.o("vavu_type")), auditVavuTypeLabel(r.n("vavu_type")));
    // Counts only a real Bool that is true. A number 1 or the text "true" does not pass, nor does
    // an absent field.
    const auto isTrue = [&](const char* field) {
        const QVariant value = r.n(field);
        return value.typeId() == QMetaType::Bool && value.toBool();
    };
    // Removal is tested first, so a row with several image flags set gets one image part, and
    // removal wins.
    if (isTrue("image_removed"))
        parts << QStringLiteral("image removed");
    else if (isTrue("image_uploaded") || isTrue("image_changed"))
        parts << QStringLiteral("image changed");
    // Field changes win over the sentences below. Those are reached only when no part was
    // collected, as for a row that records just the adding or removing of an item.
    if (!parts.isEmpty())
        return auditJoinChangeParts(subject, parts);
    if (a == QLatin1String("menu.item.created"))
        return subject + QStringLiteral(" added to menu.");
    if (a == QLatin1String("menu.item.deleted"))
        return subject + QStringLiteral(" removed from menu.");
    if (a == QLatin1String("menu.variant.created"))
        return QStringLiteral("Variant ") + subject + QStringLiteral(" added.");
    if (a == QLatin1String("menu.variant.deleted"))
        return QStringLiteral("Variant ") + subject + QStringLiteral(" removed.");
    if (a == QLatin1String("menu.image.uploaded"))
        return subject + QStringLiteral(" image uploaded.");
    if (a == QLatin1String("menu.image.removed"))
        return subject + QStringLiteral(" image removed.");
    return std::nullopt;
}

QString fallbackSentence(const AuditRowView& r)
{
    // Goes from the most specific text to the least: a message in the details, the row's own
    // summary, then a label made from the action.
    const QString message = clean(r.d("message"));
    if (!message.isEmpty())
        return message;
    const QString plain = auditPlainSummary(r.entry);
    // This sentence is treated as saying nothing, so it must stay equal to the text
    // auditPlainSummary gives when it has nothing better. If the two drift apart, the action label
    // below is no longer reached for such rows.
    if (plain != QLatin1String("Audit action recorded."))
        return plain;
    const QString label = auditHumanActionLabel(r.storedAction);
    const QString subject = first({r.entityLabel, r.entry.columns["entity_type"]});
    return subject.isEmpty() ? label : label + QStringLiteral(" • ") + subject;
}

// Compares letter by letter with case, which works for whatFor because the action it passes is
// already lowered.
bool startsWithAny(const QString& text, std::initializer_list<const char*> prefixes)
{
    for (const char* prefix : prefixes) {
        if (text.startsWith(QLatin1String(prefix)))
            return true;
    }
    return false;
}

// Tests the whole text, not a part of it, so a longer action that merely begins with one of the
// values does not match.
bool isOneOf(const QString& text, std::initializer_list<const char*> values)
{
    for (const char* value : values) {
        if (text == QLatin1String(value))
            return true;
    }
    return false;
}

// One wording for the reasons that point to an automatic deduction, whether stored in the row or
// inferred from its action, source or movement type.
const QString kVelorReason = QStringLiteral("Order Complete triggered Velor deduction.");

// Picks the sentence family by the first test that holds. Families that return an optional can
// decline and let later tests run; the others end the search. The narrow tests therefore stand
// before the broad ones, and a new action with an existing prefix has to be placed with that in
// mind.
QString whatFor(const AuditRowView& r)
{
    const QString& a = r.action;
    if (a == QLatin1String("order.owner_tab_removed"))
        return ownerTabRemovedSentence(r);
    if (startsWithAny(a, {"order.", "merged_order.", "daily_closing_report."})) {
        if (std::optional<QString> text = orderSentence(r))
            return *text;
    }
    if (a == QLatin1String("pos.order.created"))
        return posSentence(r);
    if (a.startsWith(QLatin1String("analytics.")))
        return analyticsSentence(r);
    // Lies behind the "order." family on purpose of flow: orderSentence has no case for this
    // action and declines it, so control arrives here.
    if (a == QLatin1String("order.owner_tabbed"))
        return ownerTabSentence(r);
    if (a.startsWith(QLatin1String("tavin."))) {
        if (std::optional<QString> text = workforceSentence(r))
            return *text;
    }
    // The tax actions come before the general stock and menu tests. "stock.item.tax_updated" also
    // holds "stock.item", and further down it would be told as a plain ingredient update.
    if (isOneOf(a, {"menu.item.tax_updated", "menu.item.sac_changed", "menu.item.gst_changed"}))
        return taxSentence(r, true);
    if (isOneOf(a, {"stock.item.tax_updated", "stock.item.hsn_changed", "stock.item.gst_changed"}))
        return taxSentence(r, false);
    if (startsWithAny(a, {"settings.", "users."})) {
        if (std::optional<QString> text = settingsSentence(r))
            return *text;
    }
    // Must stay ahead of the deduction test. The action holds "velor", which sets velorDeduction,
    // so a recipe edit would otherwise be told as stock taken for an order.
    if (a == QLatin1String("velor.recipe.updated"))
        return velorRecipeSentence(r);
    if (r.velorDeduction)
        return velorDeductionSentence(r);
    // A movement type alone is enough, whatever the action is called. A "stock.item." row that
    // carries one is told as a movement and does not reach the item sentences below.
    if (a.startsWith(QLatin1String("stock.movement")) || !r.movementType.isEmpty())
        return stockMovementSentence(r);
    // The entity type also leads here, so an ingredient row counts even when its action does not
    // hold "stock.item".
    if (auditHolds(a, u"stock.item") || auditHolds(auditLowered(stringValue(r.entry.columns["entity_type"])), u"inventory_item")) {
        if (std::optional<QString> text = stockItemSentence(r))
            return *text;
    }
    if (a.startsWith(QLatin1String("menu."))) {
        if (std::optional<QString> text = menuSentence(r))
            return *text;
    }
    return fallbackSentence(r);
}

QString whyFor(const AuditRowView& r)
{
    // A recipe edit gets no reason. Without this early return the action's name would satisfy the
    // Velor test at the end and blame the edit on a completed order.
    if (r.action == QLatin1String("velor.recipe.updated"))
        return {};
    // Searches the field "reason" through all four maps before it looks at note, then notes, then
    // low_stock_note. An old reason therefore still wins over a new note.
    const QString reason = first({r.n("reason"), r.m("reason"), r.d("reason"), r.o("reason"), r.n("note"),
                                  r.m("note"), r.d("note"), r.n("notes"), r.m("notes"),
                                  r.d("notes"), r.n("low_stock_note")});
    const QString lower = auditLowered(reason);
    // A stored reason that speaks of both Velor and a completed order is replaced by the fixed
    // sentence, so differently worded rows read alike.
    if (auditHolds(lower, u"velor") && auditHolds(lower, u"order complete"))
        return kVelorReason;
    if (!reason.isEmpty())
        return reason;
    // Static, so the pattern is built once. The dot also matches line breaks, so a reason of
    // several lines is captured to its end: "Stock reduced. Reason: spilled" gives "spilled". The
    // word boundary keeps a longer word that merely ends in "reason" from matching.
    static const QRegularExpression reasonMark(QStringLiteral("\\bReason:\\s*(.*)$"),
                                               QRegularExpression::CaseInsensitiveOption |
                                                   QRegularExpression::DotMatchesEverythingOption);
    // No colon, no match: most summaries are skipped without running the pattern.
    const QString plain = auditPlainSummary(r.entry);
    if (plain.contains(QLatin1Char(':'))) {
        const QRegularExpressionMatch match = reasonMark.match(plain);
        if (match.hasMatch()) {
            const QString rest = auditCleanText(match.captured(1));
            // A summary that ends right after "Reason:" has nothing to show, and the search goes
            // on to the Velor signs.
            if (!rest.isEmpty())
                return rest;
        }
    }
    // The last resort, when neither the fields nor the summary gave a reason. Together with the
    // next test it covers the same three signs that set velorDeduction.
    if (auditHolds(r.action, u"velor"))
        return kVelorReason;
    if (r.sourceType == QLatin1String("velor") || r.movementType == QLatin1String("serve_deduction"))
        return kVelorReason;
    return {};
}

} // namespace

QString auditWhatText(const Row& row)
{
    // The view refers to the temporary entry, which is valid because both live until the end of
    // this full expression. Splitting it into steps would need a named entry that outlives the
    // view.
    return whatFor(AuditRowView(AuditEntry(row)));
}

QString auditWhyText(const Row& row)
{
    return whyFor(AuditRowView(AuditEntry(row)));
}

// Both texts come from one view, so the row is prepared once. Prefer this to calling auditWhatText
// and auditWhyText, which each build an entry and a view of their own. The result holds its own
// strings and does not depend on the entry.
AuditSentence auditSentence(const AuditEntry& entry)
{
    const AuditRowView view(entry);
    return {whatFor(view), whyFor(view)};
}

AuditSentence auditSentence(const Row& row)
{
    return auditSentence(AuditEntry(row));
}

QString auditOrderLabelFromMaps(const QList<QVariantMap>& maps)
{
    // orderLabelFrom works through pointers, so the maps are pointed to in the caller's list and
    // not copied. The pointers last only for this call, while the list stays unchanged.
    std::vector<const QVariantMap*> all;
    all.reserve(std::size_t(maps.size()));
    for (const QVariantMap& map : maps)
        all.push_back(&map);
    return orderLabelFrom(all);
}

QString auditStockChangeText(const QVariantMap& newData)
{
    const QString was = qty(at(newData, "previous_quantity"));
    const QString now = qty(at(newData, "new_quantity"));
    // One known quantity is no change to show, so both are needed. With "10", "8" and the unit
    // "kg" the result is "10 kg → 8 kg"; without a unit the bare numbers remain.
    if (was.isEmpty() || now.isEmpty())
        return {};
    const QString unit = first({at(newData, "base_unit"), at(newData, "entered_unit")});
    const QString spaceUnit = unit.isEmpty() ? QString() : QLatin1Char(' ') + unit;
    return was + spaceUnit + QStringLiteral(" → ") + now + spaceUnit;
}

QString auditRecipeText(const QVariant& value)
{
    const QString text = auditCleanText(value, 500);
    // The word "None" counts as no recipe, so velorRecipeSentence can tell a recipe as added or
    // removed instead of as changed from or to "None".
    return text == QLatin1String("None") ? QString() : text;
}

// The identity by which old and new rows are paired: ingredient, usage type and where it applies,
// all lowered. The id "A1" with usage "Main" and no applies_to gives "a1|main|". The same
// ingredient with another usage is a row of its own.
QString auditRecipeRowKey(const QVariantMap& row)
{
    QString id = auditLowered(auditCleanText(at(row, "inventory_item_id"), 120));
    // The name stands in only when there is no id. A recipe saved once with the id and once with
    // just the name gets two different keys, and is told as one ingredient removed and one added.
    if (id.isEmpty())
        id = auditLowered(auditCleanText(at(row, "ingredient_name"), 120));
    // A row with neither id nor name has no identity. The empty key tells
    // auditVelorRecipeChangeText to skip it.
    if (id.isEmpty())
        return {};
    const QString usage = auditLowered(auditCleanText(at(row, "usage_type"), 80));
    const QString appliesTo = auditLowered(auditCleanText(at(row, "applies_to"), 80));
    id.reserve(id.size() + usage.size() + appliesTo.size() + 2);
    id += QLatin1Char('|');
    id += usage;
    id += QLatin1Char('|');
    id += appliesTo;
    return id;
}

QString auditRecipeRowName(const QVariantMap& row)
{
    return first120({at(row, "ingredient_name"), at(row, "name"), at(row, "inventory_item_name")});
}

QString auditRecipeAmountText(const QVariant& quantity, const QVariant& unit)
{
    const QString q = auditQuantityText(quantity, true);
    // A unit without a quantity means nothing, so the whole text is blank. Otherwise the unit
    // follows with no space: "200" and "g" give "200g".
    if (q.isEmpty())
        return {};
    return q + clean(unit).left(24);
}

// Pairs the rows of both recipes by key, sorts the pairs by name and writes one part for each real
// difference. An empty result means that nothing could be told apart, and velorRecipeSentence then
// turns to its coarser comparisons.
QString auditVelorRecipeChangeText(const QList<QVariantMap>& oldRows, const QList<QVariantMap>& newRows)
{
    if (oldRows.isEmpty() && newRows.isEmpty())
        return {};
    // One entry per ingredient key, in the order the keys first appear; a
    // later row with the same key replaces the earlier one. Recipes hold a
    // few rows, so a list searched in order beats a hash table here.
    struct Entry {
        QString rowKey;
        QVariantMap before;
        QVariantMap after;
        bool hasOld = false;
        bool hasNew = false;
    };
    std::vector<Entry> entries;
    entries.reserve(std::size_t(oldRows.size() + newRows.size()));
    // Finds the entry of a key or appends a new one. The space reserved above covers one entry for
    // each old and new row, so the vector does not grow beyond it and references to its entries
    // stay valid.
    const auto entryFor = [&entries](QString rowKey) -> Entry& {
        for (Entry& entry : entries) {
            if (entry.rowKey == rowKey)
                return entry;
        }
        return entries.emplace_back(Entry {std::move(rowKey), {}, {}, false, false});
    };
    for (const QVariantMap& row : oldRows) {
        QString rowKey = auditRecipeRowKey(row);
        if (rowKey.isEmpty())
            continue;
        Entry& entry = entryFor(std::move(rowKey));
        entry.before = row;
        entry.hasOld = true;
    }
    for (const QVariantMap& row : newRows) {
        QString rowKey = auditRecipeRowKey(row);
        if (rowKey.isEmpty())
            continue;
        Entry& entry = entryFor(std::move(rowKey));
        // When the old pass already made an entry for this key, only the new half is filled in. An
        // entry with both flags set is an ingredient kept across the edit.
        entry.after = row;
        entry.hasNew = true;
    }
    // Each row's name read once, not at every comparison of the sort.
    struct Named {
        // Points into entries, which must not be changed from here on. The sort moves only these
        // small records and leaves the maps where they are.
        const Entry* entry;
        QString name;
        QString order;
    };
    std::vector<Named> named;
    named.reserve(entries.size());
    for (const Entry& entry : entries) {
        // Prefers the new row's name, so a renamed ingredient is listed under its present name.
        QString name = auditRecipeRowName(entry.hasNew ? entry.after : entry.before);
        QString order = auditLowered(name);
        named.push_back({&entry, std::move(name), std::move(order)});
    }
    // Sorted by lowered name, which makes the list independent of the stored row order. Being
    // stable, the sort keeps entries of the same name in the order in which their keys first
    // appeared. Nameless rows have an empty text and come first.
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) { return a.order < b.order; });
    QStringList parts;
    for (const Named& item : named) {
        const Entry& entry = *item.entry;
        const QString ingredient = orDefault(item.name, QStringLiteral("ingredient"));
        if (entry.hasNew && !entry.hasOld) {
            const QString amount = auditRecipeAmountText(at(entry.after, "quantity"), at(entry.after, "unit"));
            parts << QStringLiteral("added usage of ") + ingredient + (amount.isEmpty() ? QString() : QStringLiteral(" at ") + amount);
            continue;
        }
        if (entry.hasOld && !entry.hasNew) {
            const QString amount = auditRecipeAmountText(at(entry.before, "quantity"), at(entry.before, "unit"));
            parts << QStringLiteral("removed usage of ") + ingredient +
                         (amount.isEmpty() ? QString() : QStringLiteral(" at ") + amount);
            continue;
        }
        const QVariantMap& before = entry.before;
        const QVariantMap& after = entry.after;
        const QString was = auditRecipeAmountText(at(before, "quantity"), at(before, "unit"));
        const QString now = auditRecipeAmountText(at(after, "quantity"), at(after, "unit"));
        double oldQuantity = 0;
        double newQuantity = 0;
        const QString oldUnit = clean(at(before, "unit")).left(24);
        const QString newUnit = clean(at(after, "unit")).left(24);
        // A difference makes sense only when both quantities are numbers, both texts could be
        // written and the units match apart from case. From 200 g to 0.2 kg fails the unit test
        // and is told as a change from "200g" to "0.2kg".
        if (auditIsNumber(at(before, "quantity"), &oldQuantity) && auditIsNumber(at(after, "quantity"), &newQuantity) &&
            !was.isEmpty() && !now.isEmpty() && oldUnit.compare(newUnit, Qt::CaseInsensitive) == 0) {
            // An increase names the step, a decrease names both ends: 200 to 250 g gives "by 50g",
            // and 250 to 200 g gives "from 250g to 200g". Equal quantities add no part, so a unit
            // that differs only in case goes unmentioned.
            const double difference = newQuantity - oldQuantity;
            if (difference > 0)
                parts << QStringLiteral("increased usage of ") + ingredient + QStringLiteral(" by ") +
                             auditRecipeAmountText(difference, at(after, "unit"));
            else if (difference < 0)
                parts << QStringLiteral("decreased usage of ") + ingredient + QStringLiteral(" from ") + was + QStringLiteral(" to ") + now;
        } else if (was != now) {
            parts << QStringLiteral("changed usage of ") + ingredient + QStringLiteral(" from ") + was + QStringLiteral(" to ") + now;
        }
    }
    return parts.join(QStringLiteral("; "));
}

// Accepts both the stored category and a readable label, since it compares a lowered copy. Several
// stored words share one label, such as "chef" and "kitchen" for Cook. An unknown role is shown
// from the original value, with its case kept, and a blank one becomes "Staff".
QString auditTavinRoleLabel(const QVariant& value)
{
    QString role = auditLowered(stringValue(value));
    role.replace(QLatin1Char('-'), QLatin1Char('_')).replace(QLatin1Char(' '), QLatin1Char('_'));
    if (role == QLatin1String("admin") || role == QLatin1String("owner"))
        return QStringLiteral("Owner/Admin");
    if (role == QLatin1String("manager"))
        return QStringLiteral("Manager");
    if (role == QLatin1String("cook") || role == QLatin1String("chef") || role == QLatin1String("kitchen"))
        return QStringLiteral("Cook");
    if (role == QLatin1String("waiter") || role == QLatin1String("server"))
        return QStringLiteral("Waiter");
    if (role == QLatin1String("staff"))
        return QStringLiteral("Staff");
    return orDefault(auditCleanText(value, 80), QStringLiteral("Staff"));
}

QString auditTavinAttendanceLabel(const QVariant& value)
{
    const QString status = auditLowered(stringValue(value));
    if (status == QLatin1String("present"))
        return QStringLiteral("Present");
    if (status == QLatin1String("absent"))
        return QStringLiteral("Absent");
    if (status == QLatin1String("half_day"))
        return QStringLiteral("Half Day");
    if (status == QLatin1String("leave"))
        return QStringLiteral("Leave");
    // Other texts are shown as stored. "Half Day" with a space does not match "half_day" above,
    // but comes out right through this line.
    return orDefault(auditCleanText(value, 80), QStringLiteral("Attendance"));
}

QString auditTavinDateText(const QVariant& value)
{
    const QString text = auditCleanText(value, 80);
    if (text.isEmpty())
        return {};
    QDate date = QDate::fromString(text, Qt::ISODate);
    // A plain date of ten characters is used as it stands, without a time zone shift. A longer
    // text goes on to be read as a timestamp, even if its date part alone could be read.
    if (!date.isValid() || text.size() != 10) {
        QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!time.isValid())
            time = QDateTime::fromString(text, Qt::ISODate);
        // A text that is neither a date nor a timestamp is shown as stored, which tells the reader
        // more than a blank would.
        if (!time.isValid())
            return text;
        // The day is taken after the change to local time, so it can differ from the written one:
        // 2024-03-31T20:00:00Z becomes 01 Apr 2024 at UTC+5:30.
        date = time.toLocalTime().date();
    }
    // A fixed locale keeps the month names English, like the sentences around them, whatever the
    // system's language is.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("dd MMM yyyy"));
}

QString auditTavinOwnerSharesText(const QVariant& value)
{
    QStringList parts;
    // Shows at most the first six shares in their stored order; further ones are left out without
    // a mark.
    const QList<QVariantMap> shares = auditMapList(value).mid(0, 6);
    for (const QVariantMap& share : shares) {
        const QString name = first80({at(share, "name"), at(share, "owner_name")});
        const QString amount = money(at(share, "final_amount"));
        if (!name.isEmpty() && !amount.isEmpty())
            parts << name + QLatin1Char(' ') + amount;
        else if (!name.isEmpty() || !amount.isEmpty())
            parts << name + amount;
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace kobu
