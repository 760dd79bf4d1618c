/*
 * Checks printed documents as raw bytes, and logo pictures before they become bytes. Whole pages
 * and the bill header's text are compared with stored fixtures, which for the test pages needs a
 * fixed clock and time zone. Logo tests draw small pictures in memory, turn them into black and
 * white squares and probe single pixels or count rows. Loading tests serve such pictures from a
 * loopback web server, so the path from address to bitmap to printer bytes runs without an outside
 * network.
 */
#include "app/shared/printer/escpos_builders.h"
#include "app/shared/printer/escpos_order_blocks.h"
#include "app/shared/printer/thermal_logo.h"

#include "tests/app/shared/printer/printer_test_support.h"

#include <QBuffer>
#include <QImage>

#include <algorithm>
#include <ctime>
#include <vector>

namespace kobu {
namespace {

QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares the whole pixel including alpha: qRgb sets alpha to 255, so transparent black does not
// count as black.
bool isBlack(const QImage& image, int x, int y) { return image.pixel(x, y) == qRgb(0, 0, 0); }

// The clock at 2026-01-15 06:30 UTC, read in UTC as local time.
class ThermalDocuments : public test::ClockFixture {
protected:
    void SetUp() override
    {
        ClockFixture::SetUp();
        savedZone = qgetenv("TZ");
        qputenv("TZ", "UTC");
        // Makes the C library take up the new TZ; without it local times could still use the zone
        // read earlier.
        tzset();
    }
    void TearDown() override
    {
        // qgetenv gives an empty array for an unset variable, so empty is put back as unset.
        if (savedZone.isEmpty())
            qunsetenv("TZ");
        else
            qputenv("TZ", savedZone);
        tzset();
        ClockFixture::TearDown();
    }
    QByteArray savedZone;
};

TEST_F(ThermalDocuments, TestPagesMatchTheirFixtures)
{
    test::expectFixture(QStringLiteral("test_page_58"),
                        test::await(buildThermalPrinterTestBytes(QStringLiteral("  Counter Check "),
                                                                 {QStringLiteral("Front Counter"), QStringLiteral("192.168.1.50:9100"), QStringLiteral("58")},
                                                                 QStringLiteral("If you can read this, printing works."))));
    clock.advance(8 * 3600 * 1000); // 14:30
    test::expectFixture(QStringLiteral("test_page_80"),
                        test::await(buildThermalPrinterTestBytes(QString(), {QStringLiteral("  "), QStringLiteral("Receipt Printer 1"), QStringLiteral("80")},
                                                                 QStringLiteral("Caf\u00E9 \u20B9 test"))));
}

TEST(ThermalLogo, PicturesBecomeCentredBlackAndWhiteSquares)
{
    // 400 x 100 shrinks to 280 x 70 in the 280 box. The 210 rows left over split into 105 above
    // and 105 below, so black runs from row 105 to row 174.
    QImage wide(400, 100, QImage::Format_RGB32);
    wide.fill(Qt::black);
    const auto bitmap = thermalPrinterLogoBitmap(wide, thermalPrinterLogoBox(QStringLiteral("80")));
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->size(), QSize(280, 280));
    EXPECT_FALSE(isBlack(*bitmap, 140, 104));
    EXPECT_TRUE(isBlack(*bitmap, 0, 105));
    EXPECT_TRUE(isBlack(*bitmap, 279, 174));
    EXPECT_FALSE(isBlack(*bitmap, 140, 175));

    // The box equals the picture's size, so pixel (10, 10) keeps its place and no scaling blends
    // it with its neighbours.
    QImage glass(50, 50, QImage::Format_ARGB32);
    glass.fill(qRgba(0, 0, 0, 0));
    glass.setPixel(10, 10, qRgba(0, 0, 0, 255));
    const auto clear = thermalPrinterLogoBitmap(glass, 50);
    ASSERT_TRUE(clear);
    EXPECT_FALSE(isBlack(*clear, 0, 0)) << "transparent parts print white";
    EXPECT_TRUE(isBlack(*clear, 10, 10));

    // The two greys sit on either side of the cut: 174 prints black, 175 white.
    QImage grey(10, 10, QImage::Format_RGB32);
    grey.fill(qRgb(174, 174, 174));
    EXPECT_TRUE(isBlack(*thermalPrinterLogoBitmap(grey, 10), 5, 5));
    grey.fill(qRgb(175, 175, 175));
    EXPECT_FALSE(isBlack(*thermalPrinterLogoBitmap(grey, 10), 5, 5));

    EXPECT_FALSE(thermalPrinterLogoBitmap(QImage(), 200));
    EXPECT_EQ(thermalPrinterLogoBox(QStringLiteral("58")), 200);
    EXPECT_EQ(thermalPrinterAssetLogoBox(QStringLiteral("58")), 160);
    EXPECT_EQ(thermalPrinterAssetLogoBox(QStringLiteral("80")), 224);
}

TEST(ThermalLogo, AReusedBitmapAlwaysMatchesThePictureAndBoxAskedFor)
{
    // Looks down the middle column alone, which is enough because each picture here has rows of
    // one colour.
    const auto blackRows = [](const QImage& bitmap) {
        int rows = 0;
        for (int y = 0; y < bitmap.height(); ++y)
            rows += isBlack(bitmap, bitmap.width() / 2, y) ? 1 : 0;
        return rows;
    };
    QImage picture(40, 40, QImage::Format_RGB32);
    picture.fill(Qt::white);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            picture.setPixel(x, y, qRgb(0, 0, 0));
    const auto half = thermalPrinterLogoBitmap(picture, 20);
    ASSERT_TRUE(half);
    EXPECT_EQ(blackRows(*half), 10);
    EXPECT_EQ(thermalPrinterLogoBitmap(picture, 30)->size(), QSize(30, 30)) << "another box";

    // Size and box match the first call, so a bitmap reused on those two alone would give 10 rows
    // instead of 20.
    QImage other(40, 40, QImage::Format_RGB32);
    other.fill(Qt::black);
    EXPECT_EQ(blackRows(*thermalPrinterLogoBitmap(other, 20)), 20) << "another picture of the same size";

    picture.fill(Qt::white);
    EXPECT_EQ(blackRows(*thermalPrinterLogoBitmap(picture, 20)), 0) << "the same picture edited";

    // A picture over the caller's own memory, changed behind QImage's back.
    std::vector<uint> pixels(40 * 40, 0xFF000000u);
    // QImage does not copy this buffer, so pixels must outlive wrapped. Writing through the vector
    // leaves cacheKey() unchanged, so that key cannot tell the two calls apart.
    const QImage wrapped(reinterpret_cast<const uchar*>(pixels.data()), 40, 40, QImage::Format_RGB32);
    EXPECT_EQ(blackRows(*thermalPrinterLogoBitmap(wrapped, 20)), 20);
    std::fill(pixels.begin(), pixels.end(), 0xFFFFFFFFu);
    EXPECT_EQ(blackRows(*thermalPrinterLogoBitmap(wrapped, 20)), 0);

    // Editing a returned bitmap leaves the next one untouched.
    QImage copy(40, 40, QImage::Format_ARGB32);
    copy.fill(Qt::black);
    QImage first = *thermalPrinterLogoBitmap(copy, 20);
    first.fill(Qt::white);
    EXPECT_EQ(blackRows(*thermalPrinterLogoBitmap(copy, 20)), 20);
}

TEST(ThermalLogo, OnlyAPictureFetchedOverHttpBecomesALogo)
{
    // 20 x 10 grows to 200 x 100 and fills rows 50 to 149, so the probe at (100, 100) lands on the
    // picture and not on the margin.
    QImage dark(20, 10, QImage::Format_RGB32);
    dark.fill(Qt::black);
    test::LoopbackWebServer picture(200, png(dark));
    const auto loaded = test::await(loadThermalPrinterLogoImage(QStringLiteral("  ") + picture.url(), QStringLiteral("58")));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(200, 200));
    EXPECT_TRUE(isBlack(*loaded, 100, 100));

    test::LoopbackWebServer notAPicture(200, QByteArray("<html>hello</html>"));
    // The body is a valid PNG, so the 404 status alone must cause the refusal.
    test::LoopbackWebServer missing(404, png(dark));
    const QString refused = QStringLiteral("http://127.0.0.1:%1/logo.png").arg(test::closedLoopbackPort());
    for (const QString& address : {notAPicture.url(), missing.url(), refused, QStringLiteral("data:image/png;base64,iVBORw0KGgo="),
                                   QStringLiteral("ftp://127.0.0.1/logo.png"), QStringLiteral("   "), QStringLiteral("not a url at all")})
        EXPECT_FALSE(test::await(loadThermalPrinterLogoImage(address, QStringLiteral("80")))) << address.toStdString();
    EXPECT_EQ(notAPicture.requests(), 1);
    EXPECT_EQ(missing.requests(), 1);
}

TEST(ThermalLogo, BillHeaderPrintsTheLogoThenTheRestaurantsIdentity)
{
    QImage dark(8, 8, QImage::Format_RGB32);
    dark.fill(Qt::black);
    test::LoopbackWebServer billLogo(200, png(dark));
    RestaurantBrandingSettings branding;
    // Both logos are set: the request count and the raster below show that the bill's own one is
    // used.
    branding.logoImage = QStringLiteral("http://127.0.0.1:1/unused.png");
    branding.billLogoImage = billLogo.url();
    branding.businessAddress = QStringLiteral("12, MG Road\nBengaluru");
    branding.phoneNumber = QStringLiteral(" 98765 43210 ");
    branding.gstin = QStringLiteral("29ABCDE1234F1Z5");
    branding.fssai = QStringLiteral("  ");

    EscPosGenerator generator = escPosGeneratorFor(QStringLiteral("58"));
    const QByteArray header = test::await(escPosBrandingHeaderBytes(branding, 32, generator, QStringLiteral("58"),
                                                                    QStringLiteral("Kobu Cafe"), QStringLiteral("Tax Invoice")));
    EXPECT_EQ(billLogo.requests(), 1);
    // 200 x 200 dots: 25 bytes a row, 200 rows, all black.
    const QByteArray raster = QByteArray::fromHex("1d763000" "1900" "c800") + QByteArray(25 * 200, char(0xFF));
    // Stops here if the raster is missing, since indexOf would give -1 and the cut below would
    // start in the wrong place. In the raster's prefix, 1900 and c800 are 25 and 200 with the low
    // byte first.
    ASSERT_TRUE(header.contains(raster));
    const QByteArray afterLogo = header.mid(header.indexOf(raster) + raster.size());
    test::expectFixture(QStringLiteral("bill_header_58_after_logo"), afterLogo);

    // The address left is a data: one, which the loader refuses, so the header must come out
    // without a picture.
    branding.billLogoImage.clear();
    branding.logoImage = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");
    EscPosGenerator plain = escPosGeneratorFor(QStringLiteral("80"));
    const QByteArray noLogo = test::await(escPosBrandingHeaderBytes(branding, 47, plain, QStringLiteral("80"),
                                                                    QStringLiteral("Kobu Cafe"), QStringLiteral("Tax Invoice")));
    EXPECT_FALSE(noLogo.contains(QByteArray::fromHex("1d7630")));
}

TEST(ThermalLogo, TheApplicationLogoIsLeftOutWhenItCannotBeRead)
{
    EscPosGenerator generator;
    const QByteArray bytes = test::await(escPosGeneratedByKobuLogoBytes(generator, QStringLiteral("80")));
    const auto asset = test::await(loadThermalPrinterAssetLogoImage(QStringLiteral("80")));
    // Whether the asset can be read may depend on where the test runs, so both outcomes pass as
    // long as the two functions agree.
    if (asset)
        EXPECT_EQ(bytes, EscPosGenerator().imageRaster(*asset));
    else
        EXPECT_TRUE(bytes.isEmpty());
}

} // namespace
} // namespace kobu
