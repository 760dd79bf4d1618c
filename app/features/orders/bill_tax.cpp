/*
 * Works out the GST of a bill and the total that includes it. The restaurant's setting is loaded
 * first, then each order line is given its tax rates from the menu or the order, and the breakdown
 * groups lines with equal rates and taxes each group. The grand total adds that tax to the base
 * unless the order already stores a GST charge, which then wins. Failed lookups fall back to
 * defaults or stored values, so a bill can still be made. Amounts are rounded per share and per
 * group, so the order of rounding matters.
 */
#include "app/features/orders/bill_tax.h"

#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace kobu {
namespace {

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

double lineAmount(const OrderItemSummary& line)
{
    return line.unit_price * static_cast<double>(line.quantity);
}

// A stored share of 0 counts as not set and becomes half the GST rate: with GST at 18 and nothing
// stored, the share is 9.
double effectiveSharePercent(double storedPercent, double gstPercent)
{
    const double percent = kobuClampPercent(storedPercent);
    return percent > 0 ? percent : gstPercent / 2;
}

// Positive amounts of the lines on one side of the automatic GST test.
double positiveChargesTotal(const QList<OrderChargeLine>& charges, bool autoGst)
{
    double total = 0;
    for (const OrderChargeLine& charge : charges) {
        // The flag splits the charges into two sets that don't overlap, so a GST charge can't also
        // count as a regular one. Zero and negative amounts are in neither sum.
        if (kobuIsAutoGstCharge(charge) == autoGst && charge.amount > 0)
            total += charge.amount;
    }
    return total;
}

} // namespace

// Examples: 0.125 is exact in binary and gives 0.13, while 2.675 is stored slightly below its
// written value and gives 2.67. NaN and infinity pass through unchanged.
double kobuRoundBillMoney(double amount)
{
    if (!std::isfinite(amount))
        return amount;
    // Qt writes the exact binary value and rounds an exact half up in
    // magnitude, which is the rule bills are printed with; + 0.0 drops "-0".
    return QString::number(amount, 'f', 2).toDouble() + 0.0;
}

// Turns a split into a rate: GST 18 with a split of 50 gives 9. A negative or NaN rate counts as
// 0.
double billTaxPercentFromSplit(double gstPercent, double splitPercent)
{
    const double gst = gstPercent > 0 ? gstPercent : 0;
    return kobuRoundBillMoney(gst * kobuCleanTaxSplitPercent(splitPercent) / 100);
}

double kobuBillEffectiveGstPercent(const OrderItemSummary& line)
{
    const double percent = kobuCleanGstPercent(line.gst_percent);
    // A line without a rate is taxed at 5 once GST is on, so the breakdown has no untaxed lines;
    // its shares then default to 2.5 each.
    return percent > 0 ? percent : 5;
}

double kobuBillEffectiveCgstPercent(const OrderItemSummary& line, double gstPercent)
{
    return effectiveSharePercent(line.cgst_percent, gstPercent);
}

double kobuBillEffectiveSgstPercent(const OrderItemSummary& line, double gstPercent)
{
    return effectiveSharePercent(line.sgst_percent, gstPercent);
}

// Rates enter the key with two decimals, so lines whose rates differ only beyond that share a
// group. The breakdown relies on this when it takes a group's rates from its first line.
QString kobuBillTaxGroupKey(const OrderItemSummary& line)
{
    const double gst = kobuBillEffectiveGstPercent(line);
    return QStringList {
        kobuCleanSacCode(line.sac_code),
        twoDecimals(gst),
        twoDecimals(kobuBillEffectiveCgstPercent(line, gst)),
        twoDecimals(kobuBillEffectiveSgstPercent(line, gst)),
    }.join(QLatin1Char('|'));
}

KobuBillTaxBreakdown kobuBuildBillTaxBreakdown(bool gstEnabled, const QList<OrderItemSummary>& lines)
{
    if (!gstEnabled || lines.isEmpty())
        return {};

    QList<QList<OrderItemSummary>> linesByGroup;
    // Maps a key to an index in linesByGroup, which keeps the groups in the order their first
    // lines appear on the bill. A hash alone would list them in no fixed order.
    QHash<QString, qsizetype> groupIndexByKey;
    for (const OrderItemSummary& line : lines) {
        // Written as a negated test so that a NaN amount is dropped along with zero and negative
        // ones.
        if (!(lineAmount(line) > 0))
            continue;
        const QString key = kobuBillTaxGroupKey(line);
        auto found = groupIndexByKey.constFind(key);
        if (found == groupIndexByKey.cend()) {
            // The size before the append is the index the new group is about to get, so the insert
            // must come first.
            found = groupIndexByKey.insert(key, linesByGroup.size());
            linesByGroup.append(QList<OrderItemSummary> {});
        }
        linesByGroup[*found].append(line);
    }
    if (linesByGroup.isEmpty())
        return {};

    KobuBillTaxBreakdown breakdown;
    breakdown.enabled = true;
    double taxTotal = 0;
    double cgstTotal = 0;
    double sgstTotal = 0;
    for (const QList<OrderItemSummary>& groupLines : std::as_const(linesByGroup)) {
        double sum = 0;
        for (const OrderItemSummary& line : groupLines)
            sum += lineAmount(line);
        const double taxable = sum < 0 ? 0 : sum;

        const OrderItemSummary& first = groupLines.first();
        const double gst = kobuBillEffectiveGstPercent(first);
        const double cgstPercent = kobuBillEffectiveCgstPercent(first, gst);
        const double sgstPercent = kobuBillEffectiveSgstPercent(first, gst);
        // Each share is rounded on its own and the tax is their sum, so the printed parts add up.
        // For 10.25 at 2.5 and 2.5, each share is 0.25625, rounded to 0.26, and the tax is 0.52;
        // taking 5 percent at once would give 0.51.
        const double cgstAmount = kobuRoundBillMoney(taxable * cgstPercent / 100);
        const double sgstAmount = kobuRoundBillMoney(taxable * sgstPercent / 100);
        const double tax = kobuRoundBillMoney(cgstAmount + sgstAmount);
        // A group whose tax rounds to nothing is left out: 0.10 at 2.5 gives shares of 0.0025,
        // both rounded to 0. The breakdown stays enabled even if this drops every group.
        if (!(tax > 0))
            continue;

        KobuBillTaxGroup group;
        group.sacCode = kobuCleanSacCode(first.sac_code);
        group.gstPercent = gst;
        group.cgstPercent = cgstPercent;
        group.sgstPercent = sgstPercent;
        group.items = groupLines;
        group.taxableAmount = kobuRoundBillMoney(sum);
        group.taxAmount = tax;
        group.cgstAmount = cgstAmount;
        group.sgstAmount = sgstAmount;
        breakdown.groups.append(group);

        taxTotal += tax;
        cgstTotal += cgstAmount;
        sgstTotal += sgstAmount;
    }
    // The totals add the rounded group amounts, so they match the groups shown. Rounding again
    // removes the small binary remainders that adding doubles leaves.
    breakdown.totalTax = kobuRoundBillMoney(taxTotal);
    breakdown.totalCgst = kobuRoundBillMoney(cgstTotal);
    breakdown.totalSgst = kobuRoundBillMoney(sgstTotal);
    return breakdown;
}

// The id is taken by value because the coroutine is suspended during the request, and a reference
// could outlive the caller's string.
QCoro::Task<KobuOrderBillGstSetting> loadOrderBillGstSetting(QString restaurantId)
{
    try {
        const std::optional<Row> row = co_await backend()
                                           .from(QStringLiteral("restaurant_order_settings"))
                                           .select(QStringLiteral("gst_enabled, cgst_split_percent, sgst_split_percent"))
                                           .eq(QStringLiteral("restaurant_id"), restaurantId)
                                           .maybeSingle();
        // No settings row and GST switched off give the same default as a failed request, so
        // callers can't tell these cases apart.
        if (!row || !storedTrue(row->value(QStringLiteral("gst_enabled"))))
            co_return kobuDefaultOrderBillGstSetting;
        co_return KobuOrderBillGstSetting {
            true,
            kobuCleanTaxSplitPercent(row->value(QStringLiteral("cgst_split_percent"))),
            kobuCleanTaxSplitPercent(row->value(QStringLiteral("sgst_split_percent"))),
        };
    } catch (const std::exception&) {
        // A bill without GST rather than no bill.
        co_return kobuDefaultOrderBillGstSetting;
    }
}

// Returns one line for each line given, in the same order. For GST rate and SAC code the menu row
// wins over the order line; for the two shares a positive value stored on the line wins over the
// split.
QCoro::Task<QList<OrderItemSummary>> orderItemsPreparedForBillTax(QString restaurantId,
                                                                  QList<OrderItemSummary> lines,
                                                                  KobuOrderBillGstSetting setting)
{
    if (!setting.enabled || lines.isEmpty())
        co_return lines;

    QVariantList menuItemIds;
    QSet<QString> seen;
    for (const OrderItemSummary& line : std::as_const(lines)) {
        // Ids are trimmed here, when the rows are stored and when they are looked up; all three
        // must agree or a line would miss its menu row. Repeated ids are asked for once.
        const QString id = line.menu_item_id.trimmed();
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            menuItemIds.append(id);
        }
    }

    QHash<QString, Row> menuRowsById;
    // Lines without any menu id need no request. The map then stays empty, as it does after a
    // failure, and each line uses its own stored values.
    if (!menuItemIds.isEmpty()) {
        try {
            const Rows rows = co_await backend()
                                  .from(QStringLiteral("menu_items"))
                                  .select(QStringLiteral("id, sac_code, gst_percent"))
                                  .eq(QStringLiteral("restaurant_id"), restaurantId)
                                  .in(QStringLiteral("id"), menuItemIds)
                                  .execute();
            for (const Row& row : rows)
                menuRowsById.insert(stringValue(row.value(QStringLiteral("id"))).trimmed(), row);
        } catch (const std::exception&) {
            // The lines keep the tax values stored with the order.
        }
    }

    QList<OrderItemSummary> prepared;
    prepared.reserve(lines.size());
    for (const OrderItemSummary& line : std::as_const(lines)) {
        const auto menuRow = menuRowsById.constFind(line.menu_item_id.trimmed());
        const bool onMenu = menuRow != menuRowsById.cend();
        // The choice depends on the row being found, not on its value: an item on the menu with an
        // empty rate does not fall back to the line's rate.
        const double gst = kobuCleanGstPercent(onMenu ? menuRow->value(QStringLiteral("gst_percent")) : QVariant(line.gst_percent));
        const QString sac = kobuCleanSacCode(onMenu ? menuRow->value(QStringLiteral("sac_code")) : QVariant(line.sac_code));
        // With GST at 18, a split of 50 and no stored share, the line gets 9; a stored 2.5 would
        // stay 2.5.
        const double cgst = line.cgst_percent > 0 ? line.cgst_percent : billTaxPercentFromSplit(gst, setting.cgstSplitPercent);
        const double sgst = line.sgst_percent > 0 ? line.sgst_percent : billTaxPercentFromSplit(gst, setting.sgstSplitPercent);
        prepared.append(line.copyWith({.cgstPercent = cgst, .gstPercent = gst, .sacCode = sac, .sgstPercent = sgst}));
    }
    co_return prepared;
}

bool kobuIsAutoGstCharge(const OrderChargeLine& charge)
{
    // Either the id or the label is enough. Only the charge's id is lowered, so
    // kobuAutoGstChargeId itself has to be lower case to match.
    return charge.id.trimmed().toLower() == QLatin1String(kobuAutoGstChargeId)
        || charge.label.trimmed().compare(QLatin1String(kobuAutoGstChargeLabel), Qt::CaseInsensitive) == 0;
}

double kobuStoredAutoGstChargeTotal(const QList<OrderChargeLine>& charges)
{
    return positiveChargesTotal(charges, true);
}

double kobuRegularChargesTotal(const QList<OrderChargeLine>& charges)
{
    return positiveChargesTotal(charges, false);
}

double kobuBillBaseTotal(const QList<OrderChargeLine>& charges, double percentDiscountAmount,
                         double flatDiscount, double subtotal)
{
    // GST charges are left out here because the grand total adds tax separately. A subtotal of 500
    // with 50 in regular charges, less 25 and 10 in discounts, gives 515; discounts above the sum
    // give 0.
    const double base = subtotal + kobuRegularChargesTotal(charges) - percentDiscountAmount - flatDiscount;
    // Also catches a total that is not a number, which no bill may show.
    return base > 0 ? base : 0;
}

double kobuTaxAwareBillGrandTotal(const QList<OrderChargeLine>& charges,
                                  const KobuBillTaxBreakdown& breakdown,
                                  double percentDiscountAmount, double flatDiscount,
                                  double storedGrandTotal, double subtotal)
{
    const double base = kobuBillBaseTotal(charges, percentDiscountAmount, flatDiscount, subtotal);
    if (breakdown.hasTax()) {
        const double storedGst = kobuStoredAutoGstChargeTotal(charges);
        // A GST charge stored with the order takes precedence over the computed tax, and the two
        // are not added. With a base of 515 and a computed 25.75 the total is 540.75, but a stored
        // 25 makes it 540.
        const double gst = storedGst > 0 ? storedGst : breakdown.totalTax;
        return kobuRoundBillMoney(base + gst);
    }
    // Without tax the stored total is returned as it is, even if it differs from the base; the
    // base serves only when no positive total was stored.
    return storedGrandTotal > 0 ? storedGrandTotal : base;
}

// The parameters run CGST, GST, SGST while the text starts with GST, so callers must watch the
// order of three plain doubles. Rates of 0 are skipped, and if none is positive the label is
// empty.
QString kobuTaxBreakupLabel(double cgstPercent, double gstPercent, double sgstPercent)
{
    QStringList parts;
    if (gstPercent > 0)
        parts << QStringLiteral("GST ") + kobuPercentDisplayText(gstPercent);
    if (cgstPercent > 0)
        parts << QStringLiteral("CGST ") + kobuPercentDisplayText(cgstPercent);
    if (sgstPercent > 0)
        parts << QStringLiteral("SGST ") + kobuPercentDisplayText(sgstPercent);
    return parts.join(QStringLiteral(" \u2022 "));
}

} // namespace kobu
