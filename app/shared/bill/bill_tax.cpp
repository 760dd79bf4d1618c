/*
 * Works out the GST, base and grand total of a bill from its order lines and charges. Lines are
 * first prepared, which settles each one's SAC code and rates from what was stored, the menu or
 * the restaurant's split; the breakdown then groups them and sums their tax through the shared
 * bill rules. The grand total joins that breakdown with the charges, where the automatic GST line
 * is kept apart from the regular ones so that tax is counted once. Failed database reads fall back
 * to defaults or stored values instead of reaching the caller.
 */
#include "app/shared/bill/bill_tax.h"

#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "backend/client/bill_rule.h"
#include "backend/client/money.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kobu {
namespace {

QString twoDecimals(double value)
{
    return QString::number(value, 'f', 2);
}

// kobuClampPercent() of a stored double: a number is never read as missing,
// so there is no fallback, and the two decimals are rounded as money is.
double cleanPercent(double value)
{
    return billPercent(value);
}

// kobuCleanSacCode() of a code that is already clean keeps it.
QString cleanSacCode(const QString& code)
{
    // One to eight ASCII digits, such as "9963", pass through unchanged; an empty, longer or mixed
    // code takes the full cleaning.
    const bool clean = !code.isEmpty() && code.size() <= 8
        && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return clean ? code : kobuCleanSacCode(code);
}

// QString::toLower() == lower, without a copy for plain ASCII text.
bool lowersTo(QStringView text, QLatin1String lower)
{
    // Text beyond ASCII needs the real conversion, since a character there can lower to an ASCII
    // letter: the Kelvin sign becomes "k".
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii)
        return text.toString().toLower() == lower;
    if (text.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Adding 32 turns an ASCII capital into its small letter, 'A' (65) into 'a' (97). `lower`
        // itself is not converted, so it must be given in small letters.
        if ((c >= u'A' && c <= u'Z' ? c + 32 : c) != char16_t(uchar(lower.at(i).toLatin1())))
            return false;
    }
    return true;
}

BillLine billLineOf(const OrderItemSummary& line)
{
    // Filled by position, so the order must follow BillLine's fields. Swapping the CGST and SGST
    // values would still compile and silently exchange the two taxes.
    return {line.unit_price, line.quantity, line.sac_code, line.gst_percent, line.cgst_percent, line.sgst_percent};
}

// Positive amounts of the lines on one side of the automatic GST test.
double positiveChargesTotal(const QList<OrderChargeLine>& charges, bool autoGst)
{
    double total = 0;
    for (const OrderChargeLine& charge : charges) {
        // Zero and negative amounts are left out. Each amount is rounded before it is added, and
        // the sum once more to remove binary residue: 0.1 + 0.2 ends as 0.3.
        if (kobuIsAutoGstCharge(charge) == autoGst && charge.amount > 0)
            total += roundToPaisa(charge.amount);
    }
    return roundToPaisa(total);
}

// Each menu item of the lines without stored tax values once, in the
// order the lines name them.
QVariantList menuItemIdsOf(const QList<QList<OrderItemSummary>>& lineLists)
{
    QVariantList menuItemIds;
    QSet<QString> seen;
    for (const QList<OrderItemSummary>& lines : lineLists) {
        for (const OrderItemSummary& line : lines) {
            // A line with stored tax values never takes menu rates, so its item needs no read.
            if (line.tax_stored)
                continue;
            // Trimmed as prepareLinesForBillTax() trims it for the lookup; the two must match or
            // the rates would not be found.
            const QString id = line.menu_item_id.trimmed();
            if (!id.isEmpty() && !seen.contains(id)) {
                seen.insert(id);
                menuItemIds.append(id);
            }
        }
    }
    return menuItemIds;
}

// The parameters are taken by value because the coroutine suspends during the read, when a
// reference to a caller's temporary could dangle.
QCoro::Task<BillMenuRatesById> readMenuRates(QString restaurantId, QVariantList menuItemIds)
{
    BillMenuRatesById menuRates;
    // With no ids there is nothing to ask for, so no query is sent.
    if (menuItemIds.isEmpty())
        co_return menuRates;
    try {
        const Rows rows = co_await backend()
                              .from(QStringLiteral("menu_items"))
                              .select(QStringLiteral("id, sac_code, gst_percent"))
                              .eq(QStringLiteral("restaurant_id"), restaurantId)
                              .in(QStringLiteral("id"), menuItemIds)
                              .execute();
        for (const Row& row : rows)
            addBillMenuRates(menuRates, row.value(QStringLiteral("id")), row.value(QStringLiteral("sac_code")),
                             row.value(QStringLiteral("gst_percent")));
    } catch (const std::exception&) {
        // The lines keep the tax values stored with the order.
    }
    co_return menuRates;
}

// In place: the rate and code a line stored when it was placed, else the
// menu's for a line still on the menu, else its own; the shares stored
// with the line or split from the rate; every value cleaned as copyWith()
// cleans it. An issued bill so never follows a later menu change.
void prepareLinesForBillTax(QList<OrderItemSummary>& lines, const BillMenuRatesById& menuRates,
                            const KobuOrderBillGstSetting& setting)
{
    for (OrderItemSummary& line : lines) {
        // The end iterator stands for "no menu rates", both for a line with stored tax and for an
        // item the map lacks. The map must not change during the loop, as `rates` points into it.
        const auto rates = line.tax_stored ? menuRates.cend() : menuRates.constFind(line.menu_item_id.trimmed());
        const bool onMenu = rates != menuRates.cend();
        const double gst = onMenu ? rates->gstPercent : cleanPercent(line.gst_percent);
        // A share of 0 counts as not stored and is split from the rate: 18% with a 50 split gives
        // 9%. A positive stored share is kept even when the rate came from the menu.
        const double cgst = line.cgst_percent > 0 ? line.cgst_percent : billTaxPercentFromSplit(gst, setting.cgstSplitPercent);
        const double sgst = line.sgst_percent > 0 ? line.sgst_percent : billTaxPercentFromSplit(gst, setting.sgstSplitPercent);
        // Menu codes were cleaned when they were added to the map, so they normally take the short
        // path through cleanSacCode().
        line.sac_code = cleanSacCode(onMenu ? rates->sacCode : line.sac_code);
        line.gst_percent = cleanPercent(gst);
        line.cgst_percent = cleanPercent(cgst);
        line.sgst_percent = cleanPercent(sgst);
    }
}

} // namespace

double kobuRoundBillMoney(double amount)
{
    return roundToPaisa(amount);
}

double billTaxPercentFromSplit(double gstPercent, double splitPercent)
{
    return billSharePercent(gstPercent, splitPercent);
}

double kobuBillEffectiveGstPercent(const OrderItemSummary& line)
{
    // A stored 0 is an exempt line; only a missing rate read as 5 on the way in.
    return billLineGstPercent(billLineOf(line));
}

// `gstPercent` replaces the line's own rate in a local copy, so a missing share is derived from
// the rate the caller settled on. The line itself stays untouched.
double kobuBillEffectiveCgstPercent(const OrderItemSummary& line, double gstPercent)
{
    BillLine rates = billLineOf(line);
    rates.gstPercent = gstPercent;
    return billLineCgstPercent(rates);
}

double kobuBillEffectiveSgstPercent(const OrderItemSummary& line, double gstPercent)
{
    BillLine rates = billLineOf(line);
    rates.gstPercent = gstPercent;
    return billLineSgstPercent(rates);
}

QString kobuBillTaxGroupKey(const OrderItemSummary& line)
{
    // The rate is settled first because both shares may be derived from it. A 5% line with code
    // 9963 and no shares gives "9963|5.00|2.50|2.50".
    const double gst = kobuBillEffectiveGstPercent(line);
    return QStringList {
        cleanSacCode(line.sac_code),
        twoDecimals(gst),
        twoDecimals(kobuBillEffectiveCgstPercent(line, gst)),
        twoDecimals(kobuBillEffectiveSgstPercent(line, gst)),
    }.join(QLatin1Char('|'));
}

KobuBillTaxBreakdown kobuBuildBillTaxBreakdown(bool gstEnabled, const QList<OrderItemSummary>& lines)
{
    // An empty breakdown has `enabled` false, so hasTax() is false and the grand total takes its
    // untaxed path.
    if (!gstEnabled || lines.isEmpty())
        return {};
    QList<BillLine> billLines;
    billLines.reserve(lines.size());
    // One entry for each line, none skipped: the figures refer back to the lines by index.
    for (const OrderItemSummary& line : lines)
        billLines.append(billLineOf(line));
    // A bill where no line has a positive total gets the empty breakdown too, not an enabled one
    // with zero tax.
    if (std::none_of(billLines.cbegin(), billLines.cend(),
                     [](const BillLine& line) { return billLineTotal(line.unitPrice, line.quantity) > 0; }))
        return {};
    const BillTaxFigures figures = billTaxFigures(billLines);

    KobuBillTaxBreakdown breakdown;
    breakdown.enabled = true;
    for (const BillTaxGroupFigures& figured : figures.groups) {
        KobuBillTaxGroup group;
        group.sacCode = figured.sacCode;
        group.gstPercent = figured.gstPercent;
        group.cgstPercent = figured.cgstPercent;
        group.sgstPercent = figured.sgstPercent;
        group.items.reserve(figured.lines.size());
        // The indexes point into `billLines`, which runs parallel to `lines`, so the original
        // order lines can be put back into their group.
        for (const qsizetype i : figured.lines)
            group.items.append(lines[i]);
        group.taxableAmount = figured.taxableAmount;
        group.taxAmount = figured.taxAmount;
        group.cgstAmount = figured.cgstAmount;
        group.sgstAmount = figured.sgstAmount;
        breakdown.groups.append(group);
    }
    // Taken from the same figures as the groups, not added up again here, so no second rounding
    // comes in.
    breakdown.totalTax = figures.totalTax;
    breakdown.totalCgst = figures.totalCgst;
    breakdown.totalSgst = figures.totalSgst;
    return breakdown;
}

QCoro::Task<KobuOrderBillGstSetting> loadOrderBillGstSetting(QString restaurantId)
{
    try {
        // One row is expected per restaurant. No row and a failed read both end in the default
        // setting.
        const std::optional<Row> row = co_await backend()
                                           .from(QStringLiteral("restaurant_order_settings"))
                                           .select(QStringLiteral("gst_enabled, cgst_split_percent, sgst_split_percent"))
                                           .eq(QStringLiteral("restaurant_id"), restaurantId)
                                           .maybeSingle();
        if (!row)
            co_return kobuDefaultOrderBillGstSetting;
        // The shares split lines placed with GST that stored none, whether
        // or not GST is charged today.
        co_return KobuOrderBillGstSetting {
            storedTrue(row->value(QStringLiteral("gst_enabled"))),
            kobuCleanTaxSplitPercent(row->value(QStringLiteral("cgst_split_percent"))),
            kobuCleanTaxSplitPercent(row->value(QStringLiteral("sgst_split_percent"))),
        };
    } catch (const std::exception&) {
        // A bill without GST rather than no bill.
        co_return kobuDefaultOrderBillGstSetting;
    }
}

QCoro::Task<QList<OrderItemSummary>> orderItemsPreparedForBillTax(QString restaurantId,
                                                                  QList<OrderItemSummary> lines,
                                                                  KobuOrderBillGstSetting setting)
{
    if (lines.isEmpty())
        co_return lines;
    // The single list is wrapped so that one bill and many bills collect their ids by the same
    // rule.
    auto read = readMenuRates(restaurantId, menuItemIdsOf({lines}));
    const BillMenuRatesById menuRates = co_await std::move(read);
    // Runs even when the menu read failed: with an empty map each line keeps its own rate and
    // still gets its shares split and its values cleaned.
    prepareLinesForBillTax(lines, menuRates, setting);
    co_return lines;
}

QCoro::Task<QList<QList<OrderItemSummary>>> orderItemListsPreparedForBillTax(QString restaurantId,
                                                                            QList<QList<OrderItemSummary>> lineLists,
                                                                            KobuOrderBillGstSetting setting)
{
    const QVariantList menuItemIds = menuItemIdsOf(lineLists);
    BillMenuRatesById menuRates;
    // When every line has stored tax, or none names an item, the lists are prepared without a menu
    // read.
    if (!menuItemIds.isEmpty()) {
        auto read = readMenuRates(restaurantId, menuItemIds);
        menuRates = co_await std::move(read);
    }
    co_return orderItemListsPreparedWithRates(std::move(lineLists), menuRates, setting);
}

void addBillMenuRates(BillMenuRatesById& rates, const QVariant& id, const QVariant& sacCode, const QVariant& gstPercent)
{
    // A read by the lines' ids gives only ids stored as the lines name
    // them: trimmed texts.
    const QString key = stringValue(id).trimmed();
    // Compares the raw id with its trimmed text, so a numeric id, an empty one or one with outer
    // spaces adds nothing. Such a row would not be matched by a read that asks for trimmed ids.
    if (key.isEmpty() || id.typeId() != QMetaType::QString || id.toString() != key)
        return;
    // Adding the same id again replaces the earlier rates.
    rates.insert(key, {kobuCleanGstPercent(gstPercent), kobuCleanSacCode(sacCode)});
}

QList<QList<OrderItemSummary>> orderItemListsPreparedWithRates(QList<QList<OrderItemSummary>> lineLists,
                                                               const BillMenuRatesById& menuRates,
                                                               const KobuOrderBillGstSetting& setting)
{
    // Works on the function's own copy, so the caller's lists keep their values. The lists and
    // their lines stay in order, which lets callers match results to bills by position.
    for (QList<OrderItemSummary>& lines : lineLists)
        prepareLinesForBillTax(lines, menuRates, setting);
    return lineLists;
}

bool kobuIsAutoGstCharge(const OrderChargeLine& charge)
{
    // Either the id or the label is enough, with outer spaces and case ignored: a charge labelled
    // " gst amount " counts even under another id.
    return lowersTo(QStringView(charge.id).trimmed(), QLatin1String(kobuAutoGstChargeId))
        || QStringView(charge.label).trimmed().compare(QLatin1String(kobuAutoGstChargeLabel), Qt::CaseInsensitive) == 0;
}

double kobuStoredAutoGstChargeTotal(const QList<OrderChargeLine>& charges)
{
    // Together with kobuRegularChargesTotal() this splits the charges in two: each positive amount
    // counts in exactly one of the sums.
    return positiveChargesTotal(charges, true);
}

double kobuRegularChargesTotal(const QList<OrderChargeLine>& charges)
{
    return positiveChargesTotal(charges, false);
}

double kobuBillBaseTotal(const QList<OrderChargeLine>& charges, double percentDiscountAmount,
                         double flatDiscount, double subtotal)
{
    // GST takes no part here, since the automatic line is not a regular charge;
    // kobuTaxAwareBillGrandTotal() adds the tax afterwards. A subtotal of 200 with charges of 20
    // and discounts of 10 gives 210.
    return billGrandTotal(subtotal, kobuRegularChargesTotal(charges), percentDiscountAmount, flatDiscount, 0);
}

double kobuStoredBillTotal(double stored, double ofRoundedParts)
{
    const double rounded = roundToPaisa(stored);
    // A total already at whole paise is kept whatever the parts say. Otherwise 0.015 admits a gap
    // of one paisa despite binary error but not two: a stored 105.004 becomes 105.01 if the parts
    // give 105.01, but 105.00 if they give 105.02. The negated comparison also sends a NaN to the
    // rounded value.
    if (rounded == stored || !(std::abs(rounded - ofRoundedParts) < 0.015))
        return rounded;
    return ofRoundedParts;
}

double kobuTaxAwareBillGrandTotal(const QList<OrderChargeLine>& charges,
                                  const KobuBillTaxBreakdown& breakdown,
                                  double percentDiscountAmount, double flatDiscount,
                                  double storedGrandTotal, double subtotal)
{
    const double base = kobuBillBaseTotal(charges, percentDiscountAmount, flatDiscount, subtotal);
    if (breakdown.hasTax()) {
        const double storedGst = kobuStoredAutoGstChargeTotal(charges);
        // The GST charged when the order was placed wins over a fresh computation, and the two are
        // never added: a base of 210 with 10 stored and 10.50 computed gives 220.
        const double gst = storedGst > 0 ? storedGst : breakdown.totalTax;
        return roundToPaisa(base + gst);
    }
    // Without tax the stored total is shown, with the base only helping to settle a fraction of a
    // paisa. A stored total of 0 or less counts as absent, and the base is used.
    return storedGrandTotal > 0 ? kobuStoredBillTotal(storedGrandTotal, base) : base;
}

// The arguments come as CGST, GST, SGST while the text puts GST first. All three are doubles, so a
// mix-up at a call would compile unnoticed.
QString kobuTaxBreakupLabel(double cgstPercent, double gstPercent, double sgstPercent)
{
    QStringList parts;
    if (gstPercent > 0)
        parts << QStringLiteral("GST ") + kobuPercentDisplayText(gstPercent);
    if (cgstPercent > 0)
        parts << QStringLiteral("CGST ") + kobuPercentDisplayText(cgstPercent);
    if (sgstPercent > 0)
        parts << QStringLiteral("SGST ") + kobuPercentDisplayText(sgstPercent);
    // An exempt group says so rather than nothing.
    if (parts.isEmpty())
        return QStringLiteral("GST ") + kobuPercentDisplayText(0);
    return parts.join(QStringLiteral(" \u2022 "));
}

} // namespace kobu
