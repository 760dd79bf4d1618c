/*
 * Builds the item lines and headings of kitchen tickets and bills from the layout helpers. The two
 * item functions work out the column widths and figures, and itemBlock places those beside the
 * first line of the wrapped name. The incoming width counts font A columns, while items print in
 * the narrower font B and so use their own totals. Both headers end in the same ruled title.
 */
#include "app/shared/printer/escpos_order_blocks.h"

#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/thermal_logo.h"
#include "app/shared/utils/order_line_names.h"
#include "backend/client/bill_rule.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kobu {

namespace {

// Name lines, then "Variant: ..." lines, all in the item style; the first
// name line carries the columns the caller gives.
QByteArray itemBlock(EscPosGenerator& generator, const OrderItemSummary& item, int nameWidth, int variantWidth,
                     const QString& columns)
{
    const QStringList lines = escPosWrappedLines(escPosCleanItemName(item), nameWidth);
    // A nameless item still needs a line to carry its columns.
    const QString first = lines.isEmpty() ? QStringLiteral("Item") : lines.first();
    QByteArray bytes = generator.text(escPosShortText(first, nameWidth).leftJustified(nameWidth, QLatin1Char(' ')) + columns,
                                      escPosItemStyle());
    for (qsizetype i = 1; i < lines.size(); ++i)
        bytes += generator.text(escPosShortText(lines.at(i), nameWidth), escPosItemStyle());
    const QString variant = item.variant_name.simplified();
    if (!variant.isEmpty()) {
        for (const QString& line : escPosWrappedLines(QStringLiteral("Variant: ") + variant, variantWidth))
            bytes += generator.text(line, escPosItemStyle());
    }
    return bytes;
}

QByteArray titleBetweenRules(EscPosGenerator& generator, int width, const QString& title)
{
    QByteArray bytes = escPosHrBytes(generator, width, QStringLiteral("="));
    // An empty title wraps to no lines and leaves just the two rules.
    bytes += escPosCenteredWrappedText(generator, title.toUpper(), width, true);
    bytes += escPosHrBytes(generator, width, QStringLiteral("="));
    return bytes;
}

} // namespace

QString escPosCleanItemName(const OrderItemSummary& item)
{
    return orderLineNameWithoutVariant(item.item_name, item.variant_name);
}

QByteArray escPosReceiptItemBytes(EscPosGenerator& generator, const OrderItemSummary& item, int width)
{
    const bool wide = width > 32;
    const int qtyA = wide ? 5 : 4;
    const int priceA = wide ? 12 : 9;
    const int nameA = std::max(8, width - qtyA - priceA);
    const int fontB = wide ? 62 : 42;
    // Maps a font A column to font B so that items stand under the headings of
    // escPosReceiptItemHeaderBytes. At width 47, nameA 30 becomes 40 and the quantity ends at 46,
    // leaving 6 columns for the quantity and 16 for the price, 62 in all. The width is a divisor
    // and must not be zero.
    const auto scaled = [width, fontB](int columns) { return int(std::lround(double(columns) / width * fontB)); };
    const int nameB = std::max(8, scaled(nameA));
    // Keeps at least qtyA + 1 columns for the quantity when rounding would leave fewer.
    const int quantityEnd = std::max(scaled(nameA + qtyA), nameB + qtyA + 1);
    const int priceB = std::max(9, fontB - quantityEnd);
    const int quantityB = std::max(1, quantityEnd - nameB);

    // rightJustified pads but does not cut, so a long amount widens the line rather than losing
    // digits.
    const QString columns = QString::number(item.quantity).rightJustified(quantityB, QLatin1Char(' ')) +
                            escPosMoneyText(billLineTotal(item.unit_price, item.quantity)).rightJustified(priceB, QLatin1Char(' '));
    return itemBlock(generator, item, nameB, fontB, columns);
}

QByteArray escPosKotItemBytes(EscPosGenerator& generator, const OrderItemSummary& item, int width)
{
    const bool wide = width > 32;
    const int fontB = wide ? 64 : 42;
    const int quantity = wide ? 5 : 4;
    // With no price column, the name gets 59 of 64 columns, or 38 of 42 on narrow paper.
    const int name = std::max(8, fontB - quantity);
    return itemBlock(generator, item, name, fontB, QString::number(item.quantity).rightJustified(quantity, QLatin1Char(' ')));
}

QByteArray escPosKotHeaderBytes(int width, EscPosGenerator& generator, const QString& restaurantName, const QString& title)
{
    QByteArray bytes = escPosCenteredWrappedText(generator, restaurantName, width, true);
    bytes += generator.feed(1);
    bytes += titleBetweenRules(generator, width, title);
    return bytes;
}

QCoro::Task<QByteArray> escPosBrandingHeaderBytes(RestaurantBrandingSettings branding, int width, EscPosGenerator& generator,
                                                  QString paperSize, QString restaurantName, QString title)
{
    QByteArray bytes;
    // A blank bill logo falls back to the general one.
    const QString picture = branding.billLogoImage.trimmed().isEmpty() ? branding.logoImage : branding.billLogoImage;
    // The only wait comes before the first generator call, so other work on this thread cannot
    // change the recorded style between the calls below.
    const std::optional<QImage> logo = co_await loadThermalPrinterLogoImage(picture, paperSize);
    if (logo) {
        bytes += generator.imageRaster(*logo);
        bytes += generator.feed(1);
    }
    bytes += escPosCenteredWrappedText(generator, restaurantName, width, true);
    bytes += generator.feed(1);
    for (const QString& line : escPosAddressLines(branding.businessAddress))
        bytes += escPosCenteredWrappedText(generator, line, width);
    // Trimmed before the tests, so a field of blanks leaves no bare "GSTIN: " or "FSSAI: " label
    // on the bill.
    const QString phone = branding.phoneNumber.trimmed();
    const QString gstin = branding.gstin.trimmed();
    const QString fssai = branding.fssai.trimmed();
    if (!phone.isEmpty())
        bytes += escPosCenteredWrappedText(generator, phone, width);
    if (!gstin.isEmpty())
        bytes += escPosCenteredWrappedText(generator, QStringLiteral("GSTIN: ") + gstin, width);
    if (!fssai.isEmpty())
        bytes += escPosCenteredWrappedText(generator, QStringLiteral("FSSAI: ") + fssai, width);
    bytes += generator.feed(1);
    bytes += titleBetweenRules(generator, width, title);
    co_return bytes;
}

} // namespace kobu
