#include "app/shared/printer/escpos_order_blocks.h"

#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/thermal_logo.h"
#include "backend/client/bill_rule.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>

namespace kobu {

namespace {

QString removeTrailing(const QString& text, const QString& pattern)
{
    const QRegularExpression trailing(pattern, QRegularExpression::CaseInsensitiveOption);
    return QString(text).remove(trailing);
}

bool isAscii(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

char asciiLower(QChar c)
{
    const char16_t code = c.unicode();
    return char(code >= u'A' && code <= u'Z' ? code + (u'a' - u'A') : code);
}

bool endsWithIgnoringAsciiCase(QStringView text, qsizetype end, QStringView suffix)
{
    if (end < suffix.size())
        return false;
    const qsizetype start = end - suffix.size();
    for (qsizetype i = 0; i < suffix.size(); ++i) {
        if (asciiLower(text[start + i]) != asciiLower(suffix[i]))
            return false;
    }
    return true;
}

// Where `open variant close`, with an optional space around each part,
// starts when it ends the text; -1 when it does not. Both texts went
// through simplified(), so a space here can only be one of the optional ones.
qsizetype trailingVariantStart(QStringView text, QStringView variant, QChar open, std::optional<QChar> close)
{
    qsizetype end = text.size();
    if (close) {
        if (end < 1 || text[end - 1] != *close)
            return -1;
        --end;
        if (end > 0 && text[end - 1] == QLatin1Char(' '))
            --end;
    }
    if (!endsWithIgnoringAsciiCase(text, end, variant))
        return -1;
    qsizetype start = end - variant.size();
    if (start > 0 && text[start - 1] == QLatin1Char(' '))
        --start;
    if (start < 1 || text[start - 1] != open)
        return -1;
    --start;
    if (start > 0 && text[start - 1] == QLatin1Char(' '))
        --start;
    return start;
}

// Name lines, then "Variant: ..." lines, all in the item style; the first
// name line carries the columns the caller gives.
QByteArray itemBlock(EscPosGenerator& generator, const OrderItemSummary& item, int nameWidth, int variantWidth,
                     const QString& columns)
{
    const QStringList lines = escPosWrappedLines(escPosCleanItemName(item), nameWidth);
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
    bytes += escPosCenteredWrappedText(generator, title.toUpper(), width, true);
    bytes += escPosHrBytes(generator, width, QStringLiteral("="));
    return bytes;
}

} // namespace

QString escPosCleanItemName(const OrderItemSummary& item)
{
    const QString name = item.item_name.simplified();
    const QString variant = item.variant_name.simplified();
    if (variant.isEmpty())
        return name;
    if (isAscii(name) && isAscii(variant)) {
        // Same result as the patterns below without compiling them per item;
        // they stay for other text, whose case folding is Unicode's.
        QString cleaned = name;
        if (const qsizetype dash = trailingVariantStart(cleaned, variant, QLatin1Char('-'), std::nullopt); dash >= 0)
            cleaned.truncate(dash);
        if (const qsizetype bracket = trailingVariantStart(cleaned, variant, QLatin1Char('('), QLatin1Char(')')); bracket >= 0)
            cleaned.truncate(bracket);
        cleaned = cleaned.trimmed();
        return cleaned.isEmpty() ? item.item_name.trimmed() : cleaned;
    }
    const QString literal = QRegularExpression::escape(variant);
    QString cleaned = removeTrailing(name, QStringLiteral("\\s*-\\s*") + literal + QStringLiteral("\\s*$"));
    cleaned = removeTrailing(cleaned, QStringLiteral("\\s*\\(\\s*") + literal + QStringLiteral("\\s*\\)\\s*$")).trimmed();
    return cleaned.isEmpty() ? item.item_name.trimmed() : cleaned;
}

QByteArray escPosReceiptItemBytes(EscPosGenerator& generator, const OrderItemSummary& item, int width)
{
    const bool wide = width > 32;
    const int qtyA = wide ? 5 : 4;
    const int priceA = wide ? 12 : 9;
    const int nameA = std::max(8, width - qtyA - priceA);
    const int fontB = wide ? 62 : 42;
    const auto scaled = [width, fontB](int columns) { return int(std::lround(double(columns) / width * fontB)); };
    const int nameB = std::max(8, scaled(nameA));
    const int quantityEnd = std::max(scaled(nameA + qtyA), nameB + qtyA + 1);
    const int priceB = std::max(9, fontB - quantityEnd);
    const int quantityB = std::max(1, quantityEnd - nameB);

    const QString columns = QString::number(item.quantity).rightJustified(quantityB, QLatin1Char(' ')) +
                            escPosMoneyText(billLineTotal(item.unit_price, item.quantity)).rightJustified(priceB, QLatin1Char(' '));
    return itemBlock(generator, item, nameB, fontB, columns);
}

QByteArray escPosKotItemBytes(EscPosGenerator& generator, const OrderItemSummary& item, int width)
{
    const bool wide = width > 32;
    const int fontB = wide ? 64 : 42;
    const int quantity = wide ? 5 : 4;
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
    const QString picture = branding.billLogoImage.trimmed().isEmpty() ? branding.logoImage : branding.billLogoImage;
    const std::optional<QImage> logo = co_await loadThermalPrinterLogoImage(picture, paperSize);
    if (logo) {
        bytes += generator.imageRaster(*logo);
        bytes += generator.feed(1);
    }
    bytes += escPosCenteredWrappedText(generator, restaurantName, width, true);
    bytes += generator.feed(1);
    for (const QString& line : escPosAddressLines(branding.businessAddress))
        bytes += escPosCenteredWrappedText(generator, line, width);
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
