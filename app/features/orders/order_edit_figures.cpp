/*
 * Turns the lines, charges and typed discounts of an order edit into bill figures, and puts the
 * difference from the stored order into words. orderEditFigures reads the discount text and leaves
 * the final arithmetic to billTotals; orderEditAuditSummary takes such figures and compares them
 * with the totals on the order. Item changes are found by matching lines on orderEditItemKey, so
 * what goes into that key decides what counts as the same line.
 */
#include "app/features/orders/order_edit_figures.h"

#include "app/shared/bill/bill_tax.h"
#include "app/features/orders/order_documents.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/typed_number.h"
#include "app/shared/utils/order_line_names.h"
#include "platform/clock.h"
#include "backend/client/bill_rule.h"
#include "backend/client/money.h"

#include <QHash>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace kobu {

OrderEditFigures orderEditFigures(const QList<OrderItemSummary>& items, const QList<OrderChargeLine>& charges,
                                  const OrderEditFields& fields)
{
    OrderEditFigures figures;
    double subtotal = 0;
    for (const OrderItemSummary& line : items)
        subtotal += billLineTotal(line.unit_price, line.quantity);
    const KobuBillTaxBreakdown tax = kobuBuildBillTaxBreakdown(true, items);
    double regular = 0;
    double gst = 0;
    // Each charge is copied, because its amount is overwritten below and the caller's list must
    // stay as it was.
    for (OrderChargeLine charge : charges) {
        const bool automatic = kobuIsAutoGstCharge(charge);
        // Rounding comes before the test for above 0, so a charge of 0.004 becomes 0 and is
        // dropped. An automatic GST line gives up its stored amount for the tax of the current
        // items, and drops out too when that tax is 0.
        charge.amount = roundToPaisa(automatic ? tax.totalTax : charge.amount);
        if (charge.amount > 0) {
            figures.keptCharges.append(charge);
            (automatic ? gst : regular) += charge.amount;
        }
    }
    // A discount that does not read is refused on save; meanwhile it takes nothing off.
    const double percent = readTypedNumber(fields.percentDiscount, TypedNumberField::percent(0)).value_or(0);
    const double flat = readTypedNumber(fields.flatDiscount, TypedNumberField::money(0)).value_or(0);
    // The bill rule the store keeps the order by.
    const BillTotals totals = billTotals(subtotal, regular, gst, percent, flat);
    figures.subtotal = totals.subtotal;
    figures.chargesTotal = totals.chargesTotal;
    figures.percent = totals.discountPercent;
    figures.percentAmount = totals.discountPercentAmount;
    figures.flatDiscount = totals.flatDiscount;
    figures.grandTotal = totals.grandTotal;
    return figures;
}

std::optional<double> orderEditChargeAmount(const QString& text)
{
    return readTypedNumber(text, TypedNumberField::aboveZero());
}

// Percent is checked first, so with both fields unreadable only its refusal comes back. The
// readers and ranges match those in orderEditFigures, so a field refused here is one that counts
// as 0 there.
std::optional<TypedFieldRefusal> orderEditDiscountRefusal(const OrderEditFields& fields)
{
    if (!readTypedNumber(fields.percentDiscount, TypedNumberField::percent(0)))
        return TypedFieldRefusal{QStringLiteral("Percent Discount"), QStringLiteral("Enter a valid percent discount between 0 and 100.")};
    if (!readTypedNumber(fields.flatDiscount, TypedNumberField::money(0)))
        return TypedFieldRefusal{QStringLiteral("Flat Discount Amount"), QStringLiteral("Enter a valid flat discount amount.")};
    return std::nullopt;
}

QString cleanNumber(double number)
{
    // The 1e15 bound keeps the cast to qint64 within range; whole numbers from there up take the
    // two-decimal form. A value just off a whole number does too, so 10.001 gives "10.00".
    if (number == std::floor(number) && std::abs(number) < 1e15)
        return QString::number(qint64(number));
    return QString::number(number, 'f', 2);
}

QString localId(const QString& prefix)
{
    // The clock gives milliseconds, so the last three digits of this number are 0 and ids made in
    // the same millisecond share it. The UUID is what keeps them apart.
    const qint64 micros = clock().nowUtc().toMSecsSinceEpoch() * 1000;
    return QStringLiteral("%1-%2-%3").arg(prefix).arg(micros).arg(QUuid::createUuid().toString(QUuid::Id128));
}

// Ids are preferred, and the lower-cased names stand in only when an id is blank. The price is
// part of the key, so the same item at a new price counts as another line: "m1||120.00" and
// "m1||130.00" do not match.
QString orderEditItemKey(const OrderItemSummary& line)
{
    QString item = line.menu_item_id.trimmed();
    if (item.isEmpty())
        item = line.item_name.trimmed().toLower();
    QString variant = line.variant_id.trimmed();
    if (variant.isEmpty())
        variant = line.variant_name.trimmed().toLower();
    return item + QLatin1Char('|') + variant + QLatin1Char('|') + QString::number(line.unit_price, 'f', 2);
}

QString orderEditItemLabel(const OrderItemSummary& line)
{
    const QString variant = line.variant_name.trimmed();
    if (variant.isEmpty() || orderLineNameHoldsVariant(line.item_name, variant))
        return line.item_name;
    return line.item_name + QStringLiteral(" (") + variant + QLatin1Char(')');
}

QVariantList orderItemsAuditRows(const QList<OrderItemSummary>& lines)
{
    QVariantList rows;
    for (const OrderItemSummary& line : lines) {
        rows.append(QVariantMap{{QStringLiteral("name"), line.item_name},
                                {QStringLiteral("variant_name"), line.variant_name},
                                {QStringLiteral("price"), line.unit_price},
                                {QStringLiteral("quantity"), line.quantity},
                                {QStringLiteral("line_total"), billLineTotal(line.unit_price, line.quantity)},
                                {QStringLiteral("sac_code"), line.sac_code},
                                {QStringLiteral("gst_percent"), line.gst_percent},
                                {QStringLiteral("cgst_percent"), line.cgst_percent},
                                {QStringLiteral("sgst_percent"), line.sgst_percent}});
    }
    return rows;
}

QString orderEditAuditSummary(const OrderSummary& order, const QList<OrderItemSummary>& editedLines,
                              const OrderEditFigures& figures)
{
    // keys lists every key once, stored lines first and then the ones only the edit has, since a
    // QHash has no dependable order of its own.
    QHash<QString, OrderItemSummary> before;
    QHash<QString, OrderItemSummary> after;
    QStringList keys;
    for (const OrderItemSummary& line : order.items) {
        const QString key = orderEditItemKey(line);
        if (!before.contains(key))
            keys.append(key);
        before.insert(key, line);
    }
    for (const OrderItemSummary& line : editedLines) {
        const QString key = orderEditItemKey(line);
        if (!before.contains(key) && !after.contains(key))
            keys.append(key);
        after.insert(key, line);
    }
    auto label = [&](const QString& key) {
        return orderEditItemLabel(after.contains(key) ? after.value(key) : before.value(key)).toLower();
    };
    // Labels are compared by UTF-16 code unit, not by locale, so the order of the wording does not
    // depend on the machine's language. The stable sort leaves equal labels, such as one item at
    // two prices, in the order they were found.
    std::stable_sort(keys.begin(), keys.end(), [&](const QString& a, const QString& b) {
        const QString left = label(a);
        const QString right = label(b);
        return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
                                            [](QChar x, QChar y) { return x.unicode() < y.unicode(); });
    });

    QStringList entries;
    for (const QString& key : keys) {
        const bool wasThere = before.contains(key);
        const bool isThere = after.contains(key);
        if (wasThere && !isThere) {
            entries << QStringLiteral("removed %1 x %2").arg(QString::number(before.value(key).quantity), orderEditItemLabel(before.value(key)));
        } else if (!wasThere && isThere) {
            entries << QStringLiteral("added %1 x %2").arg(QString::number(after.value(key).quantity), orderEditItemLabel(after.value(key)));
        } else if (before.value(key).quantity != after.value(key).quantity) {
            entries << QStringLiteral("%1 quantity changed from %2 to %3")
                           .arg(orderEditItemLabel(after.value(key)), QString::number(before.value(key).quantity),
                                QString::number(after.value(key).quantity));
        }
    }

    // Stored and recomputed doubles can differ by tiny fractions; 0.001 is below one paisa, so
    // such noise is not reported as a change.
    auto differs = [](double a, double b) { return std::abs(a - b) > 0.001; };
    if (differs(order.charges_total, figures.chargesTotal))
        entries << QStringLiteral("charges changed from %1 to %2").arg(formatCurrency(order.charges_total), formatCurrency(figures.chargesTotal));
    if (differs(order.discount_percent, figures.percent))
        entries << QStringLiteral("discount percent changed from %1% to %2%").arg(cleanNumber(order.discount_percent), cleanNumber(figures.percent));
    if (differs(order.flat_discount, figures.flatDiscount))
        entries << QStringLiteral("flat discount changed from %1 to %2").arg(formatCurrency(order.flat_discount), formatCurrency(figures.flatDiscount));
    if (differs(order.grand_total, figures.grandTotal))
        entries << QStringLiteral("total changed from %1 to %2").arg(formatCurrency(order.grand_total), formatCurrency(figures.grandTotal));
    if (entries.isEmpty())
        return QStringLiteral("saved without item or total changes");
    // Item changes were added first and the money changes after them, so the cut to eight drops
    // from the money end: with seven item changes and both charges and total changed, the total
    // entry is left out.
    return entries.mid(0, 8).join(QStringLiteral("; "));
}

} // namespace kobu
