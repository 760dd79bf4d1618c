#include "app/features/orders/order_printing.h"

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
    if (lines.isEmpty())
        return generator.text(QStringLiteral("No item rows found."), escPosPlainFontAStyle());
    QByteArray bytes;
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

QCoro::Task<QByteArray> buildEscPosOrderPrintBytes(OrderSummary order, OrderPdfDocumentType kind, QString restaurantId,
                                                   QString restaurantName)
{
    const QString paperSize = thermalPrinterSettingsNotifier().value().paperSize;
    EscPosGenerator generator = escPosGeneratorFor(paperSize);
    const int width = escPosLineChars(paperSize);
    const RestaurantBrandingSettings branding = co_await loadBillBranding(restaurantId);
    const QDateTime date = order.created_at && order.created_at->isValid() ? order.created_at->toLocalTime()
                                                                           : clock().nowLocal();
    const QString brandedName = branding.restaurantName.trimmed();
    const QString name = brandedName.isEmpty() ? restaurantName : brandedName;
    const bool receipt = kind == OrderPdfDocumentType::receipt;

    KobuOrderBillGstSetting setting = kobuKotBillGstSetting;
    QList<OrderItemSummary> billLines = order.items;
    if (receipt) {
        setting = co_await loadOrderBillGstSetting(restaurantId);
        const QList<OrderItemSummary> stored = order.items;
        billLines = co_await orderItemsPreparedForBillTax(restaurantId, stored, setting);
    }
    const KobuBillTaxBreakdown breakdown = kobuBuildBillTaxBreakdown(setting.enabled, billLines);
    const double grandTotal = kobuTaxAwareBillGrandTotal(order.charges, breakdown, order.discount_percent_amount,
                                                         order.flat_discount, order.grand_total, order.subtotal);
    const QString upiText = upiPaymentUri(branding, restaurantName, order.order_number + QStringLiteral(" payment"), grandTotal);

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
    if (!order.customer_name.trimmed().isEmpty())
        bytes += escPosSummaryLineBytes(generator, QStringLiteral("Customer"), order.customer_name.trimmed(), width);
    if (!order.customer_phone.trimmed().isEmpty())
        bytes += escPosSummaryLineBytes(generator, QStringLiteral("Phone"), order.customer_phone.trimmed(), width);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));

    if (!receipt) {
        bytes += escPosKotItemsBlockBytes(generator, order.items, width);
        co_return bytes;
    }

    bytes += escPosReceiptItemsSectionBytes(width, generator, billLines, breakdown);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    const double mainSubtotal = breakdown.hasTax() ? kobuRoundBillMoney(order.subtotal + breakdown.totalTax) : order.subtotal;
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Main Subtotal"), inr(mainSubtotal), width);
    for (const OrderChargeLine& charge : order.charges) {
        if (charge.amount <= 0 || kobuIsAutoGstCharge(charge))
            continue;
        const QString label = charge.label.trimmed();
        bytes += escPosSummaryLineBytes(generator, label.isEmpty() ? QStringLiteral("Charge") : label, inr(charge.amount), width);
    }
    if (order.discount_percent_amount > 0) {
        const QString label = order.discount_percent_label.trimmed();
        bytes += escPosSummaryLineBytes(generator,
                                        (label.isEmpty() ? QStringLiteral("Discount") : label) + QStringLiteral(" (") +
                                            discountPercentText(order.discount_percent) + QStringLiteral("%)"),
                                        QStringLiteral("- ") + inr(order.discount_percent_amount), width);
    }
    if (order.flat_discount > 0) {
        const QString label = order.flat_discount_label.trimmed();
        bytes += escPosSummaryLineBytes(generator, label.isEmpty() ? QStringLiteral("Discount") : label,
                                        QStringLiteral("- ") + inr(order.flat_discount), width);
    }
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    bytes += escPosSummaryLineBytes(generator, QStringLiteral("Grand Total"), inr(grandTotal), width, true);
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
            const QString completed = QLocale(QLocale::English, QLocale::UnitedStates)
                                          .toString(order.completed_at->toLocalTime(), QStringLiteral("dd/MM/yyyy, h:mm AP"))
                                          .toLower();
            bytes += escPosSummaryLineBytes(generator, QStringLiteral("Completed"), completed, width);
        }
    }
    if (!upiText.isEmpty())
        bytes += escPosUpiQrSectionBytes(width, generator, paperSize, branding.upiId, upiText, grandTotal);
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
    bytes += generator.feed(2);
    bytes += generator.cut();
    return bytes;
}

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
