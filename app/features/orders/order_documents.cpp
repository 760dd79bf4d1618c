/*
 * Builds an order's kitchen ticket and receipt as PDF bytes with a file name. buildOrderPdf picks
 * the builder by kind; both builders await the branding, compose nested PDF elements and hand them
 * to a document that lays them out on pages. The receipt also loads two images and the order's
 * bill, and that one bill feeds the item tables, the totals, the summary and the payment code, so
 * their figures come from one source. The ticket prints no prices and loads no bill. Blocks with
 * nothing to show are null, and the caller leaves them out.
 */
#include "app/features/orders/order_documents.h"

#include "app/features/orders/order_payment.h"

#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/escpos_order_blocks.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/qr_image.h"
#include "backend/client/backend.h"
#include "app/shared/utils/order_line_names.h"
#include "backend/client/money.h"
#include "platform/clock.h"
#include "backend/client/bill_rule.h"

#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>

namespace kobu {

namespace {

const QColor kLightFill(0xF6, 0xF7, 0xF9);
const QColor kLightBorder(0xDD, 0xE1, 0xE6);
const QColor kMutedText(0x4B, 0x55, 0x63);

// A fixed locale keeps day names, month names and AM/PM in English whatever language the machine
// is set to.
QLocale usLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// A positive maxLines ends cut text with an ellipsis; 0 selects clipping instead. Start-aligned
// text is returned bare, while other alignments are wrapped in a full-width box that does the
// placing.
PdfElement text(const QString& value, double size, bool bold = false, int maxLines = 0,
                PdfAlign align = PdfAlign::Start, QColor color = Qt::black)
{
    PdfText piece;
    piece.text = value;
    piece.style.size = size;
    piece.style.bold = bold;
    piece.style.color = color;
    piece.maxLines = maxLines;
    piece.overflow = maxLines > 0 ? PdfOverflow::Ellipsis : PdfOverflow::Clip;
    piece.align = align;
    if (align == PdfAlign::Start)
        return pdfElement(std::move(piece));
    // A text is only as wide as its lines; the box places it in the row.
    PdfBox box;
    box.child = pdfElement(std::move(piece));
    box.fullWidth = true;
    box.alignX = align;
    return pdfElement(std::move(box));
}

PdfElement spacer(double height, double width = 0)
{
    return pdfElement(PdfSpacer{width, height});
}

// Without a height the box is left to size itself to its child; with one, content that is too tall
// is clipped at the border.
PdfElement lightBox(PdfElement child, std::optional<double> height = std::nullopt)
{
    PdfBox box;
    box.child = std::move(child);
    box.fullWidth = true;
    if (height)
        box.height = *height;
    box.padding = QMarginsF(10, 10, 10, 10);
    box.fill = kLightFill;
    box.borderWidth = 0.8;
    box.borderColor = kLightBorder;
    box.radius = 8;
    box.clip = true;
    return pdfElement(std::move(box));
}

PdfElement padded(PdfElement child, double vertical)
{
    PdfBox box;
    box.child = std::move(child);
    box.fullWidth = true;
    box.padding = QMarginsF(0, vertical, 0, vertical);
    return pdfElement(std::move(box));
}

PdfElement expanded(PdfElement child, double flex = 1)
{
    return pdfElement(PdfExpanded{std::move(child), flex});
}

QImage qrImage(const QString& data)
{
    return kobuQrCodeImage(data, 8);
}

// Turns each run of whitespace, line breaks included, into one space and drops it at the ends, so
// "Half \n Plate" becomes "Half Plate". The expression is static so that it is built once.
QString collapsedSpaces(const QString& value)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return QString(value).replace(spaces, QStringLiteral(" ")).trimmed();
}

// Spaces are exempted from percent encoding and then written as plus signs. A plus in the value
// itself has already become %2B by then, so the two stay distinct: "A + B" gives "A+%2B+B".
QString queryComponent(const QString& value)
{
    QByteArray encoded = QUrl::toPercentEncoding(value, QByteArrayLiteral(" "));
    encoded.replace(' ', '+');
    return QString::fromLatin1(encoded);
}

// An order without a valid creation time is dated with the current local time, so the ticket still
// shows a date.
QDateTime documentDate(const OrderSummary& order)
{
    if (order.created_at && order.created_at->isValid())
        return order.created_at->toLocalTime();
    return clock().nowLocal();
}

QString brandingNameOr(const RestaurantBrandingSettings& branding, const QString& fallbackName)
{
    const QString name = branding.restaurantName.trimmed();
    return name.isEmpty() ? fallbackName : name;
}

} // namespace

// Any kind other than kot reads "Receipt", so a new kind needs its own case here.
QString orderPdfDocumentTypeLabel(OrderPdfDocumentType kind)
{
    return kind == OrderPdfDocumentType::kot ? QStringLiteral("KOT") : QStringLiteral("Receipt");
}

QCoro::Task<RestaurantBrandingSettings> loadBillBranding(QString restaurantId)
{
    // The await sits inside the try, so a failed query ends in the catch and a document can still
    // be built with empty branding. The caller cannot tell such a failure from a missing row.
    try {
        const Query query = backend()
                                .from(QStringLiteral("restaurant_branding"))
                                .select(QStringLiteral("restaurant_name, logo_image, bill_logo_image, business_address, "
                                                       "gstin, fssai, phone_number, email, upi_id"))
                                .eq(QStringLiteral("restaurant_id"), restaurantId)
                                .limit(1);
        auto work = query.maybeSingle();
        const std::optional<Row> row = co_await std::move(work);
        co_return RestaurantBrandingSettings::fromRow(row);
    } catch (const std::exception&) {
        co_return RestaurantBrandingSettings();
    }
}

QString upiPaymentUri(const RestaurantBrandingSettings& branding, const QString& fallbackName, const QString& note,
                      double amount)
{
    const QString upiId = branding.upiId.trimmed();
    // An empty result is the signal for no payment code: upiPaymentQrBlock turns it into a null
    // element. A zero amount, which unpaidAmount gives for a settled bill, takes this way out as
    // well.
    if (upiId.isEmpty() || !std::isfinite(amount) || amount <= 0)
        return {};
    const QString trimmedNote = note.trimmed();
    const QList<std::pair<QString, QString>> parameters {
        {QStringLiteral("pa"), upiId},
        {QStringLiteral("pn"), brandingNameOr(branding, fallbackName.trimmed())},
        {QStringLiteral("am"), QString::number(roundToPaisa(amount), 'f', 2)},
        {QStringLiteral("cu"), QStringLiteral("INR")},
        {QStringLiteral("tn"), trimmedNote.isEmpty() ? QStringLiteral("Kobu Order Payment") : trimmedNote},
    };
    QStringList parts;
    // A key with an empty value is written without the equals sign. Here that can only be pn, when
    // neither the branding nor the fallback holds a name; the id was checked above and the other
    // values are never empty.
    for (const auto& [key, value] : parameters)
        parts << (value.isEmpty() ? queryComponent(key) : queryComponent(key) + QLatin1Char('=') + queryComponent(value));
    return QStringLiteral("upi://pay?") + parts.join(QLatin1Char('&'));
}

QString thermalBillDate(const QDateTime& date)
{
    const int day = date.date().day();
    QString suffix = QStringLiteral("th");
    // Days 11 to 13 keep "th" although they end in 1, 2 and 3: 12 gives "12th", while 22 goes
    // through the switch and gives "22nd".
    if (day < 11 || day > 13) {
        switch (day % 10) {
        case 1: suffix = QStringLiteral("st"); break;
        case 2: suffix = QStringLiteral("nd"); break;
        case 3: suffix = QStringLiteral("rd"); break;
        default: break;
        }
    }
    const QLocale locale = usLocale();
    return locale.toString(date, QStringLiteral("dddd")) + QStringLiteral(", ") + QString::number(day) + suffix +
           QLatin1Char(' ') + locale.toString(date, QStringLiteral("MMMM yyyy"));
}

QString thermalBillTime(const QDateTime& date)
{
    // AP yields "PM" in this locale and the lowering makes it "pm", so 14:05 reads "2:05 pm".
    return usLocale().toString(date, QStringLiteral("h:mm AP")).toLower();
}

QString formatDateTime(const std::optional<QDateTime>& date)
{
    if (!date || !date->isValid())
        return QStringLiteral("-");
    // The time is converted to local time before formatting, so a time held in UTC shows the hour
    // of the machine's zone.
    return formatDateTimeStatic(date->toLocalTime());
}

// Makes one row per line with four cells, name, quantity, rate and amount, in the order of the
// headers in orderBillItemPdfSections. The amount comes from billLineTotal, the shared rule, and
// not from a multiplication here.
QList<QStringList> orderBillItemRows(const QList<OrderItemSummary>& lines)
{
    QList<QStringList> rows;
    for (const OrderItemSummary& line : lines) {
        // The variant goes under the name, never twice ("Veg Biryani - Full"
        // with variant "Full" shows "Veg Biryani", then "Full").
        const QString variant = line.variant_name.trimmed();
        rows << QStringList {variant.isEmpty() ? line.item_name
                                               : orderLineNameWithoutVariant(line.item_name, line.variant_name) + QLatin1Char('\n') + variant,
                             QString::number(line.quantity), formatCurrency(line.unit_price),
                             formatCurrency(billLineTotal(line.unit_price, line.quantity))};
    }
    return rows;
}

// Item rows of one tax group followed by its sums. The sum rows carry two empty cells so that they
// keep the four columns of the item rows and their amounts land in the last one.
QList<QStringList> orderBillTaxGroupRows(const KobuBillTaxGroup& group)
{
    QList<QStringList> rows = orderBillItemRows(group.items);
    rows << QStringList {QStringLiteral("Vavu Subtotal"), QString(), QString(), formatCurrency(group.taxableAmount)}
         << QStringList {QStringLiteral("CGST ") + kobuPercentDisplayText(group.cgstPercent), QString(), QString(),
                         formatCurrency(group.cgstAmount)}
         << QStringList {QStringLiteral("SGST ") + kobuPercentDisplayText(group.sgstPercent), QString(), QString(),
                         formatCurrency(group.sgstAmount)}
         << QStringList {QStringLiteral("GST ") + kobuPercentDisplayText(group.gstPercent), QString(), QString(),
                         formatCurrency(group.taxAmount)}
         << QStringList {QStringLiteral("SAC Subtotal"), QString(), QString(),
                         formatCurrency(kobuRoundBillMoney(group.taxableAmount + group.taxAmount))};
    return rows;
}

// A group without a SAC code still shows the word: title "Items" gives "Items - SAC - " and then
// the tax label, while code 1234 gives "Items - SAC 1234 - " before it.
QString orderBillSacGroupTitle(const KobuBillTaxGroup& group, const QString& title)
{
    const QString sac = group.sacCode.trimmed();
    return title + QStringLiteral(" - ") + (sac.isEmpty() ? QStringLiteral("SAC") : QStringLiteral("SAC ") + sac) +
           QStringLiteral(" - ") + kobuTaxBreakupLabel(group.cgstPercent, group.gstPercent, group.sgstPercent);
}

QString discountPercentText(double percent)
{
    // A percent equal to its own floor is whole and prints without decimals; others are cut to one
    // place, so 33.33 reads "33.3".
    if (std::floor(percent) == percent)
        return QString::number(percent, 'f', 0);
    return QString::number(percent, 'f', 1);
}

// Turns the bill's receipt rows into label and amount texts, in the order receiptRows() gives
// them. The switch has no default, so a kind added later would produce no row until it gets a
// case.
QList<QStringList> orderBillTotalRows(const OrderBill& bill)
{
    using Kind = BillTotalRow::Kind;
    QList<QStringList> rows;
    for (const BillTotalRow& row : bill.receiptRows()) {
        switch (row.kind) {
        case Kind::charge:
            rows << QStringList {row.label, formatCurrency(row.amount)};
            break;
        // The row holds the amount taken off, so the minus is added to the text here; the percent
        // itself comes from the bill.
        case Kind::percentDiscount:
            rows << QStringList {row.label + QStringLiteral(" (") + discountPercentText(bill.discountPercent) + QStringLiteral("%)"),
                                 QStringLiteral("- ") + formatCurrency(row.amount)};
            break;
        case Kind::flatDiscount:
            rows << QStringList {row.label, QStringLiteral("- ") + formatCurrency(row.amount)};
            break;
        // An adjustment carries its own sign. A negative one is negated before formatting and the
        // minus written in front, so -0.40 takes the same "- " form as a discount.
        case Kind::adjustment:
            rows << QStringList {row.label, row.amount < 0 ? QStringLiteral("- ") + formatCurrency(-row.amount)
                                                           : formatCurrency(row.amount)};
            break;
        case Kind::mainSubtotal:
        case Kind::grandTotal:
            rows << QStringList {row.label, formatCurrency(row.amount)};
            break;
        }
    }
    return rows;
}

PdfElements orderBillItemPdfSections(const QString& emptyMessage, const QList<OrderItemSummary>& lines,
                                     const KobuBillTaxBreakdown& breakdown, const QString& title)
{
    const QStringList headers {QStringLiteral("Item"), QStringLiteral("Qty"), QStringLiteral("Rate"), QStringLiteral("Amount")};
    // Without tax a single table lists the lines passed in. With tax there is one table per group,
    // and the rows come from the groups; lines is not read then, so the breakdown must have been
    // made from the same lines.
    if (!breakdown.hasTax())
        return pdfTableSections(emptyMessage, headers, orderBillItemRows(lines), title);
    PdfElements sections;
    for (const KobuBillTaxGroup& group : breakdown.groups) {
        const PdfElements part =
            pdfTableSections(emptyMessage, headers, orderBillTaxGroupRows(group), orderBillSacGroupTitle(group, title));
        sections.insert(sections.end(), part.begin(), part.end());
    }
    return sections;
}

// Collects the filled-in business details as small muted lines in a light box. Blank fields take
// no space, and with all of them blank the result is null.
PdfElement billInfoBlock(const RestaurantBrandingSettings& branding, std::optional<double> fixedHeight)
{
    PdfColumn lines;
    const auto add = [&lines](const QString& prefix, const QString& value, int maxLines) {
        const QString trimmed = value.trimmed();
        if (trimmed.isEmpty())
            return;
        lines.children.push_back(text(prefix + trimmed, 8.2, false, maxLines, PdfAlign::Start, kMutedText));
        lines.children.push_back(spacer(2));
    };
    add(QString(), branding.businessAddress, 6);
    add(QStringLiteral("Phone: "), branding.phoneNumber, 2);
    add(QStringLiteral("Email: "), branding.email, 2);
    add(QStringLiteral("GSTIN: "), branding.gstin, 2);
    add(QStringLiteral("FSSAI: "), branding.fssai, 2);
    add(QStringLiteral("UPI: "), branding.upiId, 2);
    if (lines.children.empty())
        return nullptr;
    // Each line added a spacer after itself; the last one is dropped so that the box does not end
    // in an extra gap.
    lines.children.pop_back();
    return lightBox(pdfElement(std::move(lines)), fixedHeight);
}

// Pairs the payment code with the amount it asks for. The code and the printed amount use the same
// value, so callers must pass what is still owed, not the order's total regardless of payment.
PdfElement upiPaymentQrBlock(const RestaurantBrandingSettings& branding, const QString& fallbackName,
                             const QString& note, double amount)
{
    const QString uri = upiPaymentUri(branding, fallbackName, note, amount);
    if (uri.isEmpty())
        return nullptr;
    PdfColumn details;
    details.children = {
        text(QStringLiteral("Scan to Pay"), 12, true),
        spacer(4),
        text(QStringLiteral("Amount: ") + formatCurrency(amount), 8.6),
        spacer(2),
        text(QStringLiteral("UPI: ") + branding.upiId.trimmed(), 8.6, false, 1),
        spacer(2),
        text(QStringLiteral("Exact receipt amount QR"), 7.6, false, 0, PdfAlign::Start, kMutedText),
    };
    PdfRow row;
    row.children = {pdfElement(PdfImage{qrImage(uri), 82, 82}), spacer(0, 10), expanded(pdfElement(std::move(details)))};
    // The fixed 126 points match the height billInfoWithPaymentQrBlock gives the info box, so both
    // boxes end level; change the two together.
    return lightBox(pdfElement(std::move(row)), 126);
}

double unpaidAmount(bool settled, double grandTotal)
{
    // Zero makes upiPaymentUri return empty, which is how a settled bill ends up without a payment
    // code.
    return settled ? 0 : grandTotal;
}

// The payment code is tried first because it decides the layout. Without it the business details
// take the full width at their own height, or the result is null if there are none; with it the
// two boxes stand side by side at equal height.
PdfElement billInfoWithPaymentQrBlock(const RestaurantBrandingSettings& branding, const QString& fallbackName,
                                      const QString& note, double amount)
{
    const PdfElement qr = upiPaymentQrBlock(branding, fallbackName, note, amount);
    if (!qr) {
        const PdfElement info = billInfoBlock(branding);
        return info ? pdfKeepSingle(info) : nullptr;
    }
    PdfElement info = billInfoBlock(branding, 126.0);
    PdfBox fixed;
    fixed.child = info ? info : spacer(126);
    // On the receipt page 539.28 points are usable, so 250 here and the gap of 10 leave 279.28 for
    // the payment box.
    fixed.width = 250;
    fixed.height = 126;
    PdfRow row;
    row.crossAlign = PdfAlign::Start;
    row.children = {pdfElement(std::move(fixed)), spacer(0, 10), expanded(qr)};
    return pdfKeepSingle(pdfElement(std::move(row)));
}

double thermalSharePdfWidth(const QString& paperSize)
{
    // The paper's own width: 58 or 80 mm in points.
    const double millimetres = normalizeThermalPaperSize(paperSize) == QLatin1String("58") ? 58 : 80;
    // An inch is 72 points or 25.4 mm, so 58 mm gives about 164.4 points and 80 mm about 226.8. A
    // size that does not normalise to "58" is treated as 80 mm.
    return millimetres * 72 / 25.4;
}

PdfElement thermalPdfCenteredText(const QString& value, double size)
{
    return text(value, size, true, 0, PdfAlign::Center);
}

// Both halves take equal shares of the width, with the value set to the right edge. A blank value
// shows "-", so optional fields can be passed in unchecked.
PdfElement thermalPdfTwoColumn(const QString& left, const QString& right, bool bold)
{
    const QString shown = right.trimmed().isEmpty() ? QStringLiteral("-") : right.trimmed();
    PdfRow row;
    row.crossAlign = PdfAlign::Start;
    row.children = {expanded(text(left, 7.8, bold)), spacer(0, 6), expanded(text(shown, 7.8, bold, 0, PdfAlign::End))};
    return padded(pdfElement(std::move(row)), 1.2);
}

// Only the first character is used, and a blank argument falls back to a dash. The length follows
// the paper size in the current printer settings, and the limit of one line keeps a divider that
// is too wide from wrapping.
PdfElement thermalPdfDivider(const QString& character)
{
    const QString trimmed = character.trimmed();
    const QChar ch = trimmed.isEmpty() ? QLatin1Char('-') : trimmed.at(0);
    const int count = escPosLineChars(thermalPrinterSettingsNotifier().value().paperSize);
    return padded(text(QString(count, ch), 7.4, false, 1, PdfAlign::Center), 3);
}

// Prints name and quantity on one row and the variant beneath it, with no price. A name left blank
// by the cleaning shows as "Item", so the quantity still has something beside it.
PdfElement thermalPdfKotItem(const OrderItemSummary& line)
{
    QString name = escPosCleanItemName(line);
    if (name.trimmed().isEmpty())
        name = QStringLiteral("Item");
    PdfRow top;
    top.crossAlign = PdfAlign::Start;
    top.children = {expanded(text(name, 8)), spacer(0, 8), text(QString::number(line.quantity), 8, true)};
    PdfColumn column;
    column.children.push_back(pdfElement(std::move(top)));
    const QString variant = collapsedSpaces(line.variant_name);
    if (!variant.isEmpty())
        column.children.push_back(text(QStringLiteral("Variant: ") + variant, 7.2));
    return padded(pdfElement(std::move(column)), 2.4);
}

// Arguments are taken by value so that they live in the coroutine's own frame; a reference to a
// caller's temporary could dangle after the first await.
QCoro::Task<GeneratedOrderPdf> buildOrderReceiptPdf(OrderSummary order, QString restaurantId, QString restaurantName)
{
    const RestaurantBrandingSettings branding = co_await loadBillBranding(restaurantId);
    const QImage billLogo = co_await loadPdfImageProvider(branding.billLogoImage);
    const QImage appLogo = co_await loadPdfAssetImageProvider();
    PdfDocument document = co_await createPdfDocument();
    const QDateTime generatedAt = clock().nowLocal();

    auto decide = loadOrderBill(order, restaurantId);
    const OrderBill bill = co_await std::move(decide);
    // The payment code and the Total tile both use this one figure from the bill, so they ask for
    // and show the same amount.
    const double grandTotal = bill.grandTotal;

    PdfElements first;
    // The heading carries the time the PDF was generated; the order's own creation time stands in
    // the details grid below.
    first.push_back(pdfHeader(billLogo,
                              QStringLiteral("Receipt - ") + usLocale().toString(generatedAt, QStringLiteral("dd MMM yyyy, h:mm AP")),
                              branding.restaurantName));
    // An order that no longer owes its bill passes zero here, which drops the payment code but
    // keeps the business details. The spacer is added only with the block, so a missing block
    // leaves no gap.
    if (PdfElement info = billInfoWithPaymentQrBlock(branding, restaurantName, order.order_number + QStringLiteral(" payment"),
                                                     unpaidAmount(!orderStillOwesBill(order), grandTotal))) {
        first.push_back(spacer(10));
        first.push_back(info);
    }
    first.push_back(pdfSectionTitle(QStringLiteral("Order Details")));
    first.push_back(pdfSummaryGrid({
        {QStringLiteral("Order No."), order.order_number, order.status},
        {QStringLiteral("Order Type"), order.order_type, order.reference},
        {QStringLiteral("Created"), formatDateTime(order.created_at), QString()},
        {QStringLiteral("Customer"), order.customer_name.isEmpty() ? QStringLiteral("-") : order.customer_name,
         order.customer_phone},
        {QStringLiteral("Payment"), order.payment_completed ? QStringLiteral("Paid") : QStringLiteral("Unpaid"),
         order.payment_method},
        {QStringLiteral("Total"), formatCurrency(grandTotal),
         QString::number(totalQuantity(order.items)) + QStringLiteral(" item(s)")},
    }));

    // Header, business details and order details are wrapped as one element, while the item and
    // total tables are appended as separate sections so that they can run on over further pages.
    PdfElements content {pdfKeepTogether(first)};
    const PdfElements items =
        orderBillItemPdfSections(QStringLiteral("No item rows found for this order."), bill.lines, bill.breakdown,
                                 QStringLiteral("Items"));
    content.insert(content.end(), items.begin(), items.end());
    const PdfElements totals = pdfTableSections(
        QStringLiteral("No receipt summary available."), {QStringLiteral("Description"), QStringLiteral("Amount")},
        orderBillTotalRows(bill),
        QStringLiteral("Receipt Summary"));
    content.insert(content.end(), totals.begin(), totals.end());

    // This is A4 in points; margins of 28 on both sides leave 539.28 of the 595.28 width.
    PdfPageFormat format {595.28, 841.89, QMarginsF(28, 28, 28, 28)};
    document.addMultiPage(format, std::move(content),
                          [appLogo](const PdfPageContext& context) { return pdfPageFooter(context, appLogo); });
    // The fixed suffix keeps the receipt's file name apart from the ticket's for the same order.
    co_return GeneratedOrderPdf {document.save(), pdfSafeFileName(branding.restaurantName) + QLatin1Char('_') +
                                                      pdfSafeFileName(order.order_number) + QStringLiteral("_receipt.pdf")};
}

// Lays the ticket out as a narrow strip in the style of the thermal printout. From the branding it
// uses just the restaurant name; items come straight from the order, without the bill.
QCoro::Task<GeneratedOrderPdf> buildThermalStyleOrderKotPdf(OrderSummary order, QString restaurantId,
                                                            QString restaurantName)
{
    const QString paperSize = thermalPrinterSettingsNotifier().value().paperSize;
    const RestaurantBrandingSettings branding = co_await loadBillBranding(restaurantId);
    PdfDocument document = co_await createPdfDocument();
    const QDateTime date = documentDate(order);
    const QString shownName = brandingNameOr(branding, restaurantName);

    PdfElements content {
        thermalPdfCenteredText(shownName, 9),
        spacer(5),
        thermalPdfDivider(QStringLiteral("=")),
        thermalPdfCenteredText(QStringLiteral("Kitchen Order Ticket").toUpper(), 8.8),
        thermalPdfDivider(QStringLiteral("=")),
        thermalPdfTwoColumn(QStringLiteral("Order"), order.order_number, true),
        thermalPdfTwoColumn(QStringLiteral("Ref"), order.reference),
        thermalPdfTwoColumn(QStringLiteral("Type"), order.order_type),
        thermalPdfTwoColumn(QStringLiteral("Date"), thermalBillDate(date)),
        thermalPdfTwoColumn(QStringLiteral("Time"), thermalBillTime(date)),
    };
    // Customer and phone rows are left out when blank, unlike Ref and Type above, which show "-"
    // instead.
    if (!order.customer_name.trimmed().isEmpty())
        content.push_back(thermalPdfTwoColumn(QStringLiteral("Customer"), order.customer_name.trimmed()));
    if (!order.customer_phone.trimmed().isEmpty())
        content.push_back(thermalPdfTwoColumn(QStringLiteral("Phone"), order.customer_phone.trimmed()));
    content.push_back(thermalPdfDivider());
    content.push_back(thermalPdfTwoColumn(QStringLiteral("Item"), QStringLiteral("Qty"), true));
    content.push_back(thermalPdfDivider());
    for (const OrderItemSummary& line : order.items)
        content.push_back(thermalPdfKotItem(line));
    // An order without items gets a line saying so between the dividers, so an empty ticket does
    // not look like a failed one.
    if (order.items.isEmpty())
        content.push_back(text(QStringLiteral("No item rows found."), 8));
    content.push_back(thermalPdfDivider());

    // The width follows the paper but the height is that of A4, so a long ticket continues on
    // further pages. On 80 mm paper the margins leave about 206.8 points for text.
    PdfPageFormat format {thermalSharePdfWidth(paperSize), 841.89, QMarginsF(10, 10, 10, 10)};
    document.addMultiPage(format, std::move(content), [](const PdfPageContext& context) {
        return text(QStringLiteral("Page %1 of %2").arg(context.pageNumber).arg(context.pagesCount), 6.5, false, 1,
                    PdfAlign::End);
    });
    co_return GeneratedOrderPdf {document.save(), pdfSafeFileName(branding.restaurantName) + QLatin1Char('_') +
                                                      pdfSafeFileName(order.order_number) + QStringLiteral("_kot.pdf")};
}

// Runs the ticket builder for kot and the receipt builder for any other kind. The kot branch
// returns, so the arguments are moved from once on either path.
QCoro::Task<GeneratedOrderPdf> buildOrderPdf(OrderSummary order, OrderPdfDocumentType kind, QString restaurantId,
                                             QString restaurantName)
{
    if (kind == OrderPdfDocumentType::kot) {
        auto work = buildThermalStyleOrderKotPdf(std::move(order), std::move(restaurantId), std::move(restaurantName));
        co_return co_await std::move(work);
    }
    auto work = buildOrderReceiptPdf(std::move(order), std::move(restaurantId), std::move(restaurantName));
    co_return co_await std::move(work);
}

} // namespace kobu
