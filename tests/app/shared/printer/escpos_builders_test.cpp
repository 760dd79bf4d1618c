/*
 * Checks the printed text and the exact ESC/POS bytes that the receipt and kitchen builders
 * produce. The text helpers are tested as plain strings, while the generator, raster and QR tests
 * spell out the bytes in hex and the longer blocks are compared with fixture files. An
 * EscPosGenerator remembers the style it last sent, so the bytes expected from one call depend on
 * the calls made before it on the same object. Reordering, adding or removing a call therefore
 * changes what later expectations must contain.
 */
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/escpos_order_blocks.h"

#include "tests/app/shared/printer/printer_test_support.h"

#include <QImage>

namespace kobu {
namespace {

// Adjacent literals join before this is called, so callers split their hex into one group per
// command purely for reading.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

TEST(EscPosGeometry, LineWidthFollowsThePaperCode)
{
    // The code is trimmed and must then be exactly "58" to give 32 characters. Anything else, even
    // "58mm" or an empty text, falls back to the 80 mm width of 47.
    const std::pair<const char*, int> cases[] = {{"58", 32}, {" 58 ", 32}, {"80", 47}, {"72", 47}, {"", 47}, {"58mm", 47}};
    for (const auto& [paper, width] : cases)
        EXPECT_EQ(escPosLineChars(QString::fromLatin1(paper)), width) << paper;
    EXPECT_EQ(escPosPaperSize(QStringLiteral("58 ")), EscPosPaperSize::mm58);
    EXPECT_EQ(escPosPaperSize(QStringLiteral("60")), EscPosPaperSize::mm80);
}

TEST(EscPosText, TwoColumnLinesFillTheWidthOrBreak)
{
    // "Total" takes 5 characters and "INR 10.00" takes 9, so 32 - 5 - 9 leaves 18 spaces between
    // them.
    EXPECT_EQ(escPosTwoColumnLine(QStringLiteral("Total"), QStringLiteral("INR 10.00"), 32),
              QStringLiteral("Total") + QString(18, QLatin1Char(' ')) + QStringLiteral("INR 10.00"));
    const QString left(20, QLatin1Char('L'));
    const QString right(11, QLatin1Char('R'));
    // The columns need a gap of at least two spaces. Here 20 + 11 leaves one of 32, so the right
    // text moves to its own line; with 19 + 11 below, two are left and the line holds.
    EXPECT_EQ(escPosTwoColumnLine(left, right, 32), left + QLatin1Char('\n') + right);
    EXPECT_EQ(escPosTwoColumnLine(QString(19, QLatin1Char('L')), right, 32).size(), 32);
    // Line breaks inside either text become spaces and the ends are trimmed, otherwise the width
    // count would be wrong: 9 + 3 characters in 14 leave the smallest allowed gap.
    EXPECT_EQ(escPosTwoColumnLine(QStringLiteral(" Sub\ntotal "), QStringLiteral("1\n2"), 14), QStringLiteral("Sub total  1 2"));
    EXPECT_EQ(escPosTwoColumnLine(QString(), QStringLiteral("x"), 4), QStringLiteral("   x"));
}

TEST(EscPosText, WrappingKeepsWordsWholeAndSplitsOnlyLongOnes)
{
    struct Case {
        const char* text;
        int width;
        QStringList lines;
    };
    // A word longer than the width is cut into full lines and its rest stays open for the next
    // words: 23 letters at width 10 give 10, 10 and "uvw", which then takes "ab cd" to make 9. A
    // text exactly as long as the width still fits. Line breaks in the input are kept while other
    // runs of whitespace shrink to one space, blank lines vanish, and a width of 0 acts as 1.
    const Case cases[] = {
        {"Paneer Butter Masala Special", 10, {"Paneer", "Butter", "Masala", "Special"}},
        {"abcdefghijklmnopqrstuvw ab cd", 10, {"abcdefghij", "klmnopqrst", "uvw ab cd"}},
        {"Dal Tadka", 9, {"Dal Tadka"}},
        {"Dal Tadka", 8, {"Dal", "Tadka"}},
        {"exactly10c next", 10, {"exactly10c", "next"}},
        {"  Two\r\n\tpieces   here \n\n", 20, {"Two", "pieces here"}},
        {"   \n ", 10, {}},
        {"abc", 0, {"a", "b", "c"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(escPosWrappedLines(QString::fromLatin1(c.text), c.width), c.lines) << c.text << " / " << c.width;
}

TEST(EscPosText, ShortTextCutsWithoutEllipsis)
{
    EXPECT_EQ(escPosShortText(QStringLiteral("  a \n  b  "), 10), QStringLiteral("a b"));
    EXPECT_EQ(escPosShortText(QStringLiteral("Hello World"), 11), QStringLiteral("Hello World"));
    // Seven characters would reach "Hello W", but the cut falls back to the last whole word. A
    // width of 0 gives an empty text here, unlike wrapping, which still prints one character a
    // line.
    EXPECT_EQ(escPosShortText(QStringLiteral("Hello World"), 7), QStringLiteral("Hello"));
    EXPECT_EQ(escPosShortText(QStringLiteral("Hello World"), 0), QString());
}

TEST(EscPosText, AddressesSplitAtCommasAndLineBreaks)
{
    // Commas and line breaks both separate, each part is trimmed, and empty parts such as the one
    // in ",," are dropped so that no blank line is printed.
    EXPECT_EQ(escPosAddressLines(QStringLiteral("12, MG Road,\r\nBengaluru,, 560001\n")),
              (QStringList {"12", "MG Road", "Bengaluru", "560001"}));
    EXPECT_TRUE(escPosAddressLines(QStringLiteral(" , \n ")).isEmpty());
}

TEST(EscPosText, MoneyIsTheCurrencyTextWithoutItsPrefix)
{
    EXPECT_EQ(escPosMoneyText(120), QStringLiteral("120.00"));
    EXPECT_EQ(escPosMoneyText(1234.5), QStringLiteral("1,234.50"));
    // A double cannot hold 289.505 exactly, yet the amount must still round up to 289.51.
    EXPECT_EQ(escPosMoneyText(289.505), QStringLiteral("289.51"));
    EXPECT_EQ(escPosThermalMoneyText(99.99), QStringLiteral("INR 99.99"));
}

TEST(EscPosGenerator, SendsOnlyTheStyleSettingsThatChange)
{
    // One generator runs through the whole test, so each expectation lists just the difference
    // from the line before it.
    EscPosGenerator generator;
    EscPosStyles bold;
    bold.bold = true;
    EscPosStyles centredFontB;
    centredFontB.align = EscPosAlign::center;
    centredFontB.font = EscPosFont::b;
    EscPosStyles tall;
    tall.height = 2;

    EXPECT_EQ(generator.reset(), hex("1b40"));
    // Every text line starts by moving to the left edge (1b24) and leaving the two-byte character
    // mode (1c2e), and ends with a line feed. Default styles add nothing after a reset.
    EXPECT_EQ(generator.text(QStringLiteral("A"), {}), hex("1b240000" "1c2e" "41" "0a"));
    EXPECT_EQ(generator.text(QStringLiteral("B"), bold), hex("1b240000" "1b4501" "1c2e" "42" "0a"));
    // Leaving bold is a change too, so 1b4500 is sent along with the new alignment and font. The
    // order is fixed: alignment, bold, font.
    EXPECT_EQ(generator.text(QStringLiteral("C"), centredFontB), hex("1b240000" "1b6101" "1b4500" "1b4d01" "1c2e" "43" "0a"));
    // No font named: the printer stays in font B and nothing is sent for it.
    EXPECT_EQ(generator.text(QStringLiteral("D"), {}), hex("1b240000" "1b6100" "1c2e" "44" "0a"));
    EXPECT_EQ(generator.text(QStringLiteral("E"), escPosPlainFontAStyle()), hex("1b240000" "1b4d00" "1c2e" "45" "0a"));
    // The size byte holds the multiplier less one, so height 2 becomes 01 in the low half.
    EXPECT_EQ(generator.text(QStringLiteral("F"), tall), hex("1b240000" "1d2101" "1c2e" "46" "0a"));
    // Resetting also clears the remembered style. The line after it therefore carries no command
    // to undo the double height left by "F".
    generator.reset();
    EXPECT_EQ(generator.text(QStringLiteral("G"), bold), hex("1b240000" "1b4501" "1c2e" "47" "0a"));
}

TEST(EscPosGenerator, FeedsLinesAndCuts)
{
    EscPosGenerator generator;
    EXPECT_EQ(generator.feed(2), hex("1b6402"));
    EXPECT_EQ(generator.feed(0), hex("1b6400"));
    EXPECT_EQ(generator.feed(255), hex("1b64ff"));
    // The line count travels in a single byte, so values outside 0 to 255 yield no bytes rather
    // than wrapping round to a different feed.
    EXPECT_TRUE(generator.feed(256).isEmpty());
    EXPECT_TRUE(generator.feed(-1).isEmpty());
    EXPECT_EQ(generator.emptyLines(3), hex("0a0a0a"));
    EXPECT_TRUE(generator.emptyLines(0).isEmpty());
    // Five line feeds come before the cut command so that the last printed line has moved past the
    // blade.
    EXPECT_EQ(generator.cut(), hex("0a0a0a0a0a" "1d5630"));
}

TEST(EscPosGenerator, TextTheCodePageLacksBecomesQuestionMarks)
{
    // Typographic quotes, accents used as quotes and bullets turn into plain ASCII lookalikes,
    // while é stays a single byte.
    EXPECT_EQ(encodeEscPosText(QStringLiteral("Chef\u2019s \u00B4x\u00B4 \u00BBA\u00BB \u2022 caf\u00E9")),
              QByteArray("Chef's 'x' \"A\" . caf\xE9"));
    // A rupee sign and an emoji (two UTF-16 units) each print as one "?".
    EXPECT_EQ(encodeEscPosText(QStringLiteral("\u20B9 50 \U0001F600!")), QByteArray("? 50 ?!"));
    EscPosGenerator generator;
    // Substitution goes by code point, not by visible letter: the vowel sign in the middle gets
    // its own question mark.
    EXPECT_EQ(generator.text(QStringLiteral("\u0928\u093E\u0928")), hex("1b240000" "1c2e" "3f3f3f" "0a"));
}

TEST(EscPosGenerator, RasterRowsPackEightDotsABytePlacingTheLeftmostHighest)
{
    QImage picture(16, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    // A grey of 127 prints as a dot and 128 does not, so these two pixels mark both sides of the
    // threshold.
    picture.setPixel(9, 0, qRgb(127, 127, 127));
    picture.setPixel(15, 1, qRgb(0, 0, 0));
    picture.setPixel(14, 1, qRgb(128, 128, 128)); // light enough to stay white
    EscPosGenerator generator;
    EscPosStyles bold;
    bold.bold = true;
    // Leaves the generator in bold, so the raster that follows has to switch bold off as well as
    // centre.
    generator.text(QStringLiteral("x"), bold);
    // Sixteen dots make 2 bytes a row, and both counts are sent low byte first. In row 0 the dot
    // at x = 0 gives 80 and the one at x = 9, second in its byte, gives 40; in row 1 the dot at x
    // = 15 gives 01.
    EXPECT_EQ(generator.imageRaster(picture), hex("1b6101" "1b4500" "1c2e" "1d763000" "0200" "0200" "8040" "0001"));
    // The generator now holds the centred style, so it is not sent again.
    EXPECT_EQ(generator.imageRaster(picture).left(6), hex("1c2e" "1d763000"));
}

TEST(EscPosGenerator, RasterOfPlainBlackAndWhiteRowsMatchesTheGreyReading)
{
    // Row 0 holds only pure black and white, row 1 a dark grey and a
    // transparent black pixel (its colour counts, not its alpha); every
    // format must pack them alike.
    QImage source(10, 2, QImage::Format_ARGB32);
    source.fill(Qt::white);
    source.setPixel(1, 0, qRgb(0, 0, 0));
    source.setPixel(9, 0, qRgb(0, 0, 0));
    source.setPixel(2, 1, qRgb(60, 60, 60));
    source.setPixel(8, 1, qRgba(0, 0, 0, 0));
    // Ten pixels need two bytes, and the six unused bits stay white. Row 0 has dots at 1 and 9,
    // giving 40 40; row 1 has dots at 2 and 8, giving 20 80.
    const QByteArray expected = hex("1d763000" "0200" "0200" "4040" "2080");
    for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied,
                                        QImage::Format_Grayscale8, QImage::Format_RGB888}) {
        EscPosGenerator generator;
        const QByteArray raster = generator.imageRaster(source.convertToFormat(format));
        // Compares from the raster command onwards, leaving out the style bytes sent ahead of it.
        EXPECT_EQ(raster.mid(raster.indexOf(hex("1d7630"))), expected) << int(format);
    }
}

TEST(EscPosQrCode, StoresTheDataWithItsLengthAndPrintsItCentred)
{
    // The stored length counts three command bytes besides the data: 14 characters + 3 = 17, sent
    // as 11 00. Alignment is put back to left at the end.
    EXPECT_EQ(escPosQrCodeBytes(QStringLiteral("upi://pay?am=5"), 6),
              hex("1b6101" "1d286b040031413200" "1d286b03003143" "06" "1d286b0300314531" "1d286b" "1100" "315030") +
                  QByteArray("upi://pay?am=5") + hex("1d286b0300315130" "1b6100"));
    // Byte 19 is the module size, after 3 bytes of alignment, 9 of model selection and 7 of the
    // size command's head. Sizes are clamped to 3 to 9.
    EXPECT_EQ(escPosQrCodeBytes(QStringLiteral("x"), 2).mid(19, 1), hex("03"));
    EXPECT_EQ(escPosQrCodeBytes(QStringLiteral("x"), 12).mid(19, 1), hex("09"));
    const QByteArray longData = escPosQrCodeBytes(QString(300, QLatin1Char('a')), 7);
    EXPECT_EQ(longData.mid(31, 2), hex("2f01")); // 303 = 0x012F, low byte first
    // Data the two length bytes cannot describe is not sent as commands.
    EXPECT_TRUE(escPosQrCodeBytes(QString(65533, QLatin1Char('a')), 7).isEmpty());
    // The longest data that fits: 65532 + 3 = 65535, the largest value two bytes can hold.
    EXPECT_FALSE(escPosQrCodeBytes(QString(65532, QLatin1Char('a')), 7).isEmpty());
}

TEST(EscPosUpiBlock, PrintsNothingWithoutPaymentTextAndRecentresTheUpiId)
{
    EscPosGenerator generator = escPosGeneratorFor(QStringLiteral("58"));
    EXPECT_TRUE(escPosUpiQrSectionBytes(32, generator, QStringLiteral("58"), QStringLiteral("shop@upi"), QStringLiteral("  "), 120).isEmpty());

    const QString payment = QStringLiteral("upi://pay?pa=shop@upi&am=120");
    // The QR commands end by aligning left and take no generator, so a centred line after them
    // relies on the centre command being sent again.
    const QByteArray full = escPosUpiQrSectionBytes(32, generator, QStringLiteral("58"), QStringLiteral(" shop@upi "), payment, 120);
    test::expectFixture(QStringLiteral("upi_block_58"), full);

    EscPosGenerator other = escPosGeneratorFor(QStringLiteral("80"));
    const QByteArray withoutId = escPosUpiQrSectionBytes(47, other, QStringLiteral("80"), QStringLiteral("   "), payment, 120);
    // With a blank UPI ID the block goes straight from the QR code's closing left alignment to a
    // one-line feed.
    EXPECT_TRUE(withoutId.endsWith(hex("1b6100" "1b6401")));
    EXPECT_TRUE(withoutId.contains(hex("1d286b03003143" "07")));
}

TEST(EscPosItems, CleanNamesDropATrailingCopyOfTheVariant)
{
    struct Case {
        const char* name;
        const char* variant;
        const char* printed;
    };
    // The " - variant" form is removed first and the "(variant)" form second, each at most once.
    // So "Fries (Large) - Large" loses both, but "Burger - Large (Large)" keeps its dash copy,
    // which was not last when dashes were tried. A name is never emptied, a copy without dash or
    // brackets stays, and the dot in "1.5L" matches just a dot.
    const Case cases[] = {
        {"Cold Coffee - Large", "large", "Cold Coffee"},
        {"Tea (Masala)", "masala", "Tea"},
        {"Tea ( Masala ) ", " Masala", "Tea"},
        {"(Large)", "Large", "(Large)"},
        {"Burger  -  Large (Large)", "Large", "Burger - Large"},
        {"Fries (Large) - Large", "Large", "Fries"},
        {"Soda 1.5L", "1.5L", "Soda 1.5L"},
        {"Soda - 1x5L", "1.5L", "Soda - 1x5L"},
        {"  Plain   Dosa ", "", "Plain Dosa"},
    };
    for (const Case& c : cases) {
        OrderItemSummary item;
        item.item_name = QString::fromLatin1(c.name);
        item.variant_name = QString::fromLatin1(c.variant);
        EXPECT_EQ(escPosCleanItemName(item), QString::fromLatin1(c.printed)) << c.name;
    }
}

TEST(EscPosItems, CleanNamesTreatPlainAndAccentedTextAlike)
{
    // UTF-16 literals carry accented letters whole, where fromLatin1 would read a narrow literal
    // byte by byte.
    struct Case {
        const char16_t* name;
        const char16_t* variant;
        const char16_t* printed;
    };
    // One hyphen goes with the variant, so "--large" leaves "Dosa -". Letter case is ignored for
    // accented letters too, and ".*" is matched as plain characters, not as a pattern.
    const Case cases[] = {
        {u"Dosa --large", u"Large", u"Dosa -"},
        {u"Dosa-(LARGE)", u"large", u"Dosa-"},
        {u"Dosa - large - large", u"large", u"Dosa - large"},
        {u"Dosa ( large )", u"large", u"Dosa"},
        {u"Dosa (large) (large)", u"large", u"Dosa (large)"},
        {u"Chai - .*", u".*", u"Chai"},
        {u"Chai - x", u".*", u"Chai - x"},
        {u"- large", u"large", u"- large"},
        {u"Caf\u00E9 - Grande", u"grande", u"Caf\u00E9"},
        {u"Tea - \u00C9T\u00C9", u"\u00E9t\u00E9", u"Tea"},
        {u"Tea (\u00E9t\u00E9)", u"summer", u"Tea (\u00E9t\u00E9)"},
    };
    for (const Case& c : cases) {
        OrderItemSummary item;
        item.item_name = QString::fromUtf16(c.name);
        item.variant_name = QString::fromUtf16(c.variant);
        EXPECT_EQ(escPosCleanItemName(item), QString::fromUtf16(c.printed)) << item.item_name.toStdString();
    }
}

// Covers an ordinary row, a name too long for either paper that also ends in its variant, and an
// item with no name and a zero price.
QList<OrderItemSummary> sampleItems()
{
    OrderItemSummary plain;
    plain.item_name = QStringLiteral("Masala Chai");
    plain.quantity = 3;
    plain.unit_price = 40;
    OrderItemSummary long_;
    long_.item_name = QStringLiteral("Paneer Butter Masala Special With Extra Cream And Butter Naan - Full");
    long_.variant_name = QStringLiteral("full");
    long_.quantity = 12;
    long_.unit_price = 1234.5;
    OrderItemSummary unnamed;
    unnamed.quantity = 1;
    unnamed.unit_price = 0;
    unnamed.variant_name = QStringLiteral("  Half  Plate ");
    return {plain, long_, unnamed};
}

TEST(EscPosItems, BillAndKitchenBlocksMatchTheirFixtures)
{
    for (const QString& paper : {QStringLiteral("58"), QStringLiteral("80")}) {
        SCOPED_TRACE(paper.toStdString());
        const int width = escPosLineChars(paper);
        // Bill and kitchen ticket are separate print streams, so each needs its own generator;
        // sharing one would leave out style commands that the other stream never received.
        EscPosGenerator bill = escPosGeneratorFor(paper);
        QByteArray billBytes = bill.reset();
        billBytes += escPosReceiptItemHeaderBytes(bill, width);
        EscPosGenerator kot = escPosGeneratorFor(paper);
        QByteArray kotBytes = kot.reset();
        kotBytes += escPosKotHeaderBytes(width, kot, QStringLiteral("Kobu Test Kitchen"), QStringLiteral("Kitchen Order Ticket"));
        for (const OrderItemSummary& item : sampleItems()) {
            billBytes += escPosReceiptItemBytes(bill, item, width);
            kotBytes += escPosKotItemBytes(kot, item, width);
        }
        billBytes += escPosSummaryLineBytes(bill, QStringLiteral("Grand Total"), escPosThermalMoneyText(15054), width, true);
        test::expectFixture(QStringLiteral("bill_items_") + paper, billBytes);
        test::expectFixture(QStringLiteral("kot_items_") + paper, kotBytes);
    }
}

TEST(EscPosItems, BillRowOn58MillimetresUsesColumnsOf25And5And12)
{
    OrderItemSummary item;
    item.item_name = QStringLiteral("Chai");
    item.quantity = 3;
    item.unit_price = 40;
    EscPosGenerator generator;
    const QByteArray row = escPosReceiptItemBytes(generator, item, 32);
    // The columns add up to 42 characters although the paper width is 32, because 32 counts font A
    // and the row is sent in the narrower font B (1b4d01). The amount is 3 x 40 without the
    // currency prefix.
    const QString expected = QStringLiteral("Chai").leftJustified(25) + QStringLiteral("    3") + QStringLiteral("120.00").rightJustified(12);
    EXPECT_EQ(row, hex("1b240000" "1b4d01" "1c2e") + expected.toLatin1() + hex("0a"));
}

} // namespace
} // namespace kobu
