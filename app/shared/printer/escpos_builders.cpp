/*
 * Lays out receipt text for a given paper width and turns it into ESC/POS bytes. The string
 * helpers wrap, shorten or pad text to a column count, and the byte builders print the result
 * through an EscPosGenerator in one of the shared styles. The generator is passed by reference and
 * remembers the last style it sent, so chunks have to reach the printer in the order they were
 * built. The QR code and a few alignment commands are written past the generator, which does not
 * learn of them.
 */
#include "app/shared/printer/escpos_builders.h"

#include "app/shared/printer/thermal_logo.h"
#include "app/shared/utils/row_values.h"
#include "platform/clock.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace kobu {

namespace {

bool isNarrow(const QString& paperSize) { return normalizeThermalPaperSize(paperSize) == QLatin1String("58"); }

QByteArray alignBytes(EscPosAlign align) { return QByteArray("\x1B\x61", 2).append(char(align)); }

} // namespace

int escPosLineChars(const QString& paperSize) { return isNarrow(paperSize) ? 32 : 47; }

EscPosPaperSize escPosPaperSize(const QString& paperSize)
{
    return isNarrow(paperSize) ? EscPosPaperSize::mm58 : EscPosPaperSize::mm80;
}

EscPosGenerator escPosGeneratorFor(const QString& paperSize) { return EscPosGenerator(escPosPaperSize(paperSize), 5); }

// Line breaks inside either side turn into spaces first, so a line break in the result can only be
// the one put between the sides. escPosTwoColumnBytes splits on it.
QString escPosTwoColumnLine(const QString& left, const QString& right, int width)
{
    const QString l = QString(left).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
    const QString r = QString(right).replace(QLatin1Char('\n'), QLatin1Char(' ')).trimmed();
    // The strict comparison leaves at least two spaces between the sides: at width 32, lengths 10
    // and 20 share a line padded to 32, while 10 and 21 go on separate lines.
    if (l.size() + r.size() + 1 < width)
        return l.leftJustified(width - r.size(), QLatin1Char(' ')) + r;
    // Trimming drops the line break when one side is empty, so no blank line prints.
    return (l + QLatin1Char('\n') + r).trimmed();
}

// Words fill current until the next one would pass the width, then current is flushed. No line is
// longer than the width, runs of spaces shrink to one and blank lines disappear, so empty text
// gives an empty list.
QStringList escPosWrappedLines(const QString& text, int width)
{
    // A width below one could never fit a character; one per line instead.
    width = std::max(width, 1);
    QStringList lines;
    const QStringList pieces = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(QLatin1Char('\n'));
    for (const QString& rawPiece : pieces) {
        const QString piece = rawPiece.simplified();
        if (piece.isEmpty())
            continue;
        QString current;
        for (QString word : piece.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // Words of the full width or more take the path below. At width 10, a word of 25
            // characters gives two lines of 10, and its last 5 stay in current, where the next
            // word may still join them.
            if (word.size() < width) {
                const QString candidate = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
                if (candidate.size() > width) {
                    if (!current.isEmpty())
                        lines.append(current);
                    current = word;
                } else {
                    current = candidate;
                }
                continue;
            }
            if (!current.isEmpty())
                lines.append(current);
            while (word.size() > width) {
                lines.append(word.left(width));
                word = word.mid(width);
            }
            current = word;
        }
        if (!current.isEmpty())
            lines.append(current);
    }
    return lines;
}

QString escPosShortText(const QString& text, int limit)
{
    QString shortened = QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).simplified();
    // Over the limit, one character fewer than the limit is kept: with limit 10, ten characters
    // stay whole and eleven become nine, or fewer when the cut leaves trailing spaces.
    if (shortened.size() > limit) {
        shortened = shortened.left(std::max(limit - 1, 0));
        while (shortened.endsWith(QLatin1Char(' ')))
            shortened.chop(1);
    }
    return shortened;
}

QStringList escPosAddressLines(const QString& address)
{
    // A run of commas and line breaks is one separator; a part holding only spaces, as in "a, ,b",
    // is dropped below, leaving "a" and "b".
    static const QRegularExpression separators(QStringLiteral("[\\n,]+"));
    QStringList lines;
    for (const QString& part : QString(address).replace(QLatin1Char('\r'), QLatin1Char('\n')).split(separators)) {
        const QString trimmed = part.trimmed();
        if (!trimmed.isEmpty())
            lines.append(trimmed);
    }
    return lines;
}

QString escPosMoneyText(double amount)
{
    QString text = formatCurrency(amount);
    // Searched for rather than expected at the start, so a sign ahead of the prefix survives:
    // "-INR 5.00" would give "-5.00". Item columns use this bare form, and escPosThermalMoneyText
    // puts a prefix back in front.
    const int prefix = text.indexOf(QLatin1String("INR "));
    if (prefix >= 0)
        text.remove(prefix, 4);
    return text.trimmed();
}

QString escPosThermalMoneyText(double amount) { return QStringLiteral("INR ") + escPosMoneyText(amount); }

// Sends the set-up commands, then the payload to store, then the command that prints it; the order
// matters because the last one draws what is stored. The commands contain zero bytes, so the
// literals are given with explicit lengths.
QByteArray escPosQrCodeBytes(const QString& data, int moduleSize)
{
    const QByteArray payload = data.toUtf8();
    // The store command counts its length in two bytes; a longer payload
    // would be read by the printer as commands, so no code is printed.
    if (payload.size() > 65532)
        return {};
    // The length also counts the three bytes ahead of the payload, which is why the limit is 65535
    // - 3. A payload of 300 bytes gives 303, sent low byte first as 47 and 1.
    const int length = int(payload.size()) + 3;
    QByteArray bytes;
    bytes += alignBytes(EscPosAlign::center);
    bytes += QByteArray("\x1D\x28\x6B\x04\x00\x31\x41\x32\x00", 9);
    bytes += QByteArray("\x1D\x28\x6B\x03\x00\x31\x43", 7).append(char(std::clamp(moduleSize, 3, 9)));
    bytes += QByteArray("\x1D\x28\x6B\x03\x00\x31\x45\x31", 8);
    bytes += QByteArray("\x1D\x28\x6B", 3).append(char(length % 256)).append(char(length / 256));
    bytes += QByteArray("\x31\x50\x30", 3) + payload;
    bytes += QByteArray("\x1D\x28\x6B\x03\x00\x31\x51\x30", 8);
    bytes += alignBytes(EscPosAlign::left);
    return bytes;
}

EscPosStyles escPosPlainStyle() { return {}; }

// Names font A outright. escPosPlainStyle leaves the font open, so after an item line in font B it
// would go on in font B.
EscPosStyles escPosPlainFontAStyle()
{
    EscPosStyles styles;
    styles.font = EscPosFont::a;
    return styles;
}

EscPosStyles escPosBoldFontAStyle()
{
    EscPosStyles styles = escPosPlainFontAStyle();
    styles.bold = true;
    return styles;
}

EscPosStyles escPosCentredStyle(bool bold)
{
    EscPosStyles styles = escPosPlainFontAStyle();
    styles.align = EscPosAlign::center;
    styles.bold = bold;
    return styles;
}

EscPosStyles escPosItemStyle()
{
    EscPosStyles styles;
    styles.font = EscPosFont::b;
    return styles;
}

QByteArray escPosHrBytes(EscPosGenerator& generator, int width, const QString& ruleCharacter)
{
    const QString trimmed = ruleCharacter.trimmed();
    // Only the first character is repeated, so "==" draws the same rule as "="; a blank string
    // falls back to a dash.
    const QChar character = trimmed.isEmpty() ? QLatin1Char('-') : trimmed.at(0);
    return generator.text(QString(std::max(width, 1), character), escPosPlainFontAStyle());
}

QByteArray escPosCenteredWrappedText(EscPosGenerator& generator, const QString& text, int width, bool bold)
{
    QByteArray bytes;
    for (const QString& line : escPosWrappedLines(text, width))
        bytes += generator.text(line, escPosCentredStyle(bold));
    return bytes;
}

QByteArray escPosTwoColumnBytes(EscPosGenerator& generator, const QString& left, const QString& right, int width,
                                const EscPosStyles& styles)
{
    // Both sides' own line breaks are spaces by now.
    return generator.lines(escPosTwoColumnLine(left, right, width).split(QLatin1Char('\n')), styles);
}

QByteArray escPosSummaryLineBytes(EscPosGenerator& generator, const QString& left, const QString& right, int width, bool bold)
{
    return escPosTwoColumnBytes(generator, left, right, width, bold ? escPosBoldFontAStyle() : escPosPlainFontAStyle());
}

QByteArray escPosReceiptItemHeaderBytes(EscPosGenerator& generator, int width)
{
    // These widths match the font A ones in escPosReceiptItemBytes and have to change together
    // with them, or the headings drift off the columns. At width 47 they are 30, 5 and 12; at 32
    // they are 19, 4 and 9.
    const int qty = width > 32 ? 5 : 4;
    const int price = width > 32 ? 12 : 9;
    const QString header = QStringLiteral("Items").leftJustified(std::max(width - qty - price, 8), QLatin1Char(' ')) +
                           QStringLiteral("Qty").rightJustified(qty, QLatin1Char(' ')) +
                           QStringLiteral("Price").rightJustified(price, QLatin1Char(' '));
    return generator.text(header, escPosBoldFontAStyle());
}

QByteArray escPosUpiQrSectionBytes(int width, EscPosGenerator& generator, const QString& paperSize, const QString& upiId,
                                   const QString& paymentText, double amount)
{
    if (paymentText.trimmed().isEmpty())
        return {};
    QByteArray bytes = escPosHrBytes(generator, width, QStringLiteral("-"));
    bytes += generator.text(QStringLiteral("Scan to Pay"), escPosCentredStyle(true));
    // The amount is only printed here; the QR code carries paymentText exactly as given.
    bytes += generator.text(QStringLiteral("Payable Amount: ") + escPosThermalMoneyText(amount), escPosCentredStyle(false));
    bytes += generator.feed(1);
    bytes += escPosQrCodeBytes(paymentText, isNarrow(paperSize) ? 6 : 7);
    bytes += generator.feed(1);
    const QString id = upiId.trimmed();
    if (!id.isEmpty()) {
        // The QR sequence left the printer left-aligned behind the
        // generator's back, so centring is asked for explicitly.
        bytes += alignBytes(EscPosAlign::center);
        bytes += escPosCenteredWrappedText(generator, QStringLiteral("UPI ID: ") + id, width);
        bytes += alignBytes(EscPosAlign::left);
    }
    return bytes;
}

// The generator is held by reference across the wait, so it must outlive the task. Without a logo
// nothing is sent and its recorded style is unchanged.
QCoro::Task<QByteArray> escPosGeneratedByKobuLogoBytes(EscPosGenerator& generator, QString paperSize)
{
    const std::optional<QImage> logo = co_await loadThermalPrinterAssetLogoImage(paperSize);
    if (!logo)
        co_return QByteArray();
    co_return generator.imageRaster(*logo);
}

QCoro::Task<QByteArray> buildThermalPrinterTestBytes(QString title, ThermalPrinterSettings profile, QString message)
{
    const QString paperSize = normalizeThermalPaperSize(profile.paperSize);
    EscPosGenerator generator = escPosGeneratorFor(paperSize);
    const int width = escPosLineChars(paperSize);
    const QDateTime now = clock().nowLocal();
    // A fixed locale keeps the AM/PM text the same whatever language the system uses.
    const QLocale usEnglish(QLocale::English, QLocale::UnitedStates);

    EscPosStyles centredBold;
    centredBold.align = EscPosAlign::center;
    centredBold.bold = true;
    EscPosStyles centred;
    centred.align = EscPosAlign::center;

    // Comes first so that printer and generator both start from the default style; later lines
    // send just what differs from it.
    QByteArray bytes = generator.reset();
    const QString heading = title.trimmed().isEmpty() ? QStringLiteral("Kobu Printer Test") : title.trimmed();
    bytes += generator.text(heading, centredBold);
    bytes += generator.text(QStringLiteral("Thermal Printer Test"), centredBold);
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    const QString printer = profile.name.trimmed().isEmpty() ? profile.address : profile.name;
    bytes += escPosTwoColumnBytes(generator, QStringLiteral("Printer"), printer, width, escPosPlainStyle());
    bytes += escPosTwoColumnBytes(generator, QStringLiteral("Paper Size"), profile.paperSizeLabel(), width, escPosPlainStyle());
    bytes += escPosTwoColumnBytes(generator, QStringLiteral("Date"), usEnglish.toString(now.date(), QStringLiteral("dd/MM/yyyy")), width,
                                  escPosPlainStyle());
    bytes += escPosTwoColumnBytes(generator, QStringLiteral("Time"), usEnglish.toString(now.time(), QStringLiteral("h:mm AP")), width,
                                  escPosPlainStyle());
    bytes += escPosHrBytes(generator, width, QStringLiteral("-"));
    // Printed as one line: line breaks inside the message come out as spaces, and it is not
    // wrapped to the width here.
    bytes += generator.text(message, centred);
    bytes += generator.feed(2);
    bytes += generator.cut();
    co_return bytes;
}

} // namespace kobu
