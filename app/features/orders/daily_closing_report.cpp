/*
 * Adds up one day of a restaurant's orders and lays the figures out as an A4 PDF or as ESC/POS
 * bytes for a thermal printer. Both builders start from loadDailyClosingReportSummary(), which
 * reads the orders, merged bills and GST setting, drops merged bills whose sources changed, and
 * prepares the lines of bills placed with GST. It hands the result to
 * createDailyClosingReportSummary(), which walks the orders once and reads nothing from the store,
 * so paper and PDF share the same arithmetic. Order matters in the load: lines are moved out for
 * preparation and must be back in place before the summary is made.
 */
#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/order_printing.h"

#include "app/features/orders/merged_documents.h"
#include "app/features/orders/merged_source_changes.h"
#include "app/features/orders/order_documents.h"
#include "app/shared/bill/orders_day.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/escpos_order_blocks.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "app/shared/utils/order_line_names.h"
#include "backend/client/bill_rule.h"
#include "backend/client/money.h"
#include "platform/clock.h"

#include <QHash>
#include <QLocale>

#include <algorithm>

namespace kobu {

namespace {

// Handed to the orders read and to the merged bills read separately, so neither uses up the
// other's share.
constexpr int kReportRowLimit = 10000;

// Fixed to US English so that month names and the AM/PM marker come out the same whatever language
// the device is set to.
QLocale reportLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Adds to the entry with this key, or appends a new one, so the list keeps the order in which keys
// were first met, which a QHash would lose. With "Dine In" at 100, adding 50 makes it 150, while
// adding 30 under "Parcel" appends a second entry. Keys are compared exactly, case included.
template <typename T>
void addToKey(QList<QPair<QString, T>>& entries, const QString& key, T amount)
{
    for (auto& entry : entries) {
        if (entry.first == key) {
            entry.second += amount;
            return;
        }
    }
    entries.append({key, amount});
}

// Splits a paid order's money between UPI, cash and other. It does not check payment_completed
// itself, so the caller must pass paid orders only.
void addPayment(DailyClosingReportSummary& summary, const OrderSummary& order, double billTotal)
{
    const QString method = order.payment_method.trimmed().toLower();
    const double upi = roundToPaisa(order.payment_upi_amount);
    const double cash = roundToPaisa(order.payment_cash_amount);
    // An order paid by one method may have no amount recorded for it; the whole bill then counts.
    // Method "upi" with 0 recorded on a bill of 250 adds 250, while a recorded 240 adds 240.
    if (method == QLatin1String("upi")) {
        summary.upiCollected += upi > 0 ? upi : billTotal;
    } else if (method == QLatin1String("cash")) {
        summary.cashCollected += cash > 0 ? cash : billTotal;
    } else if (method == QLatin1String("half upi and half cash") || upi > 0 || cash > 0) {
        // A split adds just the two recorded amounts, without falling back on the bill. A blank or
        // unfamiliar method also lands here once either amount is above zero: 120 UPI and 80 cash
        // add 120 and 80.
        summary.upiCollected += upi;
        summary.cashCollected += cash;
    } else {
        // Neither a known method nor a recorded amount: the whole bill goes to "other", so the
        // money still shows in totalCollected().
        summary.otherCollected += billTotal;
    }
}

// The receipt's lines past its main subtotal, as the report adds them up.
struct BillParts {
    double charges = 0;
    double deductions = 0;
    double adjustment = 0;
};

// Sorts the rows the receipt shows into three sums by kind, so the report's breakdown follows the
// receipt and not the order's raw columns.
BillParts billParts(const OrderBill& bill)
{
    BillParts parts;
    for (const BillTotalRow& row : bill.receiptRows()) {
        switch (row.kind) {
        case BillTotalRow::Kind::charge:
            parts.charges += row.amount;
            break;
        case BillTotalRow::Kind::percentDiscount:
        case BillTotalRow::Kind::flatDiscount:
            // Both kinds of discount share one sum, added as it comes; the builders write the
            // minus sign in front of the total.
            parts.deductions += row.amount;
            break;
        case BillTotalRow::Kind::adjustment:
            // Keeps its sign, since an adjustment can go either way, and amounts of opposite sign
            // from different orders offset each other in the day's total.
            parts.adjustment += row.amount;
            break;
        // Subtotal, tax and grand total are taken from the bill's own fields, so rows of other
        // kinds are skipped here.
        default:
            break;
        }
    }
    return parts;
}

// A branding name made only of spaces counts as missing, and the caller's name is then returned as
// it was given.
QString reportRestaurantName(const RestaurantBrandingSettings& branding, const QString& fallback)
{
    const QString branded = branding.restaurantName.trimmed();
    return branded.isEmpty() ? fallback : branded;
}

QList<QStringList> orderListRows(const QList<OrderSummary>& orders)
{
    QList<QStringList> rows;
    // At most 40 orders are listed, and mid() copes with shorter lists. The counts and values of
    // the summary still cover them all: with 55 unpaid orders the table has 40 rows while the grid
    // says 55.
    for (const OrderSummary& order : orders.mid(0, 40))
        rows << QStringList {order.order_number, order.order_type, order.reference, formatCurrency(order.grand_total)};
    return rows;
}

// Copies the elements to the end in their order and leaves the second list untouched, so a
// temporary can be passed straight in.
void append(PdfElements& content, const PdfElements& more)
{
    content.insert(content.end(), more.begin(), more.end());
}

} // namespace

// GST is added under the same showsGst() test that decides whether the tax rows appear, so the
// figure agrees with the rows above it: items of 1000 with 50 GST give 1050, and without GST shown
// 1000.
double DailyClosingReportSummary::mainSubtotal() const
{
    return roundToPaisa(itemSubtotal + (showsGst() ? gstTotal : 0));
}

// Joins the two channel lists by label. The summary fills both with the same key in the same step,
// so a label in one has its partner in the other; the nested loop is cheap for a few order types.
QList<DailyClosingChannelRow> DailyClosingReportSummary::channelRows() const
{
    QList<DailyClosingChannelRow> rows;
    for (const auto& [label, total] : channelTotals) {
        // Reset for each label, so a total without a matching count would show 0 and not the
        // previous channel's number.
        int count = 0;
        for (const auto& entry : channelOrderCounts) {
            if (entry.first == label)
                count = entry.second;
        }
        rows.append({label, count, total});
    }
    // Stable, so channels with equal totals stay in the order in which they were first met.
    std::stable_sort(rows.begin(), rows.end(), [](const DailyClosingChannelRow& a, const DailyClosingChannelRow& b) {
        return a.channelTotal > b.channelTotal;
    });
    return rows;
}

// Works only on its arguments, apart from the clock. Orders placed with GST must come with their
// lines already prepared, because orderBill() is given order.items as they stand. Cancelled and
// owner-tabbed orders leave the loop early, so the figures below those two checks cover active
// orders only.
DailyClosingReportSummary createDailyClosingReportSummary(const KobuOrderBillGstSetting& setting,
                                                          const QList<MergedOrderSummary>& mergedBills,
                                                          const QList<OrderSummary>& orders, const QDateTime& day,
                                                          const QHash<QString, double>& mergedSourcesGst)
{
    DailyClosingReportSummary summary;
    summary.reportDate = day;
    // Taken from the app's clock and independent of the day reported, so a report made later for a
    // past day shows both dates.
    summary.generatedAt = clock().nowLocal();
    // Tax is summed here unrounded and rounded once after the loop, so that small roundings per
    // order do not pile up.
    double gst = 0;
    double cgst = 0;
    double sgst = 0;
    // Both maps hold positions in topItems and not pointers, because appending a row may move the
    // list in memory. The positions hold only until the final sort.
    QHash<QString, int> itemRowByKey;
    // The same label always finds the same row: most lines repeat a dish,
    // so its lower-case key is made once per label, not once per line.
    QHash<QString, int> itemRowByLabel;

    for (const OrderSummary& order : orders) {
        // Every figure is what the order's bill asks, as its receipt shows it.
        const OrderBill bill = orderBill(order, order.items);
        // Copies the order with its computed total in place of the stored one, so the amounts in
        // the unpaid and cancelled tables agree with unpaidValue and cancelledValue. As a lambda,
        // the copy is made only for orders that are listed.
        const auto listed = [&order, &bill] {
            OrderSummary copy = order;
            copy.grand_total = bill.grandTotal;
            return copy;
        };
        // Tested before the owner tab, so a cancelled order on a tab still counts as cancelled.
        // The continue keeps it out of sales, items, channels and payments.
        if (order.status == QLatin1String("Cancelled")) {
            ++summary.cancelledOrderCount;
            summary.cancelledValue += bill.grandTotal;
            summary.cancelledOrders << listed();
            continue;
        }
        // Skipped before any counter of active orders moves, which keeps activeOrderCount equal to
        // paid plus unpaid.
        if (order.isOwnerTabbed())
            continue;

        ++summary.activeOrderCount;
        if (order.order_completed)
            ++summary.completedOrderCount;
        summary.itemsSold += order.totalItems();
        summary.itemSubtotal += bill.subtotal;
        const BillParts parts = billParts(bill);
        summary.chargesTotal += parts.charges;
        summary.deductionsTotal += parts.deductions;
        summary.adjustmentTotal += parts.adjustment;
        summary.netSales += bill.grandTotal;

        // A blank type counts as "Dine In", so that each active order belongs to a channel and the
        // channel counts add up to activeOrderCount.
        QString channel = order.order_type.trimmed();
        if (channel.isEmpty())
            channel = QStringLiteral("Dine In");
        // These two calls must use the same key: channelRows() pairs the lists by it.
        addToKey(summary.channelOrderCounts, channel, 1);
        addToKey(summary.channelTotals, channel, bill.grandTotal);

        if (bill.breakdown.hasTax()) {
            gst += bill.breakdown.totalTax;
            cgst += bill.breakdown.totalCgst;
            sgst += bill.breakdown.totalSgst;
        }

        for (const OrderItemSummary& line : order.items) {
            // The till's "Item - Variant" names keep their variant once.
            const QString label = orderLineNameWithVariant(line.item_name, line.variant_name);
            // Comes from the line alone. Charges and discounts of the order are not spread over
            // its items, so item revenues need not add up to net sales.
            const double revenue = billLineTotal(line.unit_price, line.quantity);
            // The exact label is tried first, and only a miss pays for lower-casing. "Masala Dosa"
            // and "masala dosa" are two labels with one key, so both lead to one row, shown in the
            // spelling met first.
            auto found = itemRowByLabel.constFind(label);
            if (found == itemRowByLabel.constEnd()) {
                const QString key = label.toLower();
                found = itemRowByKey.constFind(key);
                if (found == itemRowByKey.constEnd()) {
                    // size() is the position the new row is about to take, so both maps must be
                    // filled before the append; the first dish gets 0.
                    itemRowByKey.insert(key, summary.topItems.size());
                    itemRowByLabel.insert(label, summary.topItems.size());
                    // The row starts with this line's quantity and revenue, so the continue has to
                    // skip the additions below or the line would count twice. Lines without a name
                    // share the empty key and one "Unnamed item" row.
                    summary.topItems.append(
                        {label.isEmpty() ? QStringLiteral("Unnamed item") : label, qint64(line.quantity), revenue});
                    continue;
                }
                // A new spelling of a known dish: its row is remembered under this label too, so
                // the next line spelled this way skips the lower-casing.
                found = itemRowByLabel.insert(label, *found);
            }
            DailyClosingTopItemRow& row = summary.topItems[*found];
            row.itemQuantity += line.quantity;
            row.itemRevenue += revenue;
        }

        // Each active order is either paid or unpaid. Completion is counted apart from this, so an
        // order can be completed and still await its money.
        if (order.payment_completed) {
            ++summary.paidOrderCount;
            addPayment(summary, order, bill.grandTotal);
        } else {
            ++summary.unpaidOrderCount;
            summary.unpaidValue += bill.grandTotal;
            summary.unpaidOrders << listed();
        }
    }

    summary.gstTotal = roundToPaisa(gst);
    summary.cgstTotal = roundToPaisa(cgst);
    summary.sgstTotal = roundToPaisa(sgst);
    // The day's orders placed with GST show their tax, whatever GST is now.
    summary.gstEnabled = setting.enabled || summary.gstTotal > 0;
    // Counts the bills as passed in; loadDailyClosingReportSummary() has already dropped those
    // whose sources changed.
    summary.mergedBillCount = mergedBills.size();
    // value() gives 0 for a bill without an entry, and its charges then stay one line.
    for (const MergedOrderSummary& bill : mergedBills)
        summary.mergedBillTotal += mergedOrderBill(bill, mergedBillBasis(bill, setting), bill.items, mergedSourcesGst.value(bill.id)).grandTotal;
    // Sums of amounts in paise, free of the hairs doubles add.
    for (double* amount : {&summary.itemSubtotal, &summary.chargesTotal, &summary.deductionsTotal, &summary.adjustmentTotal,
                           &summary.netSales, &summary.cancelledValue, &summary.unpaidValue, &summary.upiCollected,
                           &summary.cashCollected, &summary.otherCollected, &summary.mergedBillTotal})
        *amount = roundToPaisa(*amount);
    for (auto& entry : summary.channelTotals)
        entry.second = roundToPaisa(entry.second);
    // Has to come before the sort: two revenues that differ only by floating-point noise become
    // equal here, and the quantity can then decide between them.
    for (DailyClosingTopItemRow& row : summary.topItems)
        row.itemRevenue = roundToPaisa(row.itemRevenue);
    // Highest revenue first, then highest quantity. Two dishes at 300 with 4 and 6 sold put the
    // one with 6 first; a full tie keeps the order in which they were met.
    std::stable_sort(summary.topItems.begin(), summary.topItems.end(),
                     [](const DailyClosingTopItemRow& a, const DailyClosingTopItemRow& b) {
                         if (a.itemRevenue != b.itemRevenue)
                             return a.itemRevenue > b.itemRevenue;
                         return a.itemQuantity > b.itemQuantity;
                     });
    return summary;
}

// Errors are not caught here, so a failed read reaches the caller and does not turn into a report
// full of zeros.
QCoro::Task<DailyClosingReportSummary> loadDailyClosingReportSummary(QString restaurantId, QDate day)
{
    const OrdersDayInterval interval = ordersDayInterval(day);
    // The reads queue on the store together: it answers the later ones
    // while the orders are parsed here.
    auto ordersJob = loadDayOrders(restaurantId, interval, kReportRowLimit, DayOrderFields::bill);
    // The three tasks are created before the first co_await. A QCoro task starts running when it
    // is called, so the reads overlap; awaiting each call directly would run them one after
    // another.
    auto mergedJob = loadDayMergedOrders(restaurantId, interval, kReportRowLimit);
    auto settingJob = loadOrderBillGstSetting(restaurantId);
    QList<OrderSummary> orders = co_await std::move(ordersJob);
    QList<MergedOrderSummary> merged = co_await std::move(mergedJob);
    const KobuOrderBillGstSetting setting = co_await std::move(settingJob);
    // A merged bill whose sources were paid, cancelled or edited since asks
    // for no payment ("Not for payment"): its orders count on their own.
    QHash<QString, OrderSummary> sources;
    // A day without merged bills needs no read of sources. The map is used again further down for
    // the sources' GST, which saves a second read.
    if (!merged.isEmpty()) {
        auto sourcesJob = loadMergedSources(restaurantId, merged);
        sources = co_await std::move(sourcesJob);
        // Must happen before the lines are collected, because taxedMerged stores positions in this
        // list and a removal would shift them.
        merged.removeIf([&sources](const MergedOrderSummary& bill) { return !mergedSourceChanges(bill, sources).isEmpty(); });
    }
    QHash<QString, double> mergedSourcesGst;
    // The lines of the day's bills placed with GST, orders' and merged
    // bills' alike, in one menu read. The lists are lent, not shared, so
    // they are prepared in place.
    QList<qsizetype> taxedOrders;
    // The two position lists remember where each borrowed list of lines belongs. With orders 0 and
    // 2 and merged bill 1 taxed, lineLists holds three entries, which go back to orders[0],
    // orders[2] and merged[1].
    QList<qsizetype> taxedMerged;
    QList<QList<OrderItemSummary>> lineLists;
    for (qsizetype i = 0; i < orders.size(); ++i) {
        if (orderBilledWithGst(orders[i])) {
            taxedOrders << i;
            // From here until the prepared lines return, this order's items must not be read.
            lineLists << std::move(orders[i].items);
        }
    }
    for (qsizetype i = 0; i < merged.size(); ++i) {
        // mergedBillBasis() looks at the bill's items, so it has to be asked before they are moved
        // out.
        if (mergedBillBasis(merged[i], setting).enabled) {
            taxedMerged << i;
            lineLists << std::move(merged[i].items);
        }
    }
    if (!lineLists.isEmpty()) {
        auto prepare = billLinesForMany(restaurantId, std::move(lineLists), setting);
        QList<QList<OrderItemSummary>> prepared = co_await std::move(prepare);
        // One counter runs through both loops, which relies on getting one list back for each list
        // given, in the same order: orders first, then merged bills.
        qsizetype next = 0;
        for (const qsizetype i : std::as_const(taxedOrders))
            orders[i].items = std::move(prepared[next++]);
        for (const qsizetype i : std::as_const(taxedMerged))
            merged[i].items = std::move(prepared[next++]);
    }
    // Only a merged bill that adds tax uses this figure, so an untaxed day skips the work. The
    // items were moved, but the function reads just charges and sources.
    if (!taxedMerged.isEmpty())
        mergedSourcesGst = mergedSourcesAutoGstIn(merged, sources);

    co_return createDailyClosingReportSummary(setting, merged, orders, day.startOfDay(), mergedSourcesGst);
}

// Puts the summary into PDF sections in reading order: grid, sales, payments, channels, items,
// then the unpaid and cancelled lists.
QCoro::Task<GeneratedOrderPdf> buildDailyClosingReportPdf(QString restaurantId, QString restaurantName, QDate day)
{
    // Summary and branding are both started before either is awaited, so their reads overlap.
    auto load = loadDailyClosingReportSummary(restaurantId, day);
    auto brandingJob = loadBillBranding(restaurantId);
    const DailyClosingReportSummary summary = co_await std::move(load);
    const RestaurantBrandingSettings branding = co_await std::move(brandingJob);
    const QImage logo = co_await loadPdfImageProvider(branding.logoImage);
    const QImage appLogo = co_await loadPdfAssetImageProvider();
    PdfDocument document = co_await createPdfDocument();
    const QString name = reportRestaurantName(branding, restaurantName);
    const QLocale locale = reportLocale();

    PdfElements content;
    content.push_back(pdfHeader(logo,
                                QStringLiteral("Daily Closing Report - ") + locale.toString(summary.reportDate, QStringLiteral("dd MMM yyyy")) +
                                    QStringLiteral("\nGenerated: ") +
                                    locale.toString(summary.generatedAt, QStringLiteral("dd MMM yyyy, h:mm AP")),
                                name));
    append(content,
           pdfBlockSection(QStringLiteral("Closing Summary"),
                           {pdfSummaryGrid({
                               {QStringLiteral("Net Sales"), formatCurrency(summary.netSales),
                                QString::number(summary.activeOrderCount) + QStringLiteral(" active order(s)")},
                               {QStringLiteral("Paid Collected"), formatCurrency(summary.totalCollected()),
                                QString::number(summary.paidOrderCount) + QStringLiteral(" paid order(s)")},
                               {QStringLiteral("Unpaid"), formatCurrency(summary.unpaidValue),
                                QString::number(summary.unpaidOrderCount) + QStringLiteral(" unpaid order(s)")},
                               {QStringLiteral("Cancelled"), formatCurrency(summary.cancelledValue),
                                QString::number(summary.cancelledOrderCount) + QStringLiteral(" cancelled order(s)")},
                               {QStringLiteral("Items Sold"), QString::number(summary.itemsSold),
                                QStringLiteral("Across active orders")},
                               {QStringLiteral("Merged Bills"), QString::number(summary.mergedBillCount),
                                formatCurrency(summary.mergedBillTotal)},
                           })}));

    // CGST and SGST are the parts of the GST row, so the column counts the tax once: 1000 of items
    // with 25 and 25 gives GST 50 and a main subtotal of 1050.
    QList<QStringList> sales;
    if (summary.showsGst()) {
        sales << QStringList {QStringLiteral("Vavu Subtotal"), formatCurrency(summary.itemSubtotal)}
              << QStringList {QStringLiteral("CGST"), formatCurrency(summary.cgstTotal)}
              << QStringList {QStringLiteral("SGST"), formatCurrency(summary.sgstTotal)}
              << QStringList {QStringLiteral("GST"), formatCurrency(summary.gstTotal)}
              << QStringList {QStringLiteral("Main Subtotal"), formatCurrency(summary.mainSubtotal())};
    } else {
        sales << QStringList {QStringLiteral("Item Subtotal"), formatCurrency(summary.itemSubtotal)};
    }
    // These rows lead from the subtotal to net sales: 1050 plus charges of 40 less deductions of
    // 90 gives 1000, before any adjustment.
    sales << QStringList {QStringLiteral("Charges"), formatCurrency(summary.chargesTotal)}
          << QStringList {QStringLiteral("Deductions"), QStringLiteral("- ") + formatCurrency(summary.deductionsTotal)};
    // A negative sum is turned positive and gets its minus as text, so it looks like the
    // deductions row: -2.50 is written as "- " and the amount 2.50.
    if (summary.showsAdjustment()) {
        sales << QStringList {QLatin1String(kobuBillAdjustmentLabel),
                              summary.adjustmentTotal < 0 ? QStringLiteral("- ") + formatCurrency(-summary.adjustmentTotal)
                                                          : formatCurrency(summary.adjustmentTotal)};
    }
    sales << QStringList {QStringLiteral("Net Sales"), formatCurrency(summary.netSales)};
    append(content, pdfTableSections(QStringLiteral("No sales breakdown available."),
                                     {QStringLiteral("Description"), QStringLiteral("Amount")}, sales,
                                     QStringLiteral("Sales Breakdown")));

    QList<QStringList> payments {{QStringLiteral("UPI"), formatCurrency(summary.upiCollected)},
                                 {QStringLiteral("Cash"), formatCurrency(summary.cashCollected)}};
    // Hidden when nothing fell under it. The total below includes it either way, so the visible
    // rows still add up.
    if (summary.otherCollected > 0)
        payments << QStringList {QStringLiteral("Other"), formatCurrency(summary.otherCollected)};
    payments << QStringList {QStringLiteral("Total Collected"), formatCurrency(summary.totalCollected())}
             << QStringList {QStringLiteral("Pending Collection"), formatCurrency(summary.unpaidValue)};
    append(content, pdfTableSections(QStringLiteral("No payment data available."),
                                     {QStringLiteral("Payment"), QStringLiteral("Amount")}, payments,
                                     QStringLiteral("Payment Collection")));

    QList<QStringList> channels;
    for (const DailyClosingChannelRow& row : summary.channelRows())
        channels << QStringList {row.channelLabel, QString::number(row.channelOrderCount), formatCurrency(row.channelTotal)};
    append(content, pdfTableSections(QStringLiteral("No channel data available."),
                                     {QStringLiteral("Channel"), QStringLiteral("Orders"), QStringLiteral("Total")}, channels,
                                     QStringLiteral("Channel Summary")));

    QList<QStringList> items;
    // The summary has already sorted topItems, so the first 20 are the best sellers by revenue.
    for (const DailyClosingTopItemRow& row : summary.topItems.mid(0, 20))
        items << QStringList {row.itemLabel, QString::number(row.itemQuantity), formatCurrency(row.itemRevenue)};
    append(content, pdfTableSections(QStringLiteral("No item sales available."),
                                     {QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Revenue")}, items,
                                     QStringLiteral("Top Items")));

    // Shared by the two order tables; the four titles must match the four cells that
    // orderListRows() makes.
    const QStringList orderHeaders {QStringLiteral("Order"), QStringLiteral("Type"), QStringLiteral("Reference"),
                                    QStringLiteral("Amount")};
    append(content, pdfTableSections(QStringLiteral("No unpaid orders for this date."), orderHeaders,
                                     orderListRows(summary.unpaidOrders), QStringLiteral("Unpaid Orders")));
    append(content, pdfTableSections(QStringLiteral("No cancelled orders for this date."), orderHeaders,
                                     orderListRows(summary.cancelledOrders), QStringLiteral("Cancelled Orders")));

    // A4 in points, with a margin of 28 points on each side.
    PdfPageFormat format {595.28, 841.89, QMarginsF(28, 28, 28, 28)};
    // The footer is made per page, and the logo is captured by value, so the callback does not
    // depend on this coroutine's locals.
    document.addMultiPage(format, std::move(content),
                          [appLogo](const PdfPageContext& context) { return pdfPageFooter(context, appLogo); });
    // The day is written as yyyyMMdd so that one restaurant's reports sort by date when sorted by
    // name.
    co_return GeneratedOrderPdf {document.save(), pdfSafeFileName(name) + QStringLiteral("_daily_closing_") +
                                                      summary.reportDate.toString(QStringLiteral("yyyyMMdd")) +
                                                      QStringLiteral(".pdf")};
}

// Appends the report from top to bottom into one byte string, so the order of the statements is
// the order on paper.
QCoro::Task<QByteArray> buildDailyClosingReportPrintBytes(QString restaurantId, QString restaurantName, QDate day)
{
    auto load = loadDailyClosingReportSummary(restaurantId, day);
    const DailyClosingReportSummary summary = co_await std::move(load);
    // Read once and used for the generator, the line width and the footer, so a settings change
    // during a later co_await cannot mix two paper sizes.
    const QString paperSize = thermalPrinterSettingsNotifier().value().paperSize;
    EscPosGenerator generator = escPosGeneratorFor(paperSize);
    const int width = escPosLineChars(paperSize);
    const RestaurantBrandingSettings branding = co_await loadBillBranding(restaurantId);
    const QString name = reportRestaurantName(branding, restaurantName);
    const QLocale locale = reportLocale();
    // This and the next two lambdas use the generator and width by reference, so every line they
    // make fits the same paper. They are valid only inside this body.
    const auto count = [&](const QString& label, qint64 value) {
        return escPosSummaryLineBytes(generator, label, QString::number(value), width);
    };
    const auto money = [&](const QString& label, double value, bool bold = false) {
        return escPosSummaryLineBytes(generator, label, escPosThermalMoneyText(value), width, bold);
    };
    const auto rule = [&] { return escPosHrBytes(generator, width, QStringLiteral("-")); };

    QByteArray bytes = generator.reset();
    bytes += escPosKotHeaderBytes(width, generator, name, QStringLiteral("Daily Closing Report"));
    bytes += escPosTwoColumnBytes(generator, QStringLiteral("Date"), locale.toString(summary.reportDate, QStringLiteral("dd/MM/yyyy")),
                                  width, escPosPlainStyle());
    // Lower-casing turns the marker into "am" or "pm"; the pattern puts out no other letters.
    bytes += escPosTwoColumnBytes(generator, QStringLiteral("Generated"),
                                  locale.toString(summary.generatedAt, QStringLiteral("h:mm AP")).toLower(), width, escPosPlainStyle());
    bytes += rule();
    bytes += count(QStringLiteral("Orders"), summary.activeOrderCount);
    bytes += count(QStringLiteral("Completed"), summary.completedOrderCount);
    bytes += count(QStringLiteral("Paid"), summary.paidOrderCount);
    bytes += count(QStringLiteral("Unpaid"), summary.unpaidOrderCount);
    bytes += count(QStringLiteral("Cancelled"), summary.cancelledOrderCount);
    bytes += count(QStringLiteral("Items Sold"), summary.itemsSold);

    bytes += rule();
    // The same showsGst() test as in the PDF, so both documents break the sales down alike.
    if (summary.showsGst()) {
        bytes += money(QStringLiteral("Vavu Subtotal"), summary.itemSubtotal);
        bytes += money(QStringLiteral("CGST"), summary.cgstTotal);
        bytes += money(QStringLiteral("SGST"), summary.sgstTotal);
        bytes += money(QStringLiteral("GST"), summary.gstTotal);
        bytes += money(QStringLiteral("Main Subtotal"), summary.mainSubtotal(), true);
    } else {
        bytes += money(QStringLiteral("Subtotal"), summary.itemSubtotal);
    }
    bytes += money(QStringLiteral("Charges"), summary.chargesTotal);
    // Built without money(), which formats a bare value and has no place for the "- " in front.
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Deductions"),
                                    QStringLiteral("- ") + escPosThermalMoneyText(summary.deductionsTotal), width);
    if (summary.showsAdjustment()) {
        bytes += escPosSummaryLineBytes(generator, QLatin1String(kobuBillAdjustmentLabel),
                                        summary.adjustmentTotal < 0
                                            ? QStringLiteral("- ") + escPosThermalMoneyText(-summary.adjustmentTotal)
                                            : escPosThermalMoneyText(summary.adjustmentTotal),
                                        width);
    }
    bytes += money(QStringLiteral("Net Sales"), summary.netSales, true);

    bytes += rule();
    bytes += money(QStringLiteral("UPI"), summary.upiCollected);
    bytes += money(QStringLiteral("Cash"), summary.cashCollected);
    if (summary.otherCollected > 0)
        bytes += money(QStringLiteral("Other"), summary.otherCollected);
    bytes += money(QStringLiteral("Collected"), summary.totalCollected(), true);
    bytes += money(QStringLiteral("Pending"), summary.unpaidValue);

    // The PDF grid shows its merged cell even at 0; here the whole block is left out on a day
    // without merged bills.
    if (summary.mergedBillCount > 0) {
        bytes += rule();
        bytes += count(QStringLiteral("Merged Bills"), summary.mergedBillCount);
        bytes += money(QStringLiteral("Merged Value"), summary.mergedBillTotal);
    }
    // Kept in a variable because channelRows() builds and sorts a new list at each call.
    const QList<DailyClosingChannelRow> channels = summary.channelRows();
    if (!channels.isEmpty()) {
        bytes += rule();
        bytes += escPosCenteredWrappedText(generator, QStringLiteral("CHANNELS"), width, true);
        for (const DailyClosingChannelRow& row : channels)
            bytes += escPosSummaryLineBytes(generator,
                                            row.channelLabel + QStringLiteral(" (") + QString::number(row.channelOrderCount) +
                                                QStringLiteral(")"),
                                            QStringLiteral("INR ") + escPosMoneyText(row.channelTotal), width);
    }
    if (!summary.topItems.isEmpty()) {
        bytes += rule();
        bytes += escPosCenteredWrappedText(generator, QStringLiteral("TOP ITEMS"), width, true);
        // At most five items here against twenty in the PDF, in the revenue order of the summary.
        // The label is limited so that quantity, name and amount can share a line.
        for (const DailyClosingTopItemRow& row : summary.topItems.mid(0, 5))
            bytes += escPosTwoColumnBytes(generator, QString::number(row.itemQuantity) + QStringLiteral(" x ") + escPosShortText(row.itemLabel, 22),
                                          QStringLiteral("INR ") + escPosMoneyText(row.itemRevenue), width, escPosPlainStyle());
    }
    bytes += rule();
    bytes += escPosCenteredWrappedText(generator, QStringLiteral("End of report"), width, true);
    auto footer = escPosKobuFooterBytes(generator, paperSize);
    bytes += co_await std::move(footer);
    co_return bytes;
}

} // namespace kobu
