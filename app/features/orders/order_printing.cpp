/*
 * Turns an order into one ESC/POS byte string by appending sections from top to bottom, so the
 * order of the appends is the order on paper. buildEscPosOrderPrintBytes drives it: it loads the
 * branding, loads a bill for receipts only, writes the rows both documents share, then branches
 * into the kitchen item table or the priced receipt. The section functions borrow one generator
 * and a line width that both follow from the paper size, and they return bytes without sending
 * them anywhere. Both branches end with a feed and a cut, the ticket in escPosKotItemsBlockBytes
 * and the receipt in escPosKobuFooterBytes.
 */
#include "app/features/orders/order_printing.h"

#include "app/features/orders/order_payment.h"

#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/escpos_order_blocks.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "platform/clock.h"

#include <QLocale>

namespace kobu {

namespace {

QString inr(double amount)
{
    // The summary rows format their money through this one helper; callers put the minus sign in
    // front themselves.
    return escPosThermalMoneyText(amount);
}

} // namespace

QByteArray escPosReceiptTaxGroupSectionBytes(int width, EscPosGenerator& generator, const KobuBillTaxGroup& group)
{
    const QString sac = group.sacCode.trimmed();
    EscPosStyles breakup;
    breakup.align = EscPosAlign::center;
    breakup.font = EscPosFont::b;

    QByteArray bytes = escPosHrBytes(generator, width, QStringLiteral("-"));
    // A SAC code that is blank after trimming leaves the bare heading "SAC", without a trailing
    // space.
    bytes += generator.text(sac.isEmpty() ? QStringLiteral("SAC") : QStringLiteral("SAC ") + sac, escPosCentredStyle(true));
    bytes += generator.text(kobuTaxBreakupLabel(group.cgstPercent, group.gstPercent, group.sgstPercent), breakup);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    bytes += escPosReceiptItemHeaderBytes(generator, width);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    for (const OrderItemSummary& line : group.items)
        bytes += escPosReceiptItemBytes(generator, line, width);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Vavu Subtotal"), inr(group.taxableAmount), width);
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("CGST ") + kobuPercentDisplayText(group.cgstPercent),
                                    inr(group.cgstAmount), width);
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("SGST ") + kobuPercentDisplayText(group.sgstPercent),
                                    inr(group.sgstAmount), width);
    // This row restates the group's tax and is not a further charge. The subtotal below adds
    // taxAmount once and leaves the CGST and SGST amounts out: 100.00 taxable with 5.00 tax gives
    // 105.00, not 110.00.
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("GST ") + kobuPercentDisplayText(group.gstPercent),
                                    inr(group.taxAmount), width);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("SAC Subtotal"),
                                    inr(kobuRoundBillMoney(group.taxableAmount + group.taxAmount)), width, true);
    return bytes;
}

QByteArray escPosReceiptItemsSectionBytes(int width, EscPosGenerator& generator, const QList<OrderItemSummary>& lines,
                                          const KobuBillTaxBreakdown& breakdown)
{
    // The empty check comes before the breakdown, so without lines the note prints and no tax
    // group is looked at.
    if (lines.isEmpty())
        return generator.text(QStringLiteral("No item rows found."), escPosPlainFontAStyle());
    QByteArray bytes;
    // With tax, the item rows come from the groups and `lines` serves only for the empty check
    // above, so a line missing from the groups would not print. Without tax, `lines` itself is
    // printed as one table.
    if (breakdown.hasTax()) {
        for (const KobuBillTaxGroup& group : breakdown.groups)
            bytes += escPosReceiptTaxGroupSectionBytes(width, generator, group);
        return bytes;
    }
    bytes += escPosReceiptItemHeaderBytes(generator, width);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    for (const OrderItemSummary& line : lines)
        bytes += escPosReceiptItemBytes(generator, line, width);
    return bytes;
}

// Walks the rows in the order receiptRows gives them, so the bill decides which rows appear and
// this function only picks label, sign and rule. Discount amounts must arrive as positive numbers,
// because their minus is added as text.
QByteArray escPosBillTotalRowsBytes(EscPosGenerator& generator, int width, const OrderBill& bill, const QString& partTotalLabel)
{
    using Kind = BillTotalRow::Kind;
    QByteArray bytes;
    for (const BillTotalRow& row : bill.receiptRows()) {
        switch (row.kind) {
        case Kind::mainSubtotal:
        case Kind::charge:
            bytes += escPosSummaryLineBytes(generator, row.label, inr(row.amount), width);
            break;
        // The percentage is read from the bill, not from the row. With a blank label and a
        // percentage text of "10" the row is labelled "Discount (10%)".
        case Kind::percentDiscount: {
            const QString label = row.label.trimmed();
            bytes += escPosSummaryLineBytes(generator,
                                            (label.isEmpty() ? QStringLiteral("Discount") : label) + QStringLiteral(" (") +
                                                discountPercentText(bill.discountPercent) + QStringLiteral("%)"),
                                            QStringLiteral("- ") + inr(row.amount), width);
            break;
        }
        case Kind::flatDiscount:
            bytes += escPosSummaryLineBytes(generator, row.label, QStringLiteral("- ") + inr(row.amount), width);
            break;
        // An adjustment can go either way: -0.40 is negated and printed as "- " before the text
        // for 0.40, while 0.40 prints without a sign.
        case Kind::adjustment:
            bytes += escPosSummaryLineBytes(generator, row.label,
                                            row.amount < 0 ? QStringLiteral("- ") + inr(-row.amount) : inr(row.amount), width);
            break;
        case Kind::grandTotal:
            if (!partTotalLabel.isEmpty()) {
                bytes += escPosSummaryLineBytes(generator, partTotalLabel, inr(row.amount), width, true);
                break;
            }
            bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
            bytes += escPosSummaryLineBytes(generator, row.label, inr(row.amount), width, true);
            break;
        }
    }
    return bytes;
}

// The order and the strings are taken by value because the coroutine can suspend, and references
// to a caller's temporaries could dangle after the first co_await.
QCoro::Task<QByteArray> buildEscPosOrderPrintBytes(OrderSummary order, OrderPdfDocumentType kind, QString restaurantId,
                                                   QString restaurantName)
{
    // Read once, before the first co_await, so the generator, line width, logo and QR code agree
    // on one size even if the setting changes while the task waits.
    const QString paperSize = thermalPrinterSettingsNotifier().value().paperSize;
    EscPosGenerator generator = escPosGeneratorFor(paperSize);
    const int width = escPosLineChars(paperSize);
    const RestaurantBrandingSettings branding = co_await loadBillBranding(restaurantId);
    // A missing or invalid creation time falls back to the current local time, so the Date and
    // Time rows have a valid moment to format.
    const QDateTime date = order.created_at && order.created_at->isValid() ? order.created_at->toLocalTime()
                                                                           : clock().nowLocal();
    // The branding's name wins in the header; the name passed in is used when that one is blank
    // after trimming.
    const QString brandedName = branding.restaurantName.trimmed();
    const QString name = brandedName.isEmpty() ? restaurantName : brandedName;
    const bool receipt = kind == OrderPdfDocumentType::receipt;

    // A kitchen ticket carries no money, so it reads no bill.
    OrderBill bill;
    if (receipt) {
        auto decide = loadOrderBill(order, restaurantId);
        bill = co_await std::move(decide);
    }

    // The reset goes first so that styles left over from an earlier print job do not carry into
    // this one.
    QByteArray bytes = generator.reset();
    if (receipt) {
        auto header = escPosBrandingHeaderBytes(branding, width, generator, paperSize, name, QStringLiteral("Customer Bill"));
        bytes += co_await std::move(header);
    } else {
        bytes += escPosKotHeaderBytes(width, generator, name, QStringLiteral("Kitchen Order Ticket"));
    }
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Order"), order.order_number, width, true);
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Ref"), order.reference, width);
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Type"), order.order_type, width);
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Date"), thermalBillDate(date), width);
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Time"), thermalBillTime(date), width);
    // Customer and phone are left out when blank and trimmed when printed; the five rows above are
    // written whatever they hold.
    if (!order.customer_name.trimmed().isEmpty())
        bytes += escPosSummaryLineBytes(generator, QStringLiteral("Customer"), order.customer_name.trimmed(), width);
    if (!order.customer_phone.trimmed().isEmpty())
        bytes += escPosSummaryLineBytes(generator, QStringLiteral("Phone"), order.customer_phone.trimmed(), width);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));

    // The ticket must end here: its item block has already added the cut, so anything appended
    // later would land on the next piece of paper.
    if (!receipt) {
        bytes += escPosKotItemsBlockBytes(generator, order.items, width);
        co_return bytes;
    }

    // Item rows come from the loaded bill, not from order.items as on the ticket, so rows, tax
    // groups and totals share one source.
    bytes += escPosReceiptItemsSectionBytes(width, generator, bill.lines, bill.breakdown);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    bytes += escPosBillTotalRowsBytes(generator, width, bill);
    // A blank method prints as "Paid". The UPI and cash rows appear only above zero, so a split of
    // 200 and 300 prints both, while a payment with no UPI part skips that row.
    if (order.payment_completed) {
        const QString method = order.payment_method.trimmed();
        bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
        bytes += escPosSummaryLineBytes(generator, QStringLiteral("Payment Method"),
                                        method.isEmpty() ? QStringLiteral("Paid") : method, width, true);
        if (order.payment_upi_amount > 0)
            bytes += escPosSummaryLineBytes(generator, QStringLiteral("UPI"), inr(order.payment_upi_amount), width);
        if (order.payment_cash_amount > 0)
            bytes += escPosSummaryLineBytes(generator, QStringLiteral("Cash"), inr(order.payment_cash_amount), width);
        if (order.completed_at && order.completed_at->isValid()) {
            // The fixed English locale keeps the AM/PM marker independent of the machine's
            // language; lowering the case then turns "2:07 PM" into "2:07 pm".
            const QString completed = QLocale(QLocale::English, QLocale::UnitedStates)
                                          .toString(order.completed_at->toLocalTime(), QStringLiteral("dd/MM/yyyy, h:mm AP"))
                                          .toLower();
            bytes += escPosSummaryLineBytes(generator, QStringLiteral("Completed"), completed, width);
        }
    }
    // A bill that no longer owes (paid, on a tab, cancelled) asks for
    // nothing: a code would invite a payment nothing records.
    const QString upiText = !orderStillOwesBill(order)
        ? QString()
        : upiPaymentUri(branding, restaurantName, order.order_number + QStringLiteral(" payment"), bill.grandTotal);
    // No QR section is printed when the order owes nothing or when upiPaymentUri returned an empty
    // text. The section is given the same grand total that went into the payment text.
    if (!upiText.isEmpty())
        bytes += escPosUpiQrSectionBytes(width, generator, paperSize, branding.upiId, upiText, bill.grandTotal);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    bytes += generator.text(QStringLiteral("Thank you"), escPosCentredStyle(true));
    auto footer = escPosKobuFooterBytes(generator, paperSize);
    bytes += co_await std::move(footer);
    co_return bytes;
}

QByteArray escPosKotItemsBlockBytes(EscPosGenerator& generator, const QList<OrderItemSummary>& items, int width)
{
    QByteArray bytes = escPosSummaryLineBytes(generator, QStringLiteral("Item"), QStringLiteral("Qty"), width, true);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    for (const OrderItemSummary& line : items)
        bytes += escPosKotItemBytes(generator, line, width);
    if (items.isEmpty())
        bytes += generator.text(QStringLiteral("No item rows found."), escPosPlainFontAStyle());
    // Feeding before the cut moves the last printed row on towards the blade, so the cut does not
    // fall right at the text.
    bytes += generator.feed(2);
    bytes += generator.cut();
    return bytes;
}

// The generator is a reference that stays in use across the co_await, so the caller must keep it
// alive until this task has finished.
QCoro::Task<QByteArray> escPosKobuFooterBytes(EscPosGenerator& generator, QString paperSize)
{
    QByteArray bytes = generator.text(QStringLiteral("Powered by Kobu"), escPosCentredStyle(false));
    auto logo = escPosGeneratedByKobuLogoBytes(generator, paperSize);
    bytes += co_await std::move(logo);
    bytes += generator.feed(2);
    bytes += generator.cut();
    co_return bytes;
}

} // namespace kobu
