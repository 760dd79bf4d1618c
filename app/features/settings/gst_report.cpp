/*
 * Turns saved sales, stock and tax setup into a GST report table and writes that table as CSV or
 * XLSX bytes. The candidates collect the rate saved for each SAC or HSN code, and the rates
 * confirmed for those codes come back keyed by type and code. Sales tax comes from the order
 * bills, whose tax is shared over their lines in whole paise, while purchases and setup rows take
 * tax out of an inclusive amount. The row builder works through all transactions before it lays
 * out the sections, because the summary stands above the details.
 */
#include "app/features/settings/gst_report.h"

#include "app/shared/pdf/pdf_share.h"
#include "app/shared/utils/csv_writer.h"
#include "app/shared/utils/local_time_cache.h"
#include "app/shared/utils/row_values.h"

#include <QFile>
#include <QLocale>
#include <QMap>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace kobu {

namespace {

// Appended to the note of the newer source, since the newer value is the one the candidate keeps.
const QString kConflictSuffix = QStringLiteral("; another saved value was found, please confirm.");
constexpr int kMaxExamples = 4;

double roundedMoney(double value)
{
    return std::round(value * 100) / 100;
}

QString trimmed(const Row& row, const char* column)
{
    return stringValue(row.value(QLatin1String(column))).trimmed();
}

QString trimmedOr(const Row& row, const char* column, const QString& fallback)
{
    const QString text = trimmed(row, column);
    return text.isEmpty() ? fallback : text;
}

double number(const Row& row, const char* column)
{
    return doubleValue(row.value(QLatin1String(column)));
}

// The row's own saved rate, used when no confirmed rate names its code.
double lineRate(const TavinGstConfirmedRates& rates, const QString& codeType, const QString& code, const QVariant& saved)
{
    // The key has the same "<TYPE>:<code>" form that the candidates are stored under. If the two
    // forms differed, confirmed rates would be missed and the saved ones used in their place.
    const auto found = rates.constFind(codeType + QLatin1Char(':') + code);
    if (found != rates.constEnd())
        return *found;
    return kobuClampPercent(saved, 5);
}

// Keeps ASCII digits only and at most eight of them: "1006.30.20" becomes "10063020". The code
// test is needed because isDigit() also accepts digits of other scripts.
QString hsnDigits(const QVariant& value)
{
    QString digits;
    for (const QChar c : stringValue(value))
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c);
    return digits.left(8);
}

// Takes a real boolean as it is and otherwise reads the text, ignoring case and outer spaces.
// Anything but "true", "1" or "yes" is false, and so is an empty value.
bool truthy(const QVariant& value)
{
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = stringValue(value).trimmed().toLower();
    return text == QLatin1String("true") || text == QLatin1String("1") || text == QLatin1String("yes");
}

QString localDateTimeText(LocalTimeCache& times, const QVariant& value)
{
    // A fixed locale keeps the month names in English whatever language the device uses.
    static const QLocale us(QLocale::English, QLocale::UnitedStates);
    const std::optional<QDateTime> at = times.local(value);
    // A missing or unreadable time leaves the date cell empty and does not drop the row.
    if (!at || !at->isValid())
        return {};
    return us.toString(*at, QStringLiteral("dd MMM yyyy HH:mm"));
}

// Statuses and movement types repeat on every line: each is title-cased once.
class TitleCases {
public:
    // The reference points into the hash, and a later insert may move what it refers to. The
    // callers copy it into a QVariant at once, so one row can ask for two titles.
    const QString& of(const QString& text)
    {
        auto found = m_titles.constFind(text);
        if (found == m_titles.constEnd())
            found = m_titles.insert(text, tavinTitleCase(text));
        return *found;
    }

private:
    QHash<QString, QString> m_titles;
};

// Running sums for a section or for one code. They stay unrounded here; rounding to two decimals
// happens when tavinCsvMoney() writes them.
struct Totals {
    qint64 lines = 0;
    double gross = 0;
    double taxable = 0;
    double gst = 0;
    double cgst = 0;
    double sgst = 0;

    // The gross is passed beside the breakup because the breakup holds only the taxable value and
    // the taxes.
    void add(double lineGross, const TavinTaxBreakup& tax)
    {
        ++lines;
        gross += lineGross;
        taxable += tax.taxable;
        gst += tax.gst;
        cgst += tax.cgst;
        sgst += tax.sgst;
    }
};

// Whole paise let shares be added and subtracted exactly, which doubles would not: 2.50 becomes
// 250.
qint64 paise(double amount)
{
    return std::llround(amount * 100);
}

// Shares `total` paise by weight, each share rounded and the remainder on
// the last; a share never takes more than is left.
QList<qint64> paiseShares(qint64 total, const QList<double>& weights)
{
    // With 100 paise and weights 1, 1, 1 the shares are 33, 33 and 34. If the weights add up to
    // zero the loop does not run and the whole total lands on the last share. The total must not
    // be negative, because the clamp below needs a lower bound that is not above its upper one.
    double whole = 0;
    for (const double weight : weights)
        whole += weight;
    QList<qint64> shares(weights.size(), 0);
    qint64 left = total;
    for (qsizetype i = 0; i + 1 < weights.size() && whole > 0; ++i) {
        // Rounding up several times could hand out more than there is. For 2 paise and weights 1,
        // 1, 1, 1 each share rounds from 0.5 to 1; the clamp makes them 1, 1, 0, 0, where the last
        // would otherwise be -1.
        shares[i] = std::clamp<qint64>(std::llround(double(total) * weights[i] / whole), 0, left);
        left -= shares[i];
    }
    // The last share is what is left, so the shares add up to the total exactly.
    if (!shares.isEmpty())
        shares.last() = left;
    return shares;
}

// The sales lines of one order, in bill order, and how many rows took theirs.
struct OrderSalesLines {
    QList<TavinGstSalesLineTax> lines;
    qsizetype next = 0;
};

// The order is that of the table headers: gross, taxable value, CGST, SGST, GST. Changing it here
// means changing the headers of sections 1, 3, 4 and 5.
QVariantList moneyCells(double gross, double taxable, double cgst, double sgst, double gst)
{
    return {tavinCsvMoney(gross), tavinCsvMoney(taxable), tavinCsvMoney(cgst), tavinCsvMoney(sgst), tavinCsvMoney(gst)};
}

// The same columns without the gross, for the setup checklist, which shows a unit amount in its
// place.
QVariantList taxCells(const TavinTaxBreakup& tax)
{
    return {tavinCsvMoney(tax.taxable), tavinCsvMoney(tax.cgst), tavinCsvMoney(tax.sgst), tavinCsvMoney(tax.gst)};
}

// Joins the leading cells, the money cells and the closing cells into one row, so the callers can
// reuse the money block in the middle.
QVariantList cells(std::initializer_list<QVariant> head, const QVariantList& middle = {}, std::initializer_list<QVariant> tail = {})
{
    QVariantList row(head);
    row += middle;
    for (const QVariant& cell : tail)
        row.append(cell);
    return row;
}

} // namespace

// Pdf leaves the switch for the shared return at the end, so a value outside the enum would also
// read "pdf".
QString tavinGstFormatExtension(TavinGstReportExportFormat format)
{
    switch (format) {
    case TavinGstReportExportFormat::Csv:
        return QStringLiteral("csv");
    case TavinGstReportExportFormat::Xlsx:
        return QStringLiteral("xlsx");
    case TavinGstReportExportFormat::Pdf:
        break;
    }
    return QStringLiteral("pdf");
}

QString tavinGstRateBasisNote()
{
    return QStringLiteral("GST rates are prepared from saved Kobu SAC/HSN/GST values. Please confirm before export.");
}

// Keeps one candidate for each code type and cleaned code. The four sources are visited in turn,
// and a later positive rate that differs replaces the earlier one and marks the note for
// confirmation. A code saved at 5 in the menu and at 18 in an order item ends as 18, with the
// order item note and the conflict suffix.
QList<TavinGstRateCandidate> buildTavinGstRateCandidates(const Rows& menuItems, const Rows& orderItems, const Rows& stockMovements,
                                                         const Rows& stockItems)
{
    QMap<QString, TavinGstRateCandidate> byKey;
    const auto addCandidate = [&byKey](const QString& codeType, const QVariant& rawCode, const QVariant& rawGst, const QString& example,
                                       const QString& sourceNote) {
        const QString code = codeType == QLatin1String("SAC") ? kobuCleanSacCode(rawCode) : kobuCleanHsnCode(rawCode);
        // Rows without a usable code cannot be confirmed by code, so they give no candidate.
        if (code.isEmpty())
            return;
        const double percent = kobuCleanGstPercent(rawGst);
        const QString key = codeType + QLatin1Char(':') + code;
        auto found = byKey.find(key);
        if (found == byKey.end()) {
            TavinGstRateCandidate candidate {codeType, code, percent, sourceNote, {}};
            if (!example.isEmpty())
                candidate.examples.append(example);
            byKey.insert(key, candidate);
            return;
        }
        // A zero or missing rate never replaces a saved one. The tolerance keeps tiny differences
        // between doubles from being reported as a conflict.
        if (percent > 0 && (found->gstPercent <= 0 || std::fabs(found->gstPercent - percent) > 0.001)) {
            found->gstPercent = percent;
            found->sourceNote = sourceNote + kConflictSuffix;
        }
        // A candidate shows at most four different example names; further ones are dropped without
        // a mark.
        if (!example.isEmpty() && found->examples.size() < kMaxExamples && !found->examples.contains(example))
            found->examples.append(example);
    };
    const auto visit = [&addCandidate](const Rows& rows, const QString& codeType, const char* codeColumn, const char* gstColumn,
                                       const char* exampleColumn, const QString& fallback, const QString& note) {
        for (const Row& row : rows) {
            // A row without a name still gives an example, the fallback of its source.
            addCandidate(codeType, stringValue(row.value(QLatin1String(codeColumn))).trimmed(), row.value(QLatin1String(gstColumn)),
                         trimmedOr(row, exampleColumn, fallback), note);
        }
    };
    const QString sac = QStringLiteral("SAC");
    const QString hsn = QStringLiteral("HSN");
    // The order of these calls decides which rate wins: the item masters come first, so a
    // differing snapshot taken with an order or a stock movement overrides them.
    visit(menuItems, sac, "sac_code", "gst_percent", "name", QStringLiteral("Menu item"), QStringLiteral("Saved in Kobu menu item master."));
    visit(stockItems, hsn, "hsn_code", "gst_percent", "name", QStringLiteral("Stock item"), QStringLiteral("Saved in Kobu stock item master."));
    visit(orderItems, sac, "sac_code_snapshot", "gst_percent_snapshot", "item_name", QStringLiteral("Order item"),
          QStringLiteral("Saved from order item snapshot."));
    visit(stockMovements, hsn, "hsn_code_snapshot", "gst_percent_snapshot", "inventory_item_name_snapshot", QStringLiteral("Stock movement"),
          QStringLiteral("Saved from stock movement snapshot."));
    // Keys are "<TYPE>:<code>", so key order is type order, then code order.
    return byKey.values();
}

// Makes one bill for each order, keyed by the trimmed id that the report rows look up later.
// Prepared item lists are matched to orders by position, so both lists must have the same order;
// an order beyond the end of the prepared list uses its own items.
TavinGstSalesBills buildTavinGstSalesBills(const QList<OrderSummary>& orders, const KobuOrderBillGstSetting& setting,
                                           const QList<QList<OrderItemSummary>>& prepared)
{
    TavinGstSalesBills bills;
    bills.reserve(orders.size());
    for (qsizetype i = 0; i < orders.size(); ++i) {
        const OrderSummary& order = orders[i];
        const QString id = order.id.trimmed();
        // An order without an id could not be found by its items, and for a repeated id the first
        // order stays.
        if (id.isEmpty() || bills.contains(id))
            continue;
        bills.insert(id, orderBill(order, setting, i < prepared.size() ? prepared[i] : order.items));
    }
    return bills;
}

// Returns one entry for each bill line, in bill order, with its share of the tax the bill really
// charges. That tax goes to the rate groups first and then to the lines of each group, so the
// lines follow the charged amount and not a fresh calculation from the rate.
QList<TavinGstSalesLineTax> tavinGstSalesLineTaxes(const OrderBill& bill)
{
    QList<TavinGstSalesLineTax> lines;
    lines.reserve(bill.lines.size());
    // Each line starts untaxed, at rate 0 and GST 0. It stays so if the bill has no tax or no
    // group claims the line.
    for (const OrderItemSummary& line : bill.lines)
        lines.append({kobuCleanSacCode(line.sac_code), 0, line.unit_price * static_cast<double>(line.quantity), 0});
    // A bill that adds no tax now still charges the GST lines its order
    // stored (GST turned off after the order was placed): they go to the
    // lines by the rates stored with them.
    double tax = bill.tax;
    // Declared outside the branch because breakdown, and later groups, may refer to it until the
    // function ends.
    KobuBillTaxBreakdown storedBreakdown;
    const KobuBillTaxBreakdown* breakdown = &bill.breakdown;
    if (!bill.breakdown.hasTax()) {
        tax = 0;
        for (const OrderChargeLine& charge : bill.storedGstLines)
            tax += charge.amount;
        if (tax > 0) {
            storedBreakdown = kobuBuildBillTaxBreakdown(true, bill.lines);
            breakdown = &storedBreakdown;
        }
    }
    const QList<KobuBillTaxGroup>& groups = breakdown->groups;
    // Written as a negated comparison so that a tax that is not a number also ends here.
    if (!breakdown->hasTax() || !(tax > 0))
        return lines;

    // A group holds copies of its lines in bill order: each line is the next
    // one of its group (equal lines share a group).
    QList<QList<qsizetype>> members(groups.size());
    // For each group, the position of the item that has not been matched yet.
    std::vector<qsizetype> nextInGroup(size_t(groups.size()), 0);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // A line with no positive amount takes no tax and must not use up a place in a group.
        if (!(lines[i].taxable > 0))
            continue;
        for (qsizetype g = 0; g < groups.size(); ++g) {
            qsizetype& next = nextInGroup[size_t(g)];
            // Only the group's next item is compared. For lines A, B, C with groups (A, C) and
            // (B), B does not equal the first group's next item C, so it goes to the second, and C
            // then finds its place in the first. The match depends on groups keeping the bill
            // order.
            if (next < groups[g].items.size() && groups[g].items[next] == bill.lines[i]) {
                members[g].append(i);
                ++next;
                // Without this a line equal to the next item of two groups would be taxed twice.
                break;
            }
        }
    }
    // The tax (a recorded bill's stored GST line) goes to the groups by the
    // tax each computes, then to a group's lines by subtotal.
    QList<double> groupWeights;
    // A group that matched no line gets weight 0, so its part of the tax moves to groups that have
    // lines. With a charged tax of 30.00 and groups that compute 10.00 and 50.00, the weights 1000
    // and 5000 give 5.00 and 25.00.
    for (qsizetype g = 0; g < groups.size(); ++g)
        groupWeights.append(members[g].isEmpty() ? 0.0 : static_cast<double>(paise(groups[g].taxAmount)));
    const QList<qint64> groupShares = paiseShares(paise(tax), groupWeights);
    for (qsizetype g = 0; g < groups.size(); ++g) {
        QList<double> lineWeights;
        for (const qsizetype i : std::as_const(members[g]))
            lineWeights.append(static_cast<double>(paise(lines[i].taxable)));
        // Two lines of 33.33 and 66.67 that share 500 paise get 167 and 333, which is 1.67 and
        // 3.33.
        const QList<qint64> lineShares = paiseShares(groupShares[g], lineWeights);
        for (qsizetype m = 0; m < members[g].size(); ++m) {
            TavinGstSalesLineTax& line = lines[members[g][m]];
            line.sacCode = groups[g].sacCode;
            // This is the rate of the group. The GST below comes from the charged tax, so it need
            // not equal this rate times the taxable value.
            line.gstPercent = groups[g].gstPercent;
            line.gst = static_cast<double>(lineShares[m]) / 100;
        }
    }
    return lines;
}

// Takes the tax out of an amount that already contains it. A gross of 105 at 5% gives 105 / 1.05 =
// 100 taxable and 5 GST, and splits of 50 and 50 give 2.50 each. The splits are percentages of the
// tax, not GST rates.
TavinTaxBreakup tavinTaxBreakupFromInclusiveGross(double gross, double gstPercent, double cgstSplit, double sgstSplit)
{
    // A negative amount or one that is not a number counts as 0, and so does such a rate.
    const double g = std::max(0.0, std::isnan(gross) ? 0.0 : gross);
    const double p = std::max(0.0, std::isnan(gstPercent) ? 0.0 : gstPercent);
    const double c = kobuCleanTaxSplitPercent(cgstSplit);
    const double s = kobuCleanTaxSplitPercent(sgstSplit);
    // Without a rate the whole gross is taxable. The result holds taxable value, GST, CGST and
    // SGST, in that order.
    if (g <= 0 || p <= 0)
        return {g, 0, 0, 0};
    const double t = g / (1 + p / 100);
    const double tax = g - t;
    // Each part is rounded from the unrounded tax, not from the parts rounded before it.
    return {roundedMoney(t), roundedMoney(tax), roundedMoney(c / 100 * tax), roundedMoney(tax * s / 100)};
}

// A whole rate prints without decimals and any other with two, so 5 reads "5" and 2.5 reads
// "2.50". The text is also part of the key for the code totals, so rates that print alike share
// one total row.
QString tavinGstPercentText(double percent)
{
    const double q = kobuCleanGstPercent(percent);
    const double whole = std::round(q);
    if (std::fabs(q - whole) < 0.001)
        return QString::number(static_cast<qint64>(whole));
    return QString::number(q, 'f', 2);
}

QString tavinCsvMoney(double amount)
{
    // An infinite value or one that is not a number prints as 0.00 and does not put a word into a
    // money column.
    if (!std::isfinite(amount))
        amount = 0;
    const double cents = std::round(amount * 100);
    QString text = QString::number(cents / 100, 'f', 2);
    // A small negative amount such as -0.004 rounds to negative zero, which would otherwise show a
    // minus sign.
    return text == QLatin1String("-0.00") ? QStringLiteral("0.00") : text;
}

QString tavinTitleCase(const QString& text)
{
    // A run of underscores, spaces or hyphens counts as one break: "ready_to--serve" becomes
    // "Ready To Serve".
    static const QRegularExpression separators(QStringLiteral("[_\\s-]+"));
    QStringList parts;
    for (const QString& part : text.trimmed().split(separators, Qt::SkipEmptyParts)) {
        const QString lower = part.toLower();
        parts.append(lower.left(1).toUpper() + lower.mid(1));
    }
    return parts.join(QLatin1Char(' '));
}

// Reads a typed rate from 0 to 100, both included, and rounds it to two decimals: "5.256" gives
// 5.26. Empty text, "5%" and numbers out of range give no value, so the caller can tell a refusal
// from a rate of 0.
std::optional<double> tavinParseGstRate(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0 || value > 100)
        return std::nullopt;
    return std::round(value * 100) / 100;
}

// Works in two passes. The sales and purchase rows are built first and feed the totals on the way;
// then the sections are added in their printed order from those totals and rows.
TavinGstTable buildTavinGstCalculatorCsvRows(const TavinGstCalculatorData& data, const TavinGstConfirmedRates& rates,
                                             const QString& workspaceName, const QDateTime& generatedAt)
{
    // The cleaned splits serve the headers and the amounts alike, so a column title shows the
    // percentage used below it.
    const double c = kobuCleanTaxSplitPercent(data.cgstSplitPercent);
    const double s = kobuCleanTaxSplitPercent(data.sgstSplitPercent);
    const QString cgstHeader = QStringLiteral("CGST AMOUNT (%1%)").arg(tavinGstPercentText(c));
    const QString sgstHeader = QStringLiteral("SGST AMOUNT (%1%)").arg(tavinGstPercentText(s));
    const QString pct = QStringLiteral("%");
    const QString sales = QStringLiteral("Sales");
    const QString purchase = QStringLiteral("Stock Purchase");

    Totals salesTotals;
    Totals purchaseTotals;
    QMap<QString, Totals> byCode;
    const auto addSummaryTotal = [&](const QString& section, const QString& codeType, const QString& code, double percent, double gross,
                                     const TavinTaxBreakup& tax) {
        // Section 3 splits this key at the bars again, so no part may contain one. The map sorts
        // by this text: sales stand before stock purchases, and a rate of "12" stands before "5".
        const QString key = section + QLatin1Char('|') + codeType + QLatin1Char('|') + code + QLatin1Char('|') + tavinGstPercentText(percent);
        byCode[key].add(gross, tax);
        (section == sales ? salesTotals : purchaseTotals).add(gross, tax);
    };

    QHash<QString, Row> ordersById;
    for (const Row& order : data.orders) {
        // The first order with an id is kept, the same choice buildTavinGstSalesBills() makes, so
        // the row and its bill belong together.
        const QString id = trimmed(order, "id");
        if (!id.isEmpty() && !ordersById.contains(id))
            ordersById.insert(id, order);
    }

    LocalTimeCache times;
    TitleCases titles;
    // An order's lines usually follow each other: its row, date and bill
    // lines are looked up once.
    QHash<QString, OrderSalesLines> linesByOrder;
    QString orderId;
    Row order;
    QString orderDate;
    // Points into linesByOrder, where an insert may move the entries. Inserts happen only when the
    // order changes, and the pointer is set again right after.
    OrderSalesLines* orderLines = nullptr;
    TavinGstTable salesRows;
    salesRows.reserve(data.orderItems.size());
    for (const Row& item : data.orderItems) {
        const QString itemOrderId = trimmed(item, "order_id");
        // The empty test forces the lookup for the very first item. Its order id may be blank and
        // equal to the initial orderId, and orderLines would then still be null.
        if (salesRows.isEmpty() || itemOrderId != orderId) {
            orderId = itemOrderId;
            order = ordersById.value(orderId);
            orderDate = localDateTimeText(times, order.value(QStringLiteral("created_at")));
            // Items take the bill lines by position, not by id, so they must come in the order of
            // the bill. The position is kept with the order: if its items resume after those of
            // another order, they go on where they stopped.
            auto found = linesByOrder.find(orderId);
            if (found == linesByOrder.end()) {
                const auto bill = data.bills.constFind(orderId);
                found = linesByOrder.insert(orderId, {bill == data.bills.cend() ? QList<TavinGstSalesLineTax> {} : tavinGstSalesLineTaxes(*bill)});
            }
            orderLines = &*found;
        }
        // A missing or zero quantity counts as 1, both in the cell and in the fallback amount
        // below.
        const qint64 quantity = std::max<qint64>(1, intValue(item.value(QStringLiteral("quantity"))));
        // The bill's line, or an untaxed one when the order has no bill.
        const TavinGstSalesLineTax line = orderLines->next < orderLines->lines.size()
            ? orderLines->lines[orderLines->next++]
            : TavinGstSalesLineTax {kobuCleanSacCode(item.value(QStringLiteral("sac_code_snapshot"))), 0,
                                    static_cast<double>(quantity) * number(item, "unit_price"), 0};
        // CGST is rounded to whole paise and SGST is the rest, so the two add up to the GST. For
        // 0.05 split at 50%, 2.5 paise rounds to 3 and SGST gets 2.
        const qint64 gstPaise = paise(line.gst);
        const qint64 cgstPaise = std::llround(static_cast<double>(gstPaise) * c / 100);
        const TavinTaxBreakup tax {line.taxable, line.gst, static_cast<double>(cgstPaise) / 100,
                                   static_cast<double>(gstPaise - cgstPaise) / 100};
        // Sales prices are taken without tax and the GST is added on top; for purchases further
        // down, the saved cost already contains it.
        const double gross = line.taxable + line.gst;
        addSummaryTotal(sales, QStringLiteral("SAC"), line.sacCode, line.gstPercent, gross, tax);
        QString orderNumber = trimmed(order, "order_number");
        // An order without a number, or an item whose order is not in the data, is shown under its
        // order id.
        if (orderNumber.isEmpty())
            orderNumber = trimmed(item, "order_id");
        // These fourteen cells must keep the order of the section 4 header.
        salesRows.append(cells({orderDate, orderNumber,
                                trimmedOr(item, "item_name", QStringLiteral("Order item")), trimmed(item, "variant_name"), quantity,
                                line.sacCode, tavinGstPercentText(line.gstPercent) + pct},
                               moneyCells(gross, tax.taxable, tax.cgst, tax.sgst, tax.gst),
                               {titles.of(stringValue(order.value(QStringLiteral("status")))),
                                truthy(order.value(QStringLiteral("payment_completed"))) ? QStringLiteral("Paid") : QStringLiteral("Unpaid")}));
    }

    TavinGstTable purchaseRows;
    for (const Row& movement : data.stockMovements) {
        const QString type = trimmed(movement, "movement_type").toLower();
        const QString source = trimmed(movement, "source_type").toLower();
        // A movement counts as a purchase by its exact type or by a part of its source, so type
        // "adjustment" with source "supplier_bill" is included. Other movements appear neither in
        // the rows nor in the totals.
        const bool purchaseLike = type == QLatin1String("purchase") || type == QLatin1String("add") || type == QLatin1String("opening")
            || source.contains(QLatin1String("purchase")) || source.contains(QLatin1String("supplier"));
        if (!purchaseLike)
            continue;
        const QString code = hsnDigits(movement.value(QStringLiteral("hsn_code_snapshot")));
        const double rate = lineRate(rates, QStringLiteral("HSN"), code, movement.value(QStringLiteral("gst_percent_snapshot")));
        const double gross = number(movement, "total_cost");
        // The total cost is read as including GST: 1050 at 5% gives 1000 taxable and 50 GST.
        const TavinTaxBreakup tax = tavinTaxBreakupFromInclusiveGross(gross, rate, c, s);
        addSummaryTotal(purchase, QStringLiteral("HSN"), code, rate, gross, tax);
        purchaseRows.append(cells({localDateTimeText(times, movement.value(QStringLiteral("created_at"))), trimmed(movement, "id"),
                                   trimmedOr(movement, "inventory_item_name_snapshot", QStringLiteral("Stock item")),
                                   trimmed(movement, "entered_unit"), kobuCompactQuantity(number(movement, "entered_quantity")), code,
                                   tavinGstPercentText(rate) + pct},
                                  moneyCells(gross, tax.taxable, tax.cgst, tax.sgst, tax.gst),
                                  {titles.of(type), titles.of(source)}));
    }

    TavinGstTable table;
    // An empty row is a blank line between sections in the CSV; the XLSX writer leaves such rows
    // out.
    const auto blank = [&table] { table.append(QVariantList {}); };
    const QString name = tavinGstReportRestaurantName(data, workspaceName);
    const QString gstin = tavinGstReportGstin(data);

    table.append({QStringLiteral("KOBU GST-READY REPORT")});
    table.append({QStringLiteral("For Accountant / CA Review Only")});
    blank();
    table.append({QStringLiteral("RESTAURANT NAME"), name});
    table.append({QStringLiteral("GSTIN"), gstin});
    table.append({QStringLiteral("REPORT PERIOD"), tavinAuditDateRangeText(data.from, data.to)});
    table.append({QStringLiteral("GENERATED AT"),
                  QLocale(QLocale::English, QLocale::UnitedStates).toString(generatedAt, QStringLiteral("dd MMM yyyy HH:mm"))});
    table.append({QStringLiteral("GST RATE BASIS"), data.rateBasisNote});
    table.append({QStringLiteral("IMPORTANT NOTE"),
                  QStringLiteral("This report is prepared from saved Kobu sales, stock, SAC, HSN and GST values. Confirm classification, GST "
                                 "rate, ITC eligibility and filing treatment with the CA before using it for GST work.")});
    blank();

    table.append({QStringLiteral("SECTION 1 - FINAL GST SUMMARY")});
    table.append({QStringLiteral("WHAT THIS ROW MEANS"), QStringLiteral("NO. OF LINES"), QStringLiteral("GROSS AMOUNT"),
                  QStringLiteral("TAXABLE VALUE"), cgstHeader, sgstHeader, QStringLiteral("GST AMOUNT"), QStringLiteral("CA NOTE")});
    table.append(cells({QStringLiteral("SALES / OUTWARD SUPPLY"), salesTotals.lines},
                       moneyCells(salesTotals.gross, salesTotals.taxable, salesTotals.cgst, salesTotals.sgst, salesTotals.gst),
                       {QStringLiteral("Total tax collected/estimated from order item snapshots for the selected period.")}));
    table.append(cells({QStringLiteral("STOCK PURCHASE / INWARD REVIEW"), purchaseTotals.lines},
                       moneyCells(purchaseTotals.gross, purchaseTotals.taxable, purchaseTotals.cgst, purchaseTotals.sgst, purchaseTotals.gst),
                       {QStringLiteral("Purchase-side estimate from stock purchase-like movements. CA must verify supplier invoice and ITC "
                                       "eligibility.")}));
    // The line count stays blank but keeps its cell, so the amounts remain under their headers.
    // They are negative when purchases exceed sales.
    table.append(cells({QStringLiteral("NET REVIEW ESTIMATE"), QString()},
                       moneyCells(salesTotals.gross - purchaseTotals.gross, salesTotals.taxable - purchaseTotals.taxable,
                                  salesTotals.cgst - purchaseTotals.cgst, salesTotals.sgst - purchaseTotals.sgst,
                                  salesTotals.gst - purchaseTotals.gst),
                       {QStringLiteral("Sales estimate minus purchase estimate. This is only for review, not automatic GST filing.")}));
    blank();

    table.append({QStringLiteral("SECTION 2 - GST RATE USED FOR EACH SAC / HSN CODE")});
    table.append({QStringLiteral("CODE TYPE"), QStringLiteral("SAC / HSN CODE"), QStringLiteral("GST % USED"), QStringLiteral("EXAMPLE ITEM(S)"),
                  QStringLiteral("WHERE THIS VALUE CAME FROM"), QStringLiteral("CA NOTE")});
    // Every candidate is listed, also one whose code has no transaction in the period. A code
    // without a confirmed rate shows the candidate's own.
    for (const TavinGstRateCandidate& candidate : data.rateCandidates) {
        const double rate = rates.value(candidate.key(), candidate.gstPercent);
        table.append({candidate.codeType.toUpper(), candidate.code, tavinGstPercentText(rate) + pct, candidate.examples.join(QStringLiteral(", ")),
                      candidate.sourceNote, QStringLiteral("Owner/Manager confirmed this GST percentage before export.")});
    }
    blank();

    table.append({QStringLiteral("SECTION 3 - SAC / HSN WISE TOTALS")});
    table.append({QStringLiteral("SUPPLY TYPE"), QStringLiteral("CODE TYPE"), QStringLiteral("SAC / HSN CODE"), QStringLiteral("GST % USED"),
                  QStringLiteral("NO. OF LINES"), QStringLiteral("GROSS AMOUNT"), QStringLiteral("TAXABLE VALUE"), cgstHeader, sgstHeader,
                  QStringLiteral("GST AMOUNT"), QStringLiteral("CA NOTE")});
    for (auto it = byCode.cbegin(); it != byCode.cend(); ++it) {
        // Empty parts are kept by the split, so a line without a code, as in "Sales|SAC||0", still
        // has its rate in the fourth place.
        const QStringList parts = it.key().split(QLatin1Char('|'));
        const bool isSales = parts.value(0) == sales;
        const Totals& t = it.value();
        table.append(cells({isSales ? QStringLiteral("SALES / OUTWARD SUPPLY") : QStringLiteral("STOCK PURCHASE / INWARD REVIEW"),
                            parts.value(1).toUpper(), parts.value(2), parts.value(3) + pct, QString::number(t.lines)},
                           moneyCells(t.gross, t.taxable, t.cgst, t.sgst, t.gst),
                           {isSales ? QStringLiteral("Total for this SAC/HSN from sales/order items.")
                                    : QStringLiteral("Total for this HSN from purchase-like stock records.")}));
    }
    blank();

    table.append({QStringLiteral("SECTION 4 - SALES / OUTWARD SUPPLY DETAILS")});
    table.append({QStringLiteral("DATE"), QStringLiteral("ORDER / BILL NO."), QStringLiteral("ITEM NAME"), QStringLiteral("VARIANT"),
                  QStringLiteral("QUANTITY"), QStringLiteral("SAC CODE"), QStringLiteral("GST % USED"), QStringLiteral("GROSS AMOUNT"),
                  QStringLiteral("TAXABLE VALUE"), cgstHeader, sgstHeader, QStringLiteral("GST AMOUNT"), QStringLiteral("ORDER STATUS"),
                  QStringLiteral("PAYMENT STATUS")});
    table += salesRows;
    // An empty period keeps the title and the header, followed by one line that says so.
    if (salesRows.isEmpty())
        table.append({QStringLiteral("No sales/order item rows found for the selected period.")});
    blank();

    table.append({QStringLiteral("SECTION 5 - STOCK PURCHASE / INWARD REVIEW DETAILS")});
    table.append({QStringLiteral("DATE"), QStringLiteral("STOCK RECORD NO."), QStringLiteral("STOCK ITEM"), QStringLiteral("UNIT"),
                  QStringLiteral("QUANTITY"), QStringLiteral("HSN CODE"), QStringLiteral("GST % USED"), QStringLiteral("GROSS AMOUNT"),
                  QStringLiteral("TAXABLE VALUE"), cgstHeader, sgstHeader, QStringLiteral("GST AMOUNT"), QStringLiteral("MOVEMENT TYPE"),
                  QStringLiteral("SOURCE")});
    table += purchaseRows;
    if (purchaseRows.isEmpty())
        table.append({QStringLiteral("No stock purchase-like rows found for the selected period.")});
    blank();

    table.append({QStringLiteral("SECTION 6 - MENU AND STOCK TAX SETUP CHECKLIST")});
    table.append({QStringLiteral("Purpose"), QStringLiteral("This section is NOT added to GST totals. It only shows the SAC/HSN/GST values "
                                                            "currently saved in Kobu, so the CA can find wrong or missing tax setup.")});
    table.append({QStringLiteral("SETUP TYPE"), QStringLiteral("KOBU RECORD ID"), QStringLiteral("STATUS"), QStringLiteral("CODE TYPE"),
                  QStringLiteral("SAC / HSN CODE"), QStringLiteral("ITEM NAME"), QStringLiteral("UNIT"), QStringLiteral("QUANTITY / CURRENT STOCK"),
                  QStringLiteral("UNIT AMOUNT"), QStringLiteral("GST % SAVED"), QStringLiteral("ESTIMATED TAXABLE VALUE"),
                  QStringLiteral("ESTIMATED CGST (%1%)").arg(tavinGstPercentText(c)), QStringLiteral("ESTIMATED SGST (%1%)").arg(tavinGstPercentText(s)),
                  QStringLiteral("ESTIMATED GST"), QStringLiteral("CA NOTE")});
    const auto activeText = [](const Row& row) {
        return truthy(row.value(QStringLiteral("is_active"))) ? QStringLiteral("Active") : QStringLiteral("Inactive");
    };
    // The checklist never goes through addSummaryTotal(), which keeps saved prices and stock
    // values out of the totals. Each menu item is estimated as one unit whose price includes GST:
    // 210 at 5% gives 200 taxable and 10 GST.
    for (const Row& item : data.menuItems) {
        const QString code = kobuCleanSacCode(item.value(QStringLiteral("sac_code")));
        const double rate = lineRate(rates, QStringLiteral("SAC"), code, item.value(QStringLiteral("gst_percent")));
        const double amount = number(item, "base_price");
        const TavinTaxBreakup tax = tavinTaxBreakupFromInclusiveGross(amount, rate, c, s);
        table.append(cells({QStringLiteral("Menu Master - SAC Reference"), trimmed(item, "id"), activeText(item), QStringLiteral("SAC"), code,
                            trimmedOr(item, "name", QStringLiteral("Menu item")), QString(), qint64(1), tavinCsvMoney(amount),
                            tavinGstPercentText(rate)},
                           taxCells(tax),
                           {QStringLiteral("Master data only. This row helps the CA verify saved SAC and GST setup; it is not added to "
                                           "transaction totals.")}));
    }
    for (const Row& item : data.stockItems) {
        const QString code = hsnDigits(item.value(QStringLiteral("hsn_code")));
        const double rate = lineRate(rates, QStringLiteral("HSN"), code, item.value(QStringLiteral("gst_percent")));
        const double quantity = number(item, "current_quantity");
        const double average = number(item, "average_unit_cost");
        // The average cost is preferred, and the last purchase cost stands in when no positive
        // average is saved. With average 0, last cost 40 and a quantity of 2.5, the value is 100,
        // which at 5% gives 95.24 taxable and 4.76 GST. A quantity below zero gives estimates of
        // 0.
        const double unitCost = average > 0 ? average : number(item, "last_purchase_unit_cost");
        const TavinTaxBreakup tax = tavinTaxBreakupFromInclusiveGross(quantity * unitCost, rate, c, s);
        table.append(cells({QStringLiteral("Stock Master - HSN Reference"), trimmed(item, "id"), activeText(item), QStringLiteral("HSN"), code,
                            trimmedOr(item, "name", QStringLiteral("Stock item")), trimmed(item, "base_unit"), kobuCompactQuantity(quantity),
                            tavinCsvMoney(unitCost), tavinGstPercentText(rate)},
                           taxCells(tax),
                           {QStringLiteral("Master data only. This row helps the CA verify saved HSN and GST setup; it is not added to "
                                           "transaction totals.")}));
    }
    blank();

    table.append({QStringLiteral("END OF REPORT")});
    table.append({QStringLiteral("Generated by"), QStringLiteral("Kobu GST-Ready Report Generator")});
    return table;
}

QString tavinGstReportRestaurantName(const TavinGstCalculatorData& data, const QString& workspaceName)
{
    // A branding name of spaces alone counts as missing and gives way to the workspace name.
    const QString name = data.branding.restaurantName.trimmed();
    return name.isEmpty() ? workspaceName : name;
}

QString tavinGstReportGstin(const TavinGstCalculatorData& data)
{
    const QString gstin = data.branding.gstin.trimmed();
    return gstin.isEmpty() ? QStringLiteral("Not Provided") : gstin;
}

// Used by both the CSV and the XLSX writer, so the two files show the same text for a cell. Null
// values become empty text, and counts become plain digits.
QString tavinSpreadsheetCellText(const QVariant& value)
{
    if (isNullValue(value))
        return {};
    if (value.typeId() == QMetaType::QDateTime)
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(value.toDateTime(), QStringLiteral("dd MMM yyyy HH:mm"));
    return value.toString();
}

QByteArray buildTavinGstReportCsvBytes(const TavinGstTable& rows)
{
    QList<QStringList> lines;
    lines.reserve(rows.size());
    // Empty rows are kept here as empty lines, so the sections stay apart.
    for (const QVariantList& row : rows) {
        QStringList line;
        for (const QVariant& cell : row)
            line.append(tavinSpreadsheetCellText(cell));
        lines.append(line);
    }
    return csvDocument(lines);
}

// Writes the workbook to a temporary folder, reads it back and returns its bytes. Every failure is
// reported by the same exception, and the folder with its files is removed when the function is
// left, also by a throw.
QByteArray buildTavinGstReportXlsxBytes(const TavinGstTable& rows)
{
    const std::runtime_error failure("Could not prepare XLSX report.");
    QTemporaryDir folder;
    if (!folder.isValid())
        throw failure;
    const QByteArray path = folder.filePath(QStringLiteral("report.xlsx")).toLocal8Bit();
    // Held in a variable because tmpdir takes a plain pointer; the bytes must still exist when the
    // workbook is created.
    QByteArray scratch = folder.path().toLocal8Bit();
    // Rows go to the file as they are written: a quarter's report has about
    // 1.5 million cells, and keeping them (and a shared-string table) in
    // memory costs more than the writing itself.
    lxw_workbook_options options {};
    // In this mode a row is written out when the next one begins, so rows must be written from top
    // to bottom and cannot be changed later.
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratch.data();
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook)
        throw failure;
    // libxlsxwriter starts with no sheet, so the one added is the only one.
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "GST Ready Report");
    // A failure from here on only clears this flag. Throwing at once would skip workbook_close(),
    // which also frees the workbook.
    bool written = sheet != nullptr;
    lxw_row_t sheetRow = 0;
    QStringEncoder utf8(QStringEncoder::Utf8);
    QByteArray text;
    for (const QVariantList& row : rows) {
        // Skipped rows do not advance sheetRow, so the sheet has no gaps and its row numbers
        // differ from the positions in the table.
        if (!written || row.isEmpty())
            continue;
        for (int column = 0; column < row.size(); ++column) {
            const QString value = tavinSpreadsheetCellText(row.at(column));
            // An empty text writes no cell.
            if (value.isEmpty())
                continue;
            // requiredSpace() gives an upper bound for the encoded text, and the extra byte is for
            // the closing zero. The buffer only grows and is reused for each cell, which avoids an
            // allocation per cell; the closing zero cuts off what a longer text left behind.
            const qsizetype needed = utf8.requiredSpace(value.size()) + 1;
            if (text.size() < needed)
                text.resize(needed);
            char* end = utf8.appendToBuffer(text.data(), value);
            *end = '\0';
            // Fails, for example, when a text is longer than a cell may hold. The whole export
            // then fails, so no report goes out with a cell missing.
            if (worksheet_write_string(sheet, sheetRow, static_cast<lxw_col_t>(column), text.constData(), nullptr) != LXW_NO_ERROR)
                written = false;
        }
        ++sheetRow;
    }
    // The close stands first in the condition so that it runs even when a write has failed. It
    // also completes the file, which cannot be read before it.
    if (workbook_close(workbook) != LXW_NO_ERROR || !written)
        throw failure;
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        throw failure;
    const QByteArray bytes = file.readAll();
    // An empty result means the read failed, since a finished workbook always has content.
    if (bytes.isEmpty())
        throw failure;
    return bytes;
}

QString tavinGstReportFileName(const QString& restaurantName, const QDate& from, const QDate& to, TavinGstReportExportFormat format)
{
    // The dates are written year first, so the files of one restaurant sort by the start of their
    // period.
    return pdfSafeFileName(restaurantName) + QStringLiteral("_gst_ready_report_") + from.toString(QStringLiteral("yyyyMMdd"))
        + QLatin1Char('_') + to.toString(QStringLiteral("yyyyMMdd")) + QLatin1Char('.') + tavinGstFormatExtension(format);
}

} // namespace kobu
