/*
 * Produces the customer receipt and the kitchen ticket of a merged bill, both as ESC/POS bytes and
 * as PDF, and holds the merged-bill arithmetic that the daily report also uses. For a receipt,
 * mergedBillTax() decides from the stored lines whether the bill carries tax and works out its
 * totals; the same setting then goes to each source's section, so parts and total share one basis.
 * Sources show what they charged at the merge but the payment state they have now, which is why
 * they are read again. Kitchen tickets skip the sources and all money. A non-empty changedSources
 * text marks a receipt as not for payment and takes away its payment code.
 */
#include "app/features/orders/merged_documents.h"

#include "app/features/orders/merged_source_changes.h"
#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_printing.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/escpos_order_blocks.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "backend/client/money.h"
#include "platform/clock.h"
#include "backend/client/bill_rule.h"

#include <QLocale>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

QString inr(double amount)
{
    return escPosThermalMoneyText(amount);
}

// Uses the moment the bill was created, in local time, so a reprint carries the same date. The
// present time serves only when that moment is missing or invalid.
QDateTime mergedDocumentDate(const MergedOrderSummary& bill)
{
    if (bill.created_at && bill.created_at->isValid())
        return bill.created_at->toLocalTime();
    return clock().nowLocal();
}

// A branding name of only spaces counts as missing, and the caller's name is used.
QString shownName(const RestaurantBrandingSettings& branding, const QString& fallback)
{
    const QString name = branding.restaurantName.trimmed();
    return name.isEmpty() ? fallback : name;
}

// Needed for sources that kept no subtotal of their own. Lines of 2 at 60 and 1 at 40 give 160; no
// lines give 0.
double linesSubtotal(const QList<OrderItemSummary>& lines)
{
    double sum = 0;
    for (const OrderItemSummary& line : lines)
        sum += billLineTotal(line.unit_price, line.quantity);
    return sum;
}

// Counts pieces and not rows: lines of 3 and 1 read as "4 item(s)".
qint64 linesQuantity(const QList<OrderItemSummary>& lines)
{
    qint64 sum = 0;
    for (const OrderItemSummary& line : lines)
        sum += line.quantity;
    return sum;
}

PdfElement smallText(const QString& value, double size)
{
    PdfText piece;
    piece.text = value;
    piece.style.size = size;
    return pdfElement(std::move(piece));
}

// Copies the elements in order and leaves the second list as it was, so section builders can be
// passed in directly.
void append(PdfElements& content, const PdfElements& more)
{
    content.insert(content.end(), more.begin(), more.end());
}

// The merged bill's GST view: the restaurant's setting and the bill for a
// receipt; the stored lines without tax for a kitchen ticket.
struct MergedBillTax {
    // On a receipt, enabled says whether this bill was merged with tax, which may differ from what
    // the restaurant has switched on now.
    KobuOrderBillGstSetting setting;
    // Holds the lines the totals were worked out from as well, so a document can print both from
    // one place.
    OrderBill bill;
};

// Works out the bill in three steps for a receipt: decide the tax basis, prepare the lines, then
// find the GST hidden in the sources' charges. Arguments are taken by value because the coroutine
// can still be suspended when the caller's temporaries are gone.
QCoro::Task<MergedBillTax> mergedBillTax(MergedOrderSummary bill, bool receipt, QString restaurantId)
{
    MergedBillTax tax;
    tax.setting = kobuKotBillGstSetting;
    // The ticket prints no amounts, so it returns before any store read and passes 0 as the
    // sources' GST.
    if (!receipt) {
        tax.bill = mergedOrderBill(bill, tax.setting, bill.items, 0);
        co_return tax;
    }
    // The restaurant's setting is loaded, but its enabled flag is then replaced by what the bill's
    // own lines say. Switching GST on or off later therefore does not change the totals of an
    // existing bill.
    tax.setting = mergedBillBasis(bill, co_await loadOrderBillGstSetting(restaurantId));
    auto prepare = orderItemsPreparedForBillTax(restaurantId, bill.items, tax.setting);
    const QList<OrderItemSummary> lines = co_await std::move(prepare);
    QHash<QString, double> gst;
    // Looked up only for a taxed bill, since mergedOrderBill() uses the figure only when the lines
    // add tax. Otherwise the map stays empty and value() below gives 0, as it does for a bill
    // whose sources are unknown.
    if (tax.setting.enabled) {
        auto gstJob = mergedSourcesAutoGst(restaurantId, {bill});
        gst = co_await std::move(gstJob);
    }
    tax.bill = mergedOrderBill(bill, tax.setting, lines, gst.value(bill.id));
    co_return tax;
}

// What one source order charged at the merge: its bill as it stood then,
// from its own columns kept with the merged bill, whatever it became since.
// A bill merged before the store kept them has only its lines, the charges
// given and its total.
OrderBill mergedSourceBill(const MergedSourceOrderSummary& source, const QList<OrderChargeLine>& charges,
                           const KobuOrderBillGstSetting& setting, const QList<OrderItemSummary>& lines)
{
    OrderSummary asOrder;
    if (source.billAtMerge) {
        // The kept copy brings its own charges, discounts and total, so the charges argument plays
        // no part on this path.
        asOrder = *source.billAtMerge;
    } else {
        asOrder.id = source.id;
        asOrder.order_number = source.orderNumber;
        // Without kept columns the subtotal is rebuilt from the lines, while the grand total stays
        // the stored one.
        asOrder.subtotal = linesSubtotal(lines);
        asOrder.charges = charges;
        asOrder.grand_total = source.totalAmount;
    }
    // Set after both branches so that the given lines replace whatever items the kept copy
    // carried; the section then lists the same lines its totals are based on.
    asOrder.items = lines;
    return orderBill(asOrder, lines, setting.enabled);
}

// A source's own payment state now: what it still owes is its own affair.
QString sourcePaymentText(const QHash<QString, OrderSummary>& current, const MergedSourceOrderSummary& source)
{
    // The tests below run in order of priority: a paid order reads "Paid" whatever its status, and
    // a cancelled one reads "Cancelled" even on an owner tab. An order that was not found gives an
    // empty text, and the callers then leave out the payment line.
    const auto found = current.constFind(source.id.trimmed());
    if (found == current.cend())
        return {};
    if (found->payment_completed)
        return QStringLiteral("Paid");
    if (found->status == QLatin1String("Cancelled"))
        return QStringLiteral("Cancelled");
    if (found->isOwnerTabbed())
        return QStringLiteral("Owner Tab");
    return QStringLiteral("Unpaid");
}

// The sources as the store holds them now; none when they cannot be read,
// and the receipt then names no payment state.
QCoro::Task<QHash<QString, OrderSummary>> currentSources(QString restaurantId, MergedOrderSummary bill)
{
    // The co_await must stay inside the try, because that is where a failed read throws. The
    // failure is logged and the receipt still goes out, as the payment state is only an addition
    // to it.
    try {
        auto read = loadMergedSources(std::move(restaurantId), {std::move(bill)});
        co_return co_await std::move(read);
    } catch (const std::exception& error) {
        qWarning() << "merged bill: sources not read:" << error.what();
    }
    co_return QHash<QString, OrderSummary>{};
}

// True only when each source carries its bill from the merge; a single one without it makes the
// whole bill count as older. The empty list is ruled out first because all_of is true for an empty
// range.
bool keptAtMerge(const MergedOrderSummary& bill)
{
    return !bill.source_orders.isEmpty()
        && std::all_of(bill.source_orders.cbegin(), bill.source_orders.cend(),
                       [](const MergedSourceOrderSummary& source) { return source.billAtMerge.has_value(); });
}

// Prepares one source's lines on the merged bill's tax basis. The parameters are values, so they
// stay alive while the coroutine waits.
QCoro::Task<QList<OrderItemSummary>> sourceBillLines(QString restaurantId, QList<OrderItemSummary> lines,
                                                     KobuOrderBillGstSetting setting)
{
    // An untaxed bill gets its stored lines back unchanged, without the cost of preparing them.
    if (!setting.enabled)
        co_return lines;
    auto prepare = orderItemsPreparedForBillTax(restaurantId, lines, setting);
    co_return co_await std::move(prepare);
}

} // namespace

// Splits the stored charges into plain charges and automatic GST. Charges of 120 holding 45 of GST
// give lines of 75 and 45; with 0 of GST there is one line of 120. The lines add up to
// charges_total to within a paisa.
QList<OrderChargeLine> mergedChargeLines(const MergedOrderSummary& bill, double autoGstInCharges)
{
    // Written as a negated comparison so that NaN is turned away together with zero and negative
    // values. It also ensures that the clamp below gets an upper bound above its lower one.
    if (!(bill.charges_total > 0))
        return {};
    // A figure that is not finite counts as 0, and one above the total is cut to it: 200 of GST
    // against charges of 120 becomes 120, which leaves no plain charges and never a negative rest.
    const double gst = std::clamp(std::isfinite(autoGstInCharges) ? autoGstInCharges : 0.0, 0.0, bill.charges_total);
    QList<OrderChargeLine> lines;
    // Below a paisa what is left is rounding, not a charge.
    if (bill.charges_total - gst >= 0.005) {
        OrderChargeLine line;
        line.id = QStringLiteral("merged-charges");
        line.label = QStringLiteral("Charges");
        line.amount = roundToPaisa(bill.charges_total - gst);
        lines << line;
    }
    if (gst > 0) {
        OrderChargeLine line;
        // Carries the id of automatic GST and not the one above, so that the tax part stays
        // distinguishable from an ordinary charge.
        line.id = QLatin1String(kobuAutoGstChargeId);
        line.label = QLatin1String(kobuAutoGstChargeLabel);
        line.amount = gst;
        lines << line;
    }
    return lines;
}

// One line with stored tax is enough to make the whole bill a taxed one, and a bill without lines
// is untaxed. The other values of the setting pass through, and the caller's copy is not touched
// because the argument is a value.
KobuOrderBillGstSetting mergedBillBasis(const MergedOrderSummary& bill, KobuOrderBillGstSetting setting)
{
    setting.enabled = std::any_of(bill.items.cbegin(), bill.items.cend(), [](const OrderItemSummary& line) { return line.tax_stored; });
    return setting;
}

// Presents the merged bill as an ordinary order so that orderBill() can work it out by the same
// rules as a single one. bill.items are the stored lines, while billLines are the ones prepared
// for tax and used for the totals.
OrderBill mergedOrderBill(const MergedOrderSummary& bill, const KobuOrderBillGstSetting& setting,
                          const QList<OrderItemSummary>& billLines, double sourcesAutoGst)
{
    // The GST the sources' charges hold is split out only when the bill adds
    // the lines' tax; otherwise the stored charges total stands as one line.
    const bool addsTax = kobuBuildBillTaxBreakdown(setting.enabled, billLines).hasTax();
    OrderSummary asOrder;
    asOrder.id = bill.id;
    asOrder.order_number = bill.merged_order_number;
    asOrder.status = bill.status;
    asOrder.payment_completed = bill.payment_completed;
    asOrder.subtotal = bill.subtotal;
    asOrder.charges_total = bill.charges_total;
    // charges_total above stays whole; only the lines under it differ. Passing 0 for an untaxed
    // bill keeps the tax part from being listed on its own.
    asOrder.charges = mergedChargeLines(bill, addsTax ? sourcesAutoGst : 0);
    // The merged bill stores its discounts as one sum, so they appear as a single flat discount
    // under a general label.
    asOrder.flat_discount = bill.discount_total;
    asOrder.flat_discount_label = QStringLiteral("Discount");
    asOrder.grand_total = bill.grand_total;
    asOrder.items = bill.items;
    OrderBill merged = orderBill(asOrder, billLines, setting.enabled);
    merged.sumOfBilledParts = true;
    return merged;
}

// Finds which bills need a read, does that read at most once, and leaves the adding up to
// mergedSourcesAutoGstIn(). The daily report calls that function directly because it already has
// the sources.
QCoro::Task<QHash<QString, double>> mergedSourcesAutoGst(QString restaurantId, QList<MergedOrderSummary> bills)
{
    // Only bills that hold charges carry any of their sources' GST; only
    // those merged before their sources' figures were kept need them read.
    bills.removeIf([](const MergedOrderSummary& bill) { return !(bill.charges_total > 0); });
    QList<MergedOrderSummary> older;
    for (const MergedOrderSummary& bill : std::as_const(bills)) {
        if (!keptAtMerge(bill))
            older << bill;
    }
    QHash<QString, OrderSummary> sources;
    if (!older.isEmpty()) {
        // A failed read is logged and not passed on. The older bills then get no entry in the
        // result, their GST is taken as 0, and their charges print as one line.
        try {
            auto read = loadMergedSources(std::move(restaurantId), older);
            sources = co_await std::move(read);
        } catch (const std::exception& error) {
            qWarning() << "merged bill: source charges not read:" << error.what();
        }
    }
    // Passes all bills with charges and not just the older ones: those kept at the merge need no
    // sources read, but they do need their sum.
    co_return mergedSourcesAutoGstIn(bills, sources);
}

// Gives each bill's id the GST that its sources' charges held, for example 12.50 and 7.50 as 20. A
// bill without charges or without any source found has no entry, which callers read as 0 through
// value().
QHash<QString, double> mergedSourcesAutoGstIn(const QList<MergedOrderSummary>& bills, const QHash<QString, OrderSummary>& sources)
{
    QHash<QString, double> gstByBill;
    for (const MergedOrderSummary& bill : bills) {
        if (!(bill.charges_total > 0))
            continue;
        double gst = 0;
        bool any = false;
        // Decided once per bill, so one sum never mixes figures from the merge with figures from
        // the orders as they are now.
        const bool kept = keptAtMerge(bill);
        for (const MergedSourceOrderSummary& source : bill.source_orders) {
            // The GST lines as they were at the merge: a source edited or
            // settled since changes nothing the bill charged.
            if (kept) {
                // The value can be taken without a check because keptAtMerge() has found one in
                // each source of this bill.
                gst += kobuStoredAutoGstChargeTotal(source.billAtMerge->charges);
                any = true;
                continue;
            }
            // The id is trimmed as in sourcePaymentText(), since both look into the same kind of
            // map. A source that is not found adds nothing, and the others still count.
            const auto found = sources.constFind(source.id.trimmed());
            if (found == sources.cend())
                continue;
            gst += kobuStoredAutoGstChargeTotal(found->charges);
            any = true;
        }
        // Keeps two cases apart: sources found but holding no GST give an entry of 0, while no
        // source found gives no entry at all.
        if (any)
            gstByBill.insert(bill.id, roundToPaisa(gst));
    }
    return gstByBill;
}

// Joins the numbers in stored order, such as "A1, A2", and puts a dash when there are none, so the
// field is not left blank.
QString mergedSourceText(const MergedOrderSummary& bill)
{
    return bill.sourceOrderNumbers.isEmpty() ? QStringLiteral("-") : bill.sourceOrderNumbers.join(QStringLiteral(", "));
}

// A bill without stored sources yields one section made from the bill itself, so the printed
// receipt still lists its items and its loop needs no special case. The PDF handles the same
// situation with a "Merged Items" section of its own.
QList<MergedSourceOrderSummary> mergedReceiptSources(const MergedOrderSummary& bill)
{
    if (!bill.source_orders.isEmpty())
        return bill.source_orders;
    MergedSourceOrderSummary stand;
    stand.id = bill.id;
    stand.orderNumber = bill.merged_order_number;
    stand.table = QStringLiteral("-");
    stand.status = bill.status;
    // A source keeps its creation time as text, so it is formatted here; a missing time becomes an
    // empty string.
    stand.createdAt = bill.created_at ? formatDateTime(bill.created_at) : QString();
    stand.totalAmount = bill.grand_total;
    stand.items = bill.items;
    stand.orderType = QStringLiteral("Merged");
    return {stand};
}

// Looks for the source's order by id, and by number only if no order has that id. The two passes
// are separate on purpose: in a single loop an earlier order with the same number could win over
// the one with the right id.
QList<OrderChargeLine> chargesForMergedSource(const MergedSourceOrderSummary& source,
                                              const QList<OrderSummary>& loadedOrders)
{
    const OrderSummary* match = nullptr;
    for (const OrderSummary& order : loadedOrders) {
        // An empty id must not take part, or a source without one would match the first order that
        // lacks one too. The number is guarded the same way below.
        if (!source.id.isEmpty() && order.id == source.id) {
            match = &order;
            break;
        }
    }
    if (!match) {
        for (const OrderSummary& order : loadedOrders) {
            if (!source.orderNumber.isEmpty() && order.order_number == source.orderNumber) {
                match = &order;
                break;
            }
        }
    }
    QList<OrderChargeLine> charges;
    if (!match)
        return charges;
    // Returns plain charges only: automatic GST and amounts of zero or less are left out. With no
    // matching order the list is empty.
    for (const OrderChargeLine& charge : match->charges) {
        if (charge.amount > 0 && !kobuIsAutoGstCharge(charge))
            charges << charge;
    }
    return charges;
}

// Prints one source from its number down to its own total and payment state. The generator belongs
// to the caller and is shared, so the section fits the same paper as the rest of the receipt.
QByteArray escPosMergedSourceReceiptSectionBytes(int width, EscPosGenerator& generator, const MergedSourceOrderSummary& source,
                                                 const OrderBill& sourceBill, const QString& paymentText)
{
    QByteArray bytes = escPosHrBytes(generator, width, QStringLiteral("-"));
    // A number of only spaces still gets a heading, so the section is not left without a title.
    const QString number = source.orderNumber.trimmed();
    bytes += generator.text(number.isEmpty() ? QStringLiteral("Source Order") : number, escPosCentredStyle(true));
    const QString table = source.table.trimmed();
    // A dash stands for "no table", as mergedReceiptSources() writes it, so it is treated like a
    // blank and no "Ref" line is printed.
    if (!table.isEmpty() && table != QLatin1String("-"))
        bytes += escPosSummaryLineBytes(generator, QStringLiteral("Ref"), table, width);
    const QPair<QString, QString> details[] = {{QStringLiteral("Type"), source.orderType},
                                               {QStringLiteral("Customer"), source.customerName},
                                               {QStringLiteral("Phone"), source.customerPhone}};
    // Details that are blank after trimming take up no line on the paper.
    for (const auto& [label, value] : details) {
        if (!value.trimmed().isEmpty())
            bytes += escPosSummaryLineBytes(generator, label, value.trimmed(), width);
    }
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    // Lines and tax breakdown come from the same bill as the total rows below, so the three agree
    // with each other.
    bytes += escPosReceiptItemsSectionBytes(width, generator, sourceBill.lines, sourceBill.breakdown);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    // What this order charged, its charges and discount named under it.
    bytes += escPosBillTotalRowsBytes(generator, width, sourceBill, QStringLiteral("Total"));
    // Empty when the order could not be found or read; the receipt then says nothing about payment
    // and does not guess.
    if (!paymentText.isEmpty())
        bytes += escPosSummaryLineBytes(generator, QStringLiteral("Payment"), paymentText, width);
    return bytes;
}

// Gives for instance "Changed after merge: A1, A3. Not for payment." Print and PDF both use it, so
// they word it alike.
QString mergedChangedNotice(const QString& changedSources)
{
    return QStringLiteral("Changed after merge: ") + changedSources + QStringLiteral(". Not for payment.");
}

// Builds both printed kinds. They share the header details and then part: the ticket ends after
// its items, while the receipt goes on with the sources, the merged total, payment and footer.
QCoro::Task<QByteArray> buildEscPosMergedOrderPrintBytes(MergedOrderSummary bill, OrderPdfDocumentType kind,
                                                         QString restaurantId, QString restaurantName, QString changedSources)
{
    // Read once at the start, so the header, lines, code and footer fit the same paper even if the
    // setting changes during a later co_await.
    const QString paperSize = thermalPrinterSettingsNotifier().value().paperSize;
    EscPosGenerator generator = escPosGeneratorFor(paperSize);
    const int width = escPosLineChars(paperSize);
    const RestaurantBrandingSettings branding = co_await loadBillBranding(restaurantId);
    const QString name = shownName(branding, restaurantName);
    const QDateTime date = mergedDocumentDate(bill);
    const bool receipt = kind == OrderPdfDocumentType::receipt;
    auto taxJob = mergedBillTax(bill, receipt, restaurantId);
    const MergedBillTax tax = co_await std::move(taxJob);

    QByteArray bytes = generator.reset();
    if (receipt) {
        auto header = escPosBrandingHeaderBytes(branding, width, generator, paperSize, name, QStringLiteral("Merged Customer Bill"));
        bytes += co_await std::move(header);
    } else {
        bytes += escPosKotHeaderBytes(width, generator, name, QStringLiteral("Merged Kitchen Order Ticket"));
    }
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Order"), bill.merged_order_number, width, true);
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Source"), mergedSourceText(bill), width);
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Date"), thermalBillDate(date), width);
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Time"), thermalBillTime(date), width);

    // The ticket ends here with the merged items as one list: no source sections, amounts, payment
    // code or footer.
    if (!receipt) {
        bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
        bytes += escPosKotItemsBlockBytes(generator, bill.items, width);
        co_return bytes;
    }

    auto read = currentSources(restaurantId, bill);
    const QHash<QString, OrderSummary> current = co_await std::move(read);
    for (const MergedSourceOrderSummary& source : mergedReceiptSources(bill)) {
        auto prepare = sourceBillLines(restaurantId, source.items, tax.setting);
        const QList<OrderItemSummary> lines = co_await std::move(prepare);
        // No charges are passed because this function is not given the loaded orders. That matters
        // only for a source without a kept bill, which is then worked out from its lines and
        // stored total.
        bytes += escPosMergedSourceReceiptSectionBytes(width, generator, source, mergedSourceBill(source, {}, tax.setting, lines),
                                                       sourcePaymentText(current, source));
    }
    bytes += escPosHrBytes(generator, width, QStringLiteral("="));
    bytes += generator.text(QStringLiteral("Merged Order Total"), escPosCentredStyle(true));
    bytes += escPosBillTotalRowsBytes(generator, width, tax.bill);
    // The paid line says that the merged bill itself is settled; the payment lines in the sections
    // above speak for each source order.
    if (bill.payment_completed) {
        bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
        bytes += escPosSummaryLineBytes(generator, QStringLiteral("Payment"), QStringLiteral("Paid"), width, true);
        // Printed only with a valid time, which is converted to local time first; lower-casing
        // affects just the am or pm marker.
        if (bill.completed_at && bill.completed_at->isValid()) {
            const QString completed = QLocale(QLocale::English, QLocale::UnitedStates)
                                          .toString(bill.completed_at->toLocalTime(), QStringLiteral("dd/MM/yyyy, h:mm AP"))
                                          .toLower();
            bytes += escPosSummaryLineBytes(generator, QStringLiteral("Completed"), completed, width);
        }
    }
    // Taken from the same bill as the total rows above, so the amount in the payment code matches
    // the printed total.
    const double grandTotal = tax.bill.grandTotal;
    // A paid bill asks for nothing more: a code would invite a second payment.
    // Nor does one whose sources changed: they no longer owe what it says.
    const QString upiText = bill.payment_completed || !changedSources.isEmpty()
        ? QString()
        : upiPaymentUri(branding, restaurantName, bill.merged_order_number + QStringLiteral(" payment"), grandTotal);
    // An empty text means that nothing is to be paid with a code, so the whole section is dropped.
    if (!upiText.isEmpty())
        bytes += escPosUpiQrSectionBytes(width, generator, paperSize, branding.upiId, upiText, grandTotal);
    // Placed under the totals, where the payment code would otherwise be.
    if (!changedSources.isEmpty()) {
        bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
        bytes += generator.text(mergedChangedNotice(changedSources), escPosCentredStyle(true));
    }
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    bytes += generator.text(QStringLiteral("Thank you"), escPosCentredStyle(true));
    auto footer = escPosKobuFooterBytes(generator, paperSize);
    bytes += co_await std::move(footer);
    co_return bytes;
}

// Lays the kitchen ticket out for sharing in the look of the thermal one. It reads the branding
// but no orders, and shows no totals, so the stored lines are enough.
QCoro::Task<GeneratedOrderPdf> buildThermalStyleMergedKotPdf(MergedOrderSummary bill, QString restaurantId,
                                                             QString restaurantName)
{
    const QString paperSize = thermalPrinterSettingsNotifier().value().paperSize;
    const RestaurantBrandingSettings branding = co_await loadBillBranding(restaurantId);
    PdfDocument document = co_await createPdfDocument();
    const QDateTime date = mergedDocumentDate(bill);

    PdfElements content {
        thermalPdfCenteredText(shownName(branding, restaurantName), 9),
        pdfElement(PdfSpacer {0, 5}),
        thermalPdfDivider(QStringLiteral("=")),
        thermalPdfCenteredText(QStringLiteral("Merged Kitchen Order Ticket").toUpper(), 8.8),
        thermalPdfDivider(QStringLiteral("=")),
        thermalPdfTwoColumn(QStringLiteral("Order"), bill.merged_order_number, true),
        thermalPdfTwoColumn(QStringLiteral("Source"), mergedSourceText(bill)),
        thermalPdfTwoColumn(QStringLiteral("Date"), thermalBillDate(date)),
        thermalPdfTwoColumn(QStringLiteral("Time"), thermalBillTime(date)),
        thermalPdfDivider(),
        thermalPdfTwoColumn(QStringLiteral("Item"), QStringLiteral("Qty"), true),
        thermalPdfDivider(),
    };
    for (const OrderItemSummary& line : bill.items)
        content.push_back(thermalPdfKotItem(line));
    // Says so in words, since a ticket with nothing between its dividers could be taken for a
    // broken one.
    if (bill.items.isEmpty())
        content.push_back(smallText(QStringLiteral("No item rows found."), 8));
    content.push_back(thermalPdfDivider());

    // The width follows the chosen thermal paper, while the height is that of an A4 page; a longer
    // ticket runs on to further pages, which is why the footer numbers them.
    PdfPageFormat format {thermalSharePdfWidth(paperSize), 841.89, QMarginsF(10, 10, 10, 10)};
    document.addMultiPage(format, std::move(content), [](const PdfPageContext& context) {
        PdfText footer;
        footer.text = QStringLiteral("Page %1 of %2").arg(context.pageNumber).arg(context.pagesCount);
        footer.style.size = 6.5;
        footer.align = PdfAlign::End;
        PdfBox box;
        box.child = pdfElement(std::move(footer));
        // The alignment to the end shows only if the box is wider than its text, so it is
        // stretched across the page.
        box.fullWidth = true;
        box.alignX = PdfAlign::End;
        return pdfElement(std::move(box));
    });
    co_return GeneratedOrderPdf {document.save(), pdfSafeFileName(branding.restaurantName) + QLatin1Char('_') +
                                                      pdfSafeFileName(bill.merged_order_number) + QStringLiteral("_kot.pdf")};
}

// Builds the A4 receipt: payment block, details, one group of sections per source, then the grand
// total. loadedOrders serves only to find the charges of sources that kept no bill at the merge.
QCoro::Task<GeneratedOrderPdf> buildMergedOrderReceiptPdf(MergedOrderSummary bill, QList<OrderSummary> loadedOrders,
                                                          QString restaurantId, QString restaurantName, QString changedSources)
{
    const RestaurantBrandingSettings branding = co_await loadBillBranding(restaurantId);
    const QImage billLogo = co_await loadPdfImageProvider(branding.billLogoImage);
    const QImage appLogo = co_await loadPdfAssetImageProvider();
    PdfDocument document = co_await createPdfDocument();
    const QDateTime generatedAt = clock().nowLocal();
    // Always asks for the receipt view, as kitchen tickets have their own builder above.
    auto taxJob = mergedBillTax(bill, true, restaurantId);
    const MergedBillTax tax = co_await std::move(taxJob);
    const QLocale locale(QLocale::English, QLocale::UnitedStates);

    PdfElements content;
    content.push_back(pdfHeader(billLogo,
                                QStringLiteral("Merged Receipt - ") + locale.toString(generatedAt, QStringLiteral("dd MMM yyyy, h:mm AP")),
                                branding.restaurantName));
    // An empty element means there is no block to show, and its spacer is then left out as well.
    // Changed sources are passed to unpaidAmount() the same way as a settled bill, so the two
    // cases are treated alike.
    if (PdfElement info = billInfoWithPaymentQrBlock(branding, restaurantName,
                                                     bill.merged_order_number + QStringLiteral(" payment"),
                                                     unpaidAmount(bill.payment_completed || !changedSources.isEmpty(),
                                                                  tax.bill.grandTotal))) {
        content.push_back(pdfElement(PdfSpacer {0, 10}));
        content.push_back(info);
    }
    if (!changedSources.isEmpty()) {
        content.push_back(pdfElement(PdfSpacer {0, 10}));
        content.push_back(smallText(mergedChangedNotice(changedSources), 10));
    }
    // The grand total here comes from the same worked-out bill as the closing table, so the first
    // and last figures of the document agree.
    append(content,
           pdfBlockSection(QStringLiteral("Merged Order Details"),
                           {pdfSummaryGrid({
                               {QStringLiteral("Merged No."), bill.merged_order_number, bill.status},
                               {QStringLiteral("Source Orders"), mergedSourceText(bill),
                                QStringLiteral("Normal order numbers remain unaffected")},
                               {QStringLiteral("Created"), formatDateTime(bill.created_at), QString()},
                               {QStringLiteral("Payment"), bill.payment_completed ? QStringLiteral("Paid") : QStringLiteral("Unpaid"),
                                bill.order_completed ? QStringLiteral("Order complete") : QStringLiteral("Order open")},
                               {QStringLiteral("Grand Total"), formatCurrency(tax.bill.grandTotal),
                                QString::number(linesQuantity(bill.items)) + QStringLiteral(" item(s)")},
                           })}));

    // Only a bill without stored sources lists its items here. Otherwise the loop below shows them
    // order by order, and they would appear twice.
    if (bill.source_orders.isEmpty()) {
        append(content, orderBillItemPdfSections(QStringLiteral("No item rows found for this merged order."), tax.bill.lines,
                                                 tax.bill.breakdown, QStringLiteral("Merged Items")));
    }
    // An unreadable store gives an empty map here, so the sections fall back on what the bill
    // itself holds.
    auto read = currentSources(restaurantId, bill);
    const QHash<QString, OrderSummary> current = co_await std::move(read);
    for (const MergedSourceOrderSummary& source : bill.source_orders) {
        auto prepare = sourceBillLines(restaurantId, source.items, tax.setting);
        const QList<OrderItemSummary> lines = co_await std::move(prepare);
        // The looked-up charges count only when the source has no bill kept from the merge.
        const OrderBill sourceBill = mergedSourceBill(source, chargesForMergedSource(source, loadedOrders), tax.setting, lines);
        const double total = sourceBill.grandTotal;

        // Its status and payment as they are now, not as they were at the merge.
        const auto now = current.constFind(source.id.trimmed());
        // An order missing from the map shows the status stored with the merged bill instead.
        QList<QStringList> grid {{QStringLiteral("Order No."), source.orderNumber, now == current.cend() ? source.status : now->status},
                                 {QStringLiteral("Reference"), source.table, source.createdAt}};
        const QString payment = sourcePaymentText(current, source);
        if (!payment.isEmpty())
            grid << QStringList {QStringLiteral("Payment"), payment, QString()};
        // One known detail is enough for the row; a missing name becomes a dash so that the phone
        // number still has its place.
        if (!source.customerName.isEmpty() || !source.customerPhone.isEmpty())
            grid << QStringList {QStringLiteral("Customer"),
                                 source.customerName.isEmpty() ? QStringLiteral("-") : source.customerName,
                                 source.customerPhone};
        grid << QStringList {QStringLiteral("Order Total"), formatCurrency(total),
                             QString::number(linesQuantity(source.items)) + QStringLiteral(" item(s)")};
        append(content, pdfBlockSection(source.orderNumber + QStringLiteral(" - ") + source.orderType + QStringLiteral(" - ") +
                                            source.table,
                                        {pdfSummaryGrid(grid)}));
        append(content, orderBillItemPdfSections(QStringLiteral("No item rows found for ") + source.orderNumber + QStringLiteral("."),
                                                 lines, sourceBill.breakdown, QStringLiteral("Items - ") + source.orderNumber));
        // Shows how this source's own total came about, so that a reader can follow the parts
        // before reaching the merged figure.
        append(content, pdfTableSections(QStringLiteral("No source order total available."),
                                         {QStringLiteral("Description"), QStringLiteral("Amount")}, orderBillTotalRows(sourceBill),
                                         QStringLiteral("Order Total - ") + source.orderNumber));
    }
    // Rows of the merged bill itself, not a sum made from the sections above.
    append(content, pdfTableSections(QStringLiteral("No grand total summary available."),
                                     {QStringLiteral("Description"), QStringLiteral("Amount")},
                                     orderBillTotalRows(tax.bill),
                                     QStringLiteral("Grand Total Summary")));

    // A4 in points, with a margin of 28 points on each side.
    PdfPageFormat format {595.28, 841.89, QMarginsF(28, 28, 28, 28)};
    // The logo is captured by value, so each page's footer has it without relying on this
    // coroutine's locals.
    document.addMultiPage(format, std::move(content),
                          [appLogo](const PdfPageContext& context) { return pdfPageFooter(context, appLogo); });
    co_return GeneratedOrderPdf {document.save(), pdfSafeFileName(branding.restaurantName) + QLatin1Char('_') +
                                                      pdfSafeFileName(bill.merged_order_number) + QStringLiteral("_receipt.pdf")};
}

// Chooses the builder by kind. The ticket needs neither the loaded orders nor the changed sources,
// so those are not passed on to it.
QCoro::Task<GeneratedOrderPdf> buildMergedOrderPdf(MergedOrderSummary bill, OrderPdfDocumentType kind,
                                                   QList<OrderSummary> loadedOrders, QString restaurantId,
                                                   QString restaurantName, QString changedSources)
{
    if (kind == OrderPdfDocumentType::kot) {
        auto work = buildThermalStyleMergedKotPdf(std::move(bill), std::move(restaurantId), std::move(restaurantName));
        co_return co_await std::move(work);
    }
    // Any kind other than a kitchen ticket gets the receipt. The arguments are moved because
    // nothing uses them afterwards.
    auto work = buildMergedOrderReceiptPdf(std::move(bill), std::move(loadedOrders), std::move(restaurantId),
                                           std::move(restaurantName), std::move(changedSources));
    co_return co_await std::move(work);
}

} // namespace kobu
