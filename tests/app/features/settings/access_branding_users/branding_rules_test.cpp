/*
 * Checks the rules that turn a picked picture into a stored branding image, choose the audit
 * entries and columns of a save, and shape bill lines, image links and typed times. One helper
 * draws test pictures in memory and another reads the compressed bytes back with Qt's own reader,
 * so the asserted size and format do not rest on what the compressor reports. The rules are called
 * directly, with no page or store, and the larger groups run over tables that hold each input
 * beside its expected result.
 */
#include "app/features/settings/branding_images.h"
#include "app/features/settings/branding_work.h"
#include "app/features/settings/ui/branding_previews.h"
#include "app/shared/utils/row_values.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// Encodes one flat opaque colour, so even a 4000 x 1800 picture becomes a small file and cannot
// run into the byte limit by accident.
QByteArray encoded(int width, int height, const char* format)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0xFF, 0x80, 0x20));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// What an independent reader makes of the bytes.
struct Decoded {
    QByteArray format;
    QSize size;
};
Decoded decode(const QByteArray& bytes)
{
    // QBuffer takes a pointer to a byte array it may change, which a const reference cannot give.
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // A buffer has no file name, so the format comes from the content. Unreadable bytes give an
    // empty format and a null image of size 0 x 0, which then fails the comparison.
    const QByteArray format = reader.format();
    return {format, reader.read().size()};
}

// Pictures only shrink and keep their proportions: a 4000 x 1800 banner is halved to 2000 x 900,
// while 1000 x 400 stays as it is. An 800 x 2400 bill logo is halved because of its height. A 1 x
// 5000 logo scaled by 1200 / 5000 = 0.24 would be narrower than a pixel, so its width is held at
// 1.
TEST(BrandingImages, EachKindIsShrunkIntoItsBoxAndEncodedByItsRule)
{
    const struct {
        const char* kind;
        int width;
        int height;
        // The encoding of the source bytes is separate from the file name. The thin.jpg row holds
        // PNG bytes and still expects JPEG, so a logo follows its name in any letter case, whereas
        // a banner becomes JPEG even from hall.png.
        const char* source;
        const char* fileName;
        QSize stored;
        const char* format;
        const char* contentType;
    } cases[] = {
        {"banner", 4000, 1800, "JPEG", "hall.jpg", QSize(2000, 900), "jpeg", "image/jpeg"},
        {"banner", 1000, 400, "JPEG", "hall.jpg", QSize(1000, 400), "jpeg", "image/jpeg"},
        {"banner", 1600, 600, "PNG", "hall.png", QSize(1600, 600), "jpeg", "image/jpeg"},
        {"logo", 3000, 3000, "PNG", "logo.png", QSize(1200, 1200), "png", "image/png"},
        {"logo", 3000, 3000, "PNG", "LOGO.PNG", QSize(1200, 1200), "png", "image/png"},
        {"logo", 1, 5000, "PNG", "thin.jpg", QSize(1, 1200), "jpeg", "image/jpeg"},
        {"billLogo", 800, 2400, "JPEG", "bill.jpeg", QSize(400, 1200), "jpeg", "image/jpeg"},
    };
    for (const auto& c : cases) {
        // The lookup returns an optional that is dereferenced unchecked, so a new row must use a
        // kind the lookup knows.
        const BrandingImageKind kind = *brandingImageKind(QLatin1String(c.kind));
        const QByteArray source = encoded(c.width, c.height, c.source);
        const CompressedBrandingImage image = compressBrandingImage(source, QLatin1String(c.fileName), kind);
        const Decoded read = decode(image.bytes);
        EXPECT_EQ(read.size, c.stored) << c.kind << " " << c.fileName;
        EXPECT_EQ(read.format, QByteArray(c.format)) << c.kind << " " << c.fileName;
        EXPECT_EQ(image.contentType, QLatin1String(c.contentType)) << c.kind << " " << c.fileName;
        // This counts the bytes handed in, not the compressed ones.
        EXPECT_EQ(image.originalByteCount, source.size());
    }
}

TEST(BrandingImages, BadFilesAreRefusedWithTheirMessagesBeforeDecoding)
{
    const BrandingImageKind logo = *brandingImageKind(QStringLiteral("logo"));
    // Turns the outcome into text. If nothing is thrown the answer is "accepted", so a missing
    // refusal fails the comparison. The name is x.png for every input, which leaves the bytes as
    // the cause of a refusal.
    const auto message = [&](const QByteArray& bytes) -> std::string {
        try {
            compressBrandingImage(bytes, QStringLiteral("x.png"), logo);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "accepted";
    };
    EXPECT_EQ(message({}), "Selected image is empty.");
    EXPECT_EQ(message("not a picture at all"), "Unsupported image format. Please choose a JPG, PNG, or WEBP image.");
    // A BMP is a real picture, yet it is refused because it is not one of the three accepted
    // formats.
    EXPECT_EQ(message(encoded(8, 8, "BMP")), "Unsupported image format. Please choose a JPG, PNG, or WEBP image.");
    // A JPEG whose frame header claims 60000 x 60000 pixels: refused from
    // the header, before any pixel is decoded.
    QByteArray bomb = encoded(8, 8, "JPEG");
    // FF C0 marks the baseline frame header. Two length bytes and one precision byte follow it,
    // which puts the height at offset 5 and the width at offset 7.
    const qsizetype frame = bomb.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(frame, 0);
    // JPEG stores the high byte first: 0xEA60 is 234 * 256 + 96 = 60000.
    const char side[2] = {char(0xEA), char(0x60)};
    bomb.replace(frame + 5, 2, side, 2);
    bomb.replace(frame + 7, 2, side, 2);
    EXPECT_EQ(message(bomb), "The image has too many pixels. Please choose an image under 50 megapixels.");
    // One byte over the limit, and no picture either. Expecting the size message shows that the
    // length is checked before the format.
    EXPECT_EQ(message(QByteArray(kBrandingImageMaxBytes + 1, 'x')), "The image is larger than 15 MB. Please choose a smaller image.");
}

// The kind is lowercased in the path, so billLogo becomes billlogo. In the notice 1536 / 1024 =
// 1.5 is shown as 2 KB and 511 / 1024, just under a half, as 0 KB.
TEST(BrandingImages, StoragePathsAndTheSizeNotice)
{
    EXPECT_EQ(brandingImagePath(QStringLiteral("r-1"), *brandingImageKind(QStringLiteral("billLogo")), 1765000000123, QStringLiteral("png")),
              QStringLiteral("r-1/branding/billlogo/1765000000123.png"));
    EXPECT_EQ(brandingImagePath(QStringLiteral("r-1"), *brandingImageKind(QStringLiteral("banner")), 5, QStringLiteral("jpg")),
              QStringLiteral("r-1/branding/banner/5.jpg"));
    // Halves round away from zero.
    EXPECT_EQ(brandingUploadSizeNotice(1536, 511), QStringLiteral("Image compressed and uploaded to Storage. 2 KB -> 0 KB."));
    EXPECT_FALSE(brandingImageKind(QStringLiteral("poster")).has_value());
}

// The message takes part in the choice. A plain save with no change still leaves the general
// entry, while an upload or removal that changes nothing but its picture leaves none. A changed
// UPI id has its own entry, and other edited fields add the general one.
TEST(BrandingAudit, WhatASaveRecords)
{
    RestaurantBrandingSettings before;
    before.restaurantName = QStringLiteral("Dosa Point");
    before.upiId = QStringLiteral("dosa@upi");
    // Each row edits its own copy, so they all differ from the same untouched starting point.
    const auto with = [&](auto change) {
        RestaurantBrandingSettings after = before;
        change(after);
        return after;
    };
    const struct {
        const char* name;
        RestaurantBrandingSettings after;
        const char* message;
        QStringList actions;
    } cases[] = {
        {"UPI only", with([](auto& b) { b.upiId = QStringLiteral("new@upi"); }), "Branding saved.", {"settings.branding.upi_updated"}},
        {"UPI and GSTIN", with([](auto& b) { b.upiId = QStringLiteral("new@upi"); b.gstin = QStringLiteral("29ABC"); }), "Branding saved.",
         {"settings.branding.upi_updated", "settings.branding.updated"}},
        {"nothing changed", before, "Branding saved.", {"settings.branding.updated"}},
        {"instagram only", with([](auto& b) { b.instagram = QStringLiteral("@dosa"); }), "Branding saved.", {"settings.branding.updated"}},
        {"case and spaces only", with([](auto& b) { b.restaurantName = QStringLiteral("  dosa   point "); }), "Logo uploaded.", {}},
        {"logo upload alone", with([](auto& b) { b.logoImage = QStringLiteral("https://x/l.png"); }), "Logo uploaded.", {}},
        {"logo upload with a GSTIN edit", with([](auto& b) { b.gstin = QStringLiteral("29ABC"); }), "Logo uploaded.", {"settings.branding.updated"}},
        {"banner removed", with([](auto& b) { b.bannerImage.clear(); }), "Banner removed.", {}},
        {"passcode with a UPI edit", with([](auto& b) { b.upiId = QStringLiteral("new@upi"); }), "Admin passcode saved.",
         {"settings.branding.upi_updated"}},
    };
    for (const auto& c : cases) {
        QStringList actions;
        for (const BrandingAuditEntry& entry : brandingSaveAuditEntries(before, c.after, QLatin1String(c.message)))
            actions << entry.action;
        // The lists are compared in order, so the UPI entry has to come before the general one.
        EXPECT_EQ(actions, c.actions) << c.name;
    }
    const QList<BrandingAuditEntry> same = brandingSaveAuditEntries(before, before, QStringLiteral("Branding saved."));
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(same.first().oldData, same.first().newData);
    EXPECT_EQ(same.first().oldData.keys().size(), 9);
    EXPECT_EQ(brandingImageAuditEntry(QStringLiteral("billLogo"), false).summary, QStringLiteral("Bill logo image removed."));
}

TEST(BrandingAudit, OnlyChangedColumnsAreWritten)
{
    RestaurantBrandingSettings before;
    before.logoImage = QStringLiteral("https://x/logo.png");
    RestaurantBrandingSettings after = before;
    after.bannerImage = QStringLiteral("https://x/banner.jpg");
    // The passcode changes too, but the expected list leaves it out: it is not written with the
    // branding columns.
    after.cancelOverridePasscode = QStringLiteral("1234");
    EXPECT_EQ(changedBrandingColumns(before, after), QStringList{QStringLiteral("banner_image")});
    // An inline picture stores as none.
    after = before;
    after.logoImage = QStringLiteral("data:image/png;base64,AAAA");
    EXPECT_EQ(changedBrandingColumns(before, after), QStringList{QStringLiteral("logo_image")});
}

// An empty middle value leaves neither a label nor a separator on the bill line, and blank address
// lines are dropped. Leading spaces do not hide a data: picture, and the scheme is matched in any
// letter case.
TEST(BrandingPreviews, BillLinesAndWebImages)
{
    EXPECT_EQ(brandingBillIdLine(QStringLiteral("29ABC"), QString(), QStringLiteral("dosa@upi")),
              QStringLiteral("GSTIN: 29ABC - UPI: dosa@upi"));
    EXPECT_EQ(brandingAddressLines(QStringLiteral("  12 MG Road \n\n   \nBengaluru")),
              (QStringList{QStringLiteral("12 MG Road"), QStringLiteral("Bengaluru")}));
    EXPECT_FALSE(isSettingsWebImage(QStringLiteral("   data:image/png;base64,AAAA")));
    EXPECT_FALSE(isSettingsWebImage(QStringLiteral("ftp://x/y.png")));
    EXPECT_TRUE(isSettingsWebImage(QStringLiteral("HTTPS://x/y.png")));
    EXPECT_EQ(settingsFontLabelForOption(QStringLiteral("Home Video Regular")), QStringLiteral("Home Video Regular (All Caps)"));
    EXPECT_EQ(settingsFontFamilyForOption(QStringLiteral("Comic")), QStringLiteral("Roboto"));
}

// Minutes need two digits, so "7:5" falls back to 09:00 just as empty text does. Parts out of
// range are capped one by one: 25 becomes 23 and 99 becomes 59. A "pm" is ignored, so "7:05pm"
// stays 07:05 and does not become 19:05.
TEST(SettingsTimes, TypedTimesAreNormalisedBeforeTheyAreStored)
{
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"7:5", "09:00"}, {"25:99", "23:59"}, {"7:05pm", "07:05"}, {" 18:30 ", "18:30"}, {"", "09:00"}};
    for (const auto& c : cases)
        EXPECT_EQ(normalizeSettingsTime(QLatin1String(c.typed)), QLatin1String(c.stored)) << c.typed;
}

} // namespace
} // namespace kobu::test
