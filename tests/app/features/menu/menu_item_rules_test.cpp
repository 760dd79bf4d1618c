// The item forms' rules without a window: the picture compressor, image
// references, recipe texts, variant prices and what an edit records.
#include "app/features/menu/menu_item_edit_changes.h"
#include "app/features/menu/menu_item_rules.h"
#include "app/shared/utils/menu_image_compression.h"
#include "tests/support/test_support.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>

#include <gtest/gtest.h>

#include <stdexcept>

namespace kobu::test {
namespace {

// Checks the menu item helpers directly: pictures are built in memory, encoded by Qt, put through
// the compressor and decoded again, while the item rules are called with hand-made summaries and
// drafts. Small helpers make and read the pictures, and failureOf() turns a thrown refusal into
// text that can be compared. The edit test starts from a stored item and an edit that changes
// nothing, so each case states only its own difference. The tests share no state and can run in
// any order.
QByteArray encoded(const QImage& image, const char* format, QImageIOHandler::Transformations transformation = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // For a JPEG the transformation is written as an orientation mark and the pixels stay as they
    // are, which is how a camera stores a turned photo. The default of none leaves the picture
    // unmarked.
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// The default format has no alpha channel, so a test about transparency must ask for one that has.
// The fill is needed because a QImage made from a size starts with uninitialised pixels.
QImage filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// Read back with Qt's own decoder, as a browser would see the upload.
QImage decoded(const QByteArray& bytes, QByteArray* format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The reader's automatic transform is off by default, so size and pixels come back as stored.
    // A photo whose turn was only marked and not carried out would therefore show up lying on its
    // side.
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    // The format is asked for above before this read, because the reader works it out from bytes
    // at the device's position and reading moves that position on.
    return reader.read();
}

// The PNG chunk checksum, so that an edited header still reads.
quint32 crc32(const QByteArray& bytes)
{
    // The register starts as all ones and is inverted on return, and both belong to the PNG
    // checksum. Leaving out either gives a value that a decoder refuses.
    quint32 crc = 0xffffffffu;
    for (char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0x89 would otherwise widen to
        // 0xffffff89 and disturb the upper 24 bits.
        crc ^= quint8(byte);
        // For each bit, 0u - (crc & 1u) is all ones when the lowest bit is set and 0 when it is
        // not, so the polynomial is mixed in without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Returns the message of the refusal, or an empty string when the compressor accepts the bytes, so
// a refusal that fails to come shows as a plain mismatch of texts.
QString failureOf(const QByteArray& bytes)
{
    try {
        compressMenuImageBytesNow(bytes);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

TEST(MenuImageCompression, ShrinksToFitAndNeverEnlarges)
{
    // The picture must fit 1600 x 900 with its proportions kept. 4000 x 3000 gives factors 0.4 and
    // 0.3, and the smaller one makes 1200 x 900. 10 x 5000 at 0.18 is 1.8 wide, rounded to 2, and
    // 5000 x 10 at 0.32 is 3.2 high, rounded to 3. Sizes that already fit come back unchanged.
    const struct {
        int width, height, expectedWidth, expectedHeight;
    } cases[] = {
        {4000, 3000, 1200, 900}, {3200, 900, 1600, 450}, {10, 5000, 2, 900},
        {800, 600, 800, 600},    {1600, 900, 1600, 900}, {5000, 10, 1600, 3},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(entry.width).arg(entry.height).toStdString());
        const QByteArray source = encoded(filled(entry.width, entry.height, QColor(200, 40, 40)), "jpeg");
        const CompressedMenuImage image = compressMenuImageBytesNow(source);
        QByteArray format;
        const QImage back = decoded(image.bytes, &format);
        EXPECT_EQ(format, "jpeg");
        EXPECT_EQ(back.size(), QSize(entry.expectedWidth, entry.expectedHeight));
        EXPECT_EQ(image.contentType, QStringLiteral("image/jpeg"));
        EXPECT_EQ(image.extension, QStringLiteral("jpg"));
        // The size reported is that of the bytes handed in, not of the compressed result.
        EXPECT_EQ(image.originalBytes, source.size());
    }
}

TEST(MenuImageCompression, TransparentPngBecomesAJpegOnWhite)
{
    // Qt::transparent is black with an alpha of 0, so merely dropping the alpha channel would
    // leave a black picture. Only painting it onto white gives the bright pixel expected below.
    QImage clear = filled(40, 20, Qt::transparent, QImage::Format_ARGB32);
    const CompressedMenuImage image = compressMenuImageBytesNow(encoded(clear, "png"));
    const QImage back = decoded(image.bytes);
    ASSERT_FALSE(back.isNull());
    EXPECT_FALSE(back.hasAlphaChannel());
    // JPEG is lossy, so the pixel is compared with a bound near white and not with 255 itself.
    EXPECT_GT(qGray(back.pixel(20, 10)), 240);
}

TEST(MenuImageCompression, ARotatedPhotoComesOutUpright)
{
    // Stored 400 wide and 200 high, left half red, marked "rotate 90° on
    // show": upright it is 200 wide and 400 high with the red half on top.
    QImage stored = filled(400, 200, Qt::blue);
    QPainter painter(&stored);
    painter.fillRect(0, 0, 200, 200, Qt::red);
    // Ends the painting before the picture is encoded, so that everything drawn is in the image
    // and no painter is still active on it.
    painter.end();
    const QByteArray jpeg = encoded(stored, "jpeg", QImageIOHandler::TransformationRotate90);
    const QImage back = decoded(compressMenuImageBytesNow(jpeg).bytes);
    ASSERT_EQ(back.size(), QSize(200, 400));
    // The turned halves meet at row 200. Rows 50 and 350 lie far from that edge, where JPEG
    // blurring cannot mix red and blue.
    EXPECT_GT(qRed(back.pixel(100, 50)), 180);
    EXPECT_GT(qBlue(back.pixel(100, 350)), 180);
    // Large rotated photos are shrunk on their upright sides.
    const QByteArray big = encoded(filled(3000, 4000, Qt::green), "jpeg", QImageIOHandler::TransformationRotate90);
    // Stored 3000 x 4000, the photo is 4000 x 3000 upright, which shrinks by 0.3 to 1200 x 900.
    // Fitting the stored sides first would give 675 x 900 and, once turned, 900 x 675.
    EXPECT_EQ(decoded(compressMenuImageBytesNow(big).bytes).size(), QSize(1200, 900));
}

TEST(MenuImageCompression, EmptyGarbageAndHugeFilesFailWithTheirMessages)
{
    EXPECT_EQ(failureOf({}), QStringLiteral("Selected image is empty."));
    EXPECT_EQ(failureOf(QByteArray("not a picture at all")),
              QStringLiteral("Unsupported image format. Please choose a JPG, PNG, or WEBP image."));
    // One byte over the limit is enough. The content is no picture either, so getting the size
    // message shows that the size is checked before the format.
    EXPECT_EQ(failureOf(QByteArray(kMaxMenuImageBytes + 1, 'x')),
              QStringLiteral("Selected image is larger than 15 MB. Please choose a smaller image."));
    // A header that claims a picture too big to decode is refused before decoding.
    QByteArray claim = encoded(filled(8, 8, Qt::red), "png");
    // In a PNG the signature takes 8 bytes, then come the header chunk's length and its type, so
    // width and height stand at 16 and 20, four bytes each with the high byte first.
    claim.replace(16, 8, QByteArray::fromHex("0000c3500000c350")); // 50000 x 50000
    // The checksum covers the chunk's 4 type bytes and 13 data bytes, which start at 12, so it is
    // stored right after them at 12 + 17 = 29.
    const quint32 crc = crc32(claim.mid(12, 17));
    // Writes the checksum high byte first: the shifts are 24, 16, 8 and 0. With the old checksum
    // the header could be refused as damaged instead of for its size.
    for (int i = 0; i < 4; ++i)
        claim[29 + i] = char((crc >> (24 - 8 * i)) & 0xff);
    EXPECT_EQ(failureOf(claim), QStringLiteral("Selected image is too large. Please choose a smaller image."));
}

TEST(MenuImageCompression, RunsOffTheCallingThread)
{
    const QByteArray source = encoded(filled(2000, 1000, Qt::red), "png");
    // 2000 x 1000 gives factors 0.8 and 0.9, so the width decides and the result is 1600 x 800.
    const CompressedMenuImage image = await(compressMenuImageBytes(source));
    EXPECT_EQ(decoded(image.bytes).size(), QSize(1600, 800));
    // A refusal must reach the caller that awaits the result as an exception, and must not be lost
    // with the work done elsewhere.
    EXPECT_THROW(await(compressMenuImageBytes({})), std::runtime_error);
}

TEST(MenuItemRules, ImageReferencesAndPaths)
{
    // Blank input means no image at all, which differs from a reference that happens to be empty.
    // Other input comes back with its outer spaces removed.
    EXPECT_EQ(readStorageImageInput(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(readStorageImageInput(QStringLiteral(" http://127.0.0.1/a.jpg ")), QStringLiteral("http://127.0.0.1/a.jpg"));
    // Inline data is refused whatever the case of its prefix and even after leading spaces.
    // ADD_FAILURE is reached only when nothing was thrown.
    for (const char* inline_ : {"data:image/png;base64,AAAA", "  DATA:IMAGE/jpeg;base64,AA"}) {
        try {
            readStorageImageInput(QString::fromLatin1(inline_));
            ADD_FAILURE() << inline_;
        } catch (const std::invalid_argument& refusal) {
            EXPECT_STREQ(refusal.what(), "Embedded image data is disabled. Use Pick & Upload so the image is stored securely as "
                                         "a cacheable file.");
        }
    }
    // An item without an id yet has its pictures filed under "new".
    EXPECT_EQ(menuImageStoragePath(QStringLiteral("r1"), {}, 1700000000123), QStringLiteral("r1/menu/new/1700000000123.jpg"));
    // The id is trimmed and lowercased, and what does not belong in a path becomes a dash. The
    // slash and the accented letter next to each other give one dash, not two.
    EXPECT_EQ(menuImageStoragePath(QStringLiteral("r1"), QStringLiteral(" AB cd/ÉF_9 "), 5), QStringLiteral("r1/menu/ab-cd-f_9/5.jpg"));
    // 2350.5 kilobytes round up to 2351, while 511 bytes are just under a half and round to 0.
    EXPECT_EQ(roundedKilobytes(2350 * 1024 + 512), 2351);
    EXPECT_EQ(roundedKilobytes(511), 0);
}

TEST(MenuItemRules, RecipeLinesReadAsTheirAuditTexts)
{
    const QList<InventoryItemSummary> items{[] {
                                                InventoryItemSummary paneer;
                                                paneer.id = QStringLiteral("p");
                                                paneer.name = QStringLiteral("Paneer");
                                                paneer.base_unit = QStringLiteral("kg");
                                                return paneer;
                                            }(),
                                            [] {
                                                InventoryItemSummary box;
                                                box.id = QStringLiteral("b");
                                                box.name = QStringLiteral("Takeaway box");
                                                return box;
                                            }()};
    // This draft leaves its usage type empty and is still shown as an ingredient below. The box
    // draft names packaging and pickup and has no notes.
    const MenuInventoryRecipeDraft paneer{QStringLiteral("p"), 150, QStringLiteral("g"), {}, {}, QStringLiteral("n")};
    const MenuInventoryRecipeDraft box{QStringLiteral("b"), 1, QStringLiteral("pcs"), QStringLiteral("packaging"),
                                       QStringLiteral("pickup"), {}};
    // A quantity of 0 makes the line invalid: it is left out of the audit text and of what is
    // sent.
    const MenuInventoryRecipeDraft invalid{QStringLiteral("p"), 0, QStringLiteral("g"), {}, {}, {}};
    // The box is handed in first but Paneer is listed first, so the text does not depend on the
    // order in which the drafts were added.
    EXPECT_EQ(velorRecipeDraftAuditText({box, invalid, paneer}, items),
              QStringLiteral("Paneer 150 g (Ingredient), Takeaway box 1 pcs (Packaging / Pickup)"));
    EXPECT_EQ(velorRecipeDraftAuditText({invalid}, items), QStringLiteral("None"));
    const QVariantList rows = velorRecipeDraftAuditRows({box, paneer}, items);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0).toMap().value("ingredient_name").toString(), QStringLiteral("Paneer"));
    EXPECT_EQ(rows.at(0).toMap().value("usage_type").toString(), QStringLiteral("ingredient"));
    EXPECT_EQ(velorLineText(box, items), QStringLiteral("Takeaway box • 1 pcs • Packaging"));
    // A line whose stock item is no longer in the list still reads, under the general name "Stock
    // item".
    EXPECT_EQ(velorLineText({QStringLiteral("gone"), 0.25, QStringLiteral("kg"), QStringLiteral("ingredient"), {}, {}}, items),
              QStringLiteral("Stock item • 0.25 kg • Ingredient"));
    const QVariantList sent = velorRecipeParams({invalid, box});
    // Asserted before first() is used, since first() on an empty list is undefined. Only the box
    // is left, and its blank notes go out as null.
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.first().toMap().value("notes").isNull());
    // Only units the store turns into the base unit.
    const struct {
        const char* base;
        QStringList units;
    } unitCases[] = {
        {"kg", {"kg", "mg", "g", "oz", "lb"}}, {"litre", {"litre", "ml", "l"}}, {"pcs", {"pcs", "dozen"}},
        {"box", {"box"}},                      {"tray", {"tray"}},
    };
    // The base unit itself leads its list. A base with no known conversion, such as box or tray,
    // offers only itself.
    for (const auto& entry : unitCases)
        EXPECT_EQ(velorUnitsFor(QLatin1String(entry.base)), entry.units) << entry.base;
    // The dialog shows the stored quantity exactly, not the short display form.
    for (double quantity : {0.125, 1.5, 2.0, 0.333})
        EXPECT_EQ(exactQuantityText(quantity).toDouble(), quantity);
    EXPECT_EQ(exactQuantityText(0.125), QStringLiteral("0.125"));
}

TEST(MenuItemRules, VariantsGiveTheirItemThePrice)
{
    const auto variant = [](double price, bool available) {
        MenuVariantSummary v;
        v.price = price;
        v.is_available = available;
        return v;
    };
    // Unavailable variants are passed over while an available one exists: 90 is off, so 120 wins.
    // With all of them off, the cheapest of all counts. Negative prices are ignored, a price of 0
    // is a real price, and a negative fallback is raised to 0.
    const struct {
        const char* name;
        QList<MenuVariantSummary> variants;
        double fallback;
        double expected;
    } cases[] = {
        {"cheapest available", {variant(150, true), variant(90, false), variant(120, true)}, 200, 120},
        {"all off: cheapest of all", {variant(150, false), variant(90, false)}, 200, 90},
        {"no variants keeps the fallback", {}, 200, 200},
        {"no variants, negative fallback", {}, -5, 0},
        {"only negative prices keep the fallback", {variant(-1, true)}, 75, 75},
        {"a free variant counts", {variant(0, true), variant(50, true)}, 200, 0},
    };
    for (const auto& entry : cases)
        EXPECT_DOUBLE_EQ(lowestPriceForVariants(entry.variants, entry.fallback), entry.expected) << entry.name;
}

MenuItemSummary paneerTikka()
{
    MenuItemSummary item;
    item.id = QStringLiteral("item-1");
    item.name = QStringLiteral("Paneer Tikka");
    item.category = QStringLiteral("Starters");
    item.base_price = 220;
    item.stock_count = 5;
    item.is_available = true;
    item.image_url = QStringLiteral("http://127.0.0.1/x.jpg");
    item.sac_code = QStringLiteral("996331");
    item.gst_percent = 5;
    return item;
}

// Copies the item's values into an edit, so a comparison finds no difference until a case changes
// something. A field added to the comparison must be copied here too, or the "nothing" case will
// report a change.
MenuItemEditResult unchanged(const MenuItemSummary& item)
{
    MenuItemEditResult result;
    result.name = item.name;
    result.description = item.description;
    result.price = item.base_price;
    result.stockCount = item.stock_count;
    result.category = item.category;
    result.imageUrl = item.image_url;
    result.available = item.is_available;
    result.vavuType = item.vavu_type;
    result.sacCode = item.sac_code;
    result.gstPercent = item.gst_percent;
    return result;
}

TEST(MenuItemRules, AnEditRecordsWhatChanged)
{
    const MenuItemSummary item = paneerTikka();
    // The first action depends on what changed together. Stock alone is a stock entry, but stock
    // at zero also switches the item off and so becomes a general update. A price change of 0.001
    // is too small to count. SAC and GST each get an entry of their own, after the stock entry if
    // there is one.
    const struct {
        const char* name;
        std::function<void(MenuItemEditResult&)> edit;
        QStringList actions;
        QString firstSummary;
    } cases[] = {
        {"nothing", [](MenuItemEditResult&) {}, {}, {}},
        {"only stock", [](MenuItemEditResult& r) { r.stockCount = 12; }, {"menu.item.stock_count_changed"},
         "Paneer Tikka stock changed from 5 to 12."},
        {"name and price", [](MenuItemEditResult& r) { r.name = "Paneer Tikka Roll"; r.price = 240; }, {"menu.price.changed"},
         "Menu item Paneer Tikka edited."},
        {"tiny price change", [](MenuItemEditResult& r) { r.price = 220.001; }, {}, {}},
        {"image removed with another change",
         [](MenuItemEditResult& r) { r.imageRemoved = true; r.imageUrl.clear(); r.price = 200; }, {"menu.image.removed"},
         "Image removed from Paneer Tikka."},
        {"new image", [](MenuItemEditResult& r) { r.imageUrl = "http://127.0.0.1/y.jpg"; }, {"menu.item.updated"},
         "Image changed for Paneer Tikka."},
        {"stock to zero switches it off", [](MenuItemEditResult& r) { r.stockCount = 0; }, {"menu.item.updated"},
         "Menu item Paneer Tikka edited."},
        {"SAC only", [](MenuItemEditResult& r) { r.sacCode = "996332"; }, {"menu.item.sac_changed"},
         "Paneer Tikka SAC value changed from 996331 to 996332."},
        {"SAC and GST", [](MenuItemEditResult& r) { r.sacCode = "996332"; r.gstPercent = 12; },
         {"menu.item.sac_changed", "menu.item.gst_changed"}, "Paneer Tikka SAC value changed from 996331 to 996332."},
        {"stock and GST", [](MenuItemEditResult& r) { r.stockCount = 7; r.gstPercent = 18; },
         {"menu.item.stock_count_changed", "menu.item.gst_changed"}, "Paneer Tikka stock changed from 5 to 7."},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        MenuItemEditResult result = unchanged(item);
        entry.edit(result);
        // A removed picture is passed on as no image. Otherwise the edited reference is read by
        // the same rule that trims it and refuses inline data.
        std::optional<QString> image;
        if (!result.imageRemoved)
            image = readStorageImageInput(result.imageUrl);
        const MenuItemEditChanges changes =
            menuItemEditChanges(item, result, QStringLiteral("In house facilities"), true, image);
        const QList<MenuAuditEntry> entries = menuItemEditAuditEntries(item, result, changes);
        QStringList actions;
        for (const MenuAuditEntry& audit : entries)
            actions << audit.action;
        EXPECT_EQ(actions, entry.actions);
        // The cases that record nothing have no first entry, and first() on an empty list is
        // undefined.
        if (!entries.isEmpty())
            EXPECT_EQ(entries.first().summary, entry.firstSummary);
    }
    // Without the right to change tax codes they are never compared.
    MenuItemEditResult taxed = unchanged(item);
    taxed.gstPercent = 18;
    // The percent differs, 5 against 18, but the fourth argument is false and the flag must stay
    // down.
    EXPECT_FALSE(menuItemEditChanges(item, taxed, {}, false, item.image_url).gst);
    // An in-house item has no stock to change.
    MenuItemSummary facility = item;
    facility.stock_enabled = false;
    MenuItemEditResult counted = unchanged(facility);
    counted.stockCount = 0;
    const MenuItemEditChanges facilityChanges = menuItemEditChanges(facility, counted, {}, true, facility.image_url);
    EXPECT_FALSE(facilityChanges.stock);
    // A count of 0 switches a stocked item off, as in the table above. With stock disabled the
    // same 0 is neither a change nor a reason to make the facility unavailable.
    EXPECT_TRUE(facilityChanges.writtenAvailable);
    // The GST entry reads the percents as the app shows them.
    MenuItemEditResult gst = unchanged(item);
    gst.gstPercent = 12;
    const QList<MenuAuditEntry> gstEntries =
        menuItemEditAuditEntries(item, gst, menuItemEditChanges(item, gst, {}, true, item.image_url));
    ASSERT_EQ(gstEntries.size(), 1);
    EXPECT_EQ(gstEntries.first().summary, QStringLiteral("Paneer Tikka GST changed from 5% to 12%."));
}

} // namespace
} // namespace kobu::test
