#include "app/shared/bill/bill_tax.h"

#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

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

double lineAmount(const OrderItemSummary& line)
{
    return line.unit_price * static_cast<double>(line.quantity);
}

// The cents nearest the exact binary value when the product with 100 is
// plainly off a half cent: below ten million the product is off the exact
// value by far less than the margin. Else empty, and the text decides.
std::optional<double> nearestCents(double magnitude)
{
    if (!(magnitude < 1e7))
        return std::nullopt;
    const double cents = magnitude * 100;
    const double whole = std::floor(cents);
    const double fraction = cents - whole;
    if (!(std::fabs(fraction - 0.5) > 1e-6))
        return std::nullopt;
    return fraction > 0.5 ? whole + 1 : whole;
}

// kobuClampPercent() of a stored double: a number is never read as missing,
// so there is no fallback, and the two decimals are rounded as money is.
double cleanPercent(double value)
{
    if (!(value > 0))
        return 0;
    if (value > 100)
        return 100;
    return kobuRoundBillMoney(value);
}

// kobuCleanSacCode() of a code that is already clean keeps it.
QString cleanSacCode(const QString& code)
{
    const bool clean = !code.isEmpty() && code.size() <= 8
        && std::all_of(code.cbegin(), code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return clean ? code : kobuCleanSacCode(code);
}

// QString::toLower() == lower, without a copy for plain ASCII text.
bool lowersTo(QStringView text, QLatin1String lower)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    if (!ascii)
        return text.toString().toLower() == lower;
    if (text.size() != lower.size())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if ((c >= u'A' && c <= u'Z' ? c + 32 : c) != char16_t(uchar(lower.at(i).toLatin1())))
            return false;
    }
    return true;
}

double effectiveSharePercent(double storedPercent, double gstPercent)
{
    const double percent = cleanPercent(storedPercent);
    return percent > 0 ? percent : gstPercent / 2;
}

// Lines share a tax group when their SAC codes and their rates with two
// decimals match, as their group keys would.
struct GroupRates {
    QString sacCode;
    double gst = 0;
    double cgst = 0;
    double sgst = 0;

    static GroupRates of(const OrderItemSummary& line)
    {
        const double gst = kobuBillEffectiveGstPercent(line);
        return {cleanSacCode(line.sac_code), kobuRoundBillMoney(gst),
                kobuRoundBillMoney(kobuBillEffectiveCgstPercent(line, gst)),
                kobuRoundBillMoney(kobuBillEffectiveSgstPercent(line, gst))};
    }
    bool operator==(const GroupRates&) const = default;
};

// Positive amounts of the lines on one side of the automatic GST test.
double positiveChargesTotal(const QList<OrderChargeLine>& charges, bool autoGst)
{
    double total = 0;
    for (const OrderChargeLine& charge : charges) {
        if (kobuIsAutoGstCharge(charge) == autoGst && charge.amount > 0)
            total += charge.amount;
    }
    return total;
}

// Each menu item of the lines without stored tax values once, in the
// order the lines name them.
QVariantList menuItemIdsOf(const QList<QList<OrderItemSummary>>& lineLists)
{
    QVariantList menuItemIds;
    QSet<QString> seen;
    for (const QList<OrderItemSummary>& lines : lineLists) {
        for (const OrderItemSummary& line : lines) {
            if (line.tax_stored)
                continue;
            const QString id = line.menu_item_id.trimmed();
            if (!id.isEmpty() && !seen.contains(id)) {
                seen.insert(id);
                menuItemIds.append(id);
            }
        }
    }
    return menuItemIds;
}

QCoro::Task<BillMenuRatesById> readMenuRates(QString restaurantId, QVariantList menuItemIds)
{
    BillMenuRatesById menuRates;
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
        const auto rates = line.tax_stored ? menuRates.cend() : menuRates.constFind(line.menu_item_id.trimmed());
        const bool onMenu = rates != menuRates.cend();
        const double gst = onMenu ? rates->gstPercent : cleanPercent(line.gst_percent);
        const double cgst = line.cgst_percent > 0 ? line.cgst_percent : billTaxPercentFromSplit(gst, setting.cgstSplitPercent);
        const double sgst = line.sgst_percent > 0 ? line.sgst_percent : billTaxPercentFromSplit(gst, setting.sgstSplitPercent);
        line.sac_code = cleanSacCode(onMenu ? rates->sacCode : line.sac_code);
        line.gst_percent = cleanPercent(gst);
        line.cgst_percent = cleanPercent(cgst);
        line.sgst_percent = cleanPercent(sgst);
    }
}

} // namespace

double kobuRoundBillMoney(double amount)
{
    if (!std::isfinite(amount))
        return amount;
    // Qt writes the exact binary value and rounds an exact half up in
    // magnitude, which is the rule bills are printed with; + 0.0 drops "-0".
    // Bills round thousands of amounts, so the text is only written for
    // amounts within a hair of a half cent.
    if (const std::optional<double> cents = nearestCents(std::fabs(amount)))
        return (amount < 0 ? -*cents : *cents) / 100 + 0.0;
    return QString::number(amount, 'f', 2).toDouble() + 0.0;
}

double billTaxPercentFromSplit(double gstPercent, double splitPercent)
{
    const double gst = gstPercent > 0 ? gstPercent : 0;
    return kobuRoundBillMoney(gst * cleanPercent(splitPercent) / 100);
}

double kobuBillEffectiveGstPercent(const OrderItemSummary& line)
{
    // A stored 0 is an exempt line; only a missing rate read as 5 on the way in.
    return cleanPercent(line.gst_percent);
}

double kobuBillEffectiveCgstPercent(const OrderItemSummary& line, double gstPercent)
{
    return effectiveSharePercent(line.cgst_percent, gstPercent);
}

double kobuBillEffectiveSgstPercent(const OrderItemSummary& line, double gstPercent)
{
    return effectiveSharePercent(line.sgst_percent, gstPercent);
}

QString kobuBillTaxGroupKey(const OrderItemSummary& line)
{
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
    if (!gstEnabled || lines.isEmpty())
        return {};

    // A bill has a few groups: a look along them beats hashing a key.
    QList<QList<OrderItemSummary>> linesByGroup;
    QList<GroupRates> groupRates;
    for (const OrderItemSummary& line : lines) {
        if (!(lineAmount(line) > 0))
            continue;
        const GroupRates rates = GroupRates::of(line);
        const qsizetype found = groupRates.indexOf(rates);
        if (found >= 0) {
            linesByGroup[found].append(line);
        } else {
            groupRates.append(rates);
            linesByGroup.append(QList<OrderItemSummary> {line});
        }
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
        const double cgstAmount = kobuRoundBillMoney(taxable * cgstPercent / 100);
        const double sgstAmount = kobuRoundBillMoney(taxable * sgstPercent / 100);
        const double tax = kobuRoundBillMoney(cgstAmount + sgstAmount);
        // An exempt group stays, so its lines still print in the bill's
        // item tables; a taxed group whose tax rounds to nothing does not.
        if (!(tax > 0) && gst > 0)
            continue;

        KobuBillTaxGroup group;
        group.sacCode = cleanSacCode(first.sac_code);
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
    breakdown.totalTax = kobuRoundBillMoney(taxTotal);
    breakdown.totalCgst = kobuRoundBillMoney(cgstTotal);
    breakdown.totalSgst = kobuRoundBillMoney(sgstTotal);
    return breakdown;
}

QCoro::Task<KobuOrderBillGstSetting> loadOrderBillGstSetting(QString restaurantId)
{
    try {
        const std::optional<Row> row = co_await backend()
                                           .from(QStringLiteral("restaurant_order_settings"))
                                           .select(QStringLiteral("gst_enabled, cgst_split_percent, sgst_split_percent"))
                                           .eq(QStringLiteral("restaurant_id"), restaurantId)
                                           .maybeSingle();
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

QCoro::Task<QList<OrderItemSummary>> orderItemsPreparedForBillTax(QString restaurantId,
                                                                  QList<OrderItemSummary> lines,
                                                                  KobuOrderBillGstSetting setting)
{
    if (!setting.enabled || lines.isEmpty())
        co_return lines;
    auto read = readMenuRates(restaurantId, menuItemIdsOf({lines}));
    const BillMenuRatesById menuRates = co_await std::move(read);
    prepareLinesForBillTax(lines, menuRates, setting);
    co_return lines;
}

QCoro::Task<QList<QList<OrderItemSummary>>> orderItemListsPreparedForBillTax(QString restaurantId,
                                                                            QList<QList<OrderItemSummary>> lineLists,
                                                                            KobuOrderBillGstSetting setting)
{
    if (!setting.enabled)
        co_return lineLists;
    const QVariantList menuItemIds = menuItemIdsOf(lineLists);
    BillMenuRatesById menuRates;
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
    if (key.isEmpty() || id.typeId() != QMetaType::QString || id.toString() != key)
        return;
    rates.insert(key, {kobuCleanGstPercent(gstPercent), kobuCleanSacCode(sacCode)});
}

QList<QList<OrderItemSummary>> orderItemListsPreparedWithRates(QList<QList<OrderItemSummary>> lineLists,
                                                               const BillMenuRatesById& menuRates,
                                                               const KobuOrderBillGstSetting& setting)
{
    if (!setting.enabled)
        return lineLists;
    for (QList<OrderItemSummary>& lines : lineLists)
        prepareLinesForBillTax(lines, menuRates, setting);
    return lineLists;
}

bool kobuIsAutoGstCharge(const OrderChargeLine& charge)
{
    return lowersTo(QStringView(charge.id).trimmed(), QLatin1String(kobuAutoGstChargeId))
        || QStringView(charge.label).trimmed().compare(QLatin1String(kobuAutoGstChargeLabel), Qt::CaseInsensitive) == 0;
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
        const double gst = storedGst > 0 ? storedGst : breakdown.totalTax;
        return kobuRoundBillMoney(base + gst);
    }
    return storedGrandTotal > 0 ? storedGrandTotal : base;
}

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
