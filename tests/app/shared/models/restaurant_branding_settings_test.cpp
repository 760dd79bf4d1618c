/*
 * Pins how a restaurant's branding row is read, changed with copyWith and turned into a row for
 * saving. Text is trimmed, unknown fonts fall back to a default and images embedded as data are
 * dropped. The passcode goes one way only: reading ignores it, and a row to save has it only after
 * a change supplied digits. The tests run on a clock fixture, which the literal update time
 * depends on.
 */
#include "app/shared/models/restaurant_branding_settings.h"

#include "tests/support/test_support.h"

namespace kobu {
namespace {

using BrandingTest = test::ClockFixture;

const QVariant kNull = QVariant::fromValue(nullptr);

TEST_F(BrandingTest, MissingAndNullRowsReadAsTheDefault)
{
    // No row at all, a row of nulls and an empty row must all give the same settings.
    const RestaurantBrandingSettings defaults = RestaurantBrandingSettings::fromRow(std::nullopt);
    EXPECT_EQ(defaults, RestaurantBrandingSettings());
    EXPECT_EQ(defaults.restaurantNameFont, "Roboto");
    EXPECT_EQ(defaults.cancelOverridePasscode, "");

    Row nulls;
    for (const char* column : {"restaurant_name", "restaurant_name_font", "hero_tagline", "banner_image", "logo_image",
             "upi_id", "bill_logo_image", "gstin", "x_link", "cancel_override_passcode"})
        nulls.insert(QLatin1String(column), kNull);
    EXPECT_EQ(RestaurantBrandingSettings::fromRow(nulls), defaults);
    EXPECT_EQ(RestaurantBrandingSettings::fromRow(Row()), defaults);
}

TEST_F(BrandingTest, ReadsFontsImagesAndTexts)
{
    // Fonts are matched without regard to case or outer spaces and come back in the list's own
    // spelling. Unknown names, blanks and numbers give Roboto.
    const struct {
        QVariant stored;
        QString font;
    } fonts[] = {
        {"Poppins ", "Poppins"}, {"roboto", "Roboto"}, {"Comic Sans", "Roboto"}, {"Press Start 2P", "Press Start 2P"},
        {"Home Video Regular", "Home Video Regular"}, {"  ", "Roboto"}, {12, "Roboto"},
    };
    for (const auto& c : fonts)
        EXPECT_EQ(RestaurantBrandingSettings::fromRow(Row{{"restaurant_name_font", c.stored}}).restaurantNameFont, c.font)
            << c.stored.toString().toStdString();
    // The size and both ends pin the list without copying it, so adding a font means updating
    // these checks.
    EXPECT_EQ(kobuBrandingFontNames().size(), 60);
    EXPECT_EQ(kobuBrandingFontNames().first(), "Home Video Regular");
    EXPECT_EQ(kobuBrandingFontNames().last(), "Kanit");

    const RestaurantBrandingSettings read = RestaurantBrandingSettings::fromRow(Row{
        {"restaurant_name", "  Spice Route "},
        {"logo_image", " data:image/png;base64,iVBOR"},
        {"banner_image", " https://cdn.example/banner.jpg "},
        {"gstin", " 29ABCDE1234F1Z5 "},
        {"phone_number", 9876543210LL},
        {"upi_id", "spice@upi"},
    });
    EXPECT_EQ(read.restaurantName, "Spice Route");
    // Embedded image data is dropped even behind a leading space, while a web address is trimmed
    // and kept.
    EXPECT_EQ(read.logoImage, "");
    EXPECT_EQ(read.bannerImage, "https://cdn.example/banner.jpg");
    EXPECT_EQ(read.gstin, "29ABCDE1234F1Z5");
    // A phone number stored as a number must come back as plain digits; this one is too big for 32
    // bits.
    EXPECT_EQ(read.phoneNumber, "9876543210");
    EXPECT_EQ(read.upiId, "spice@upi");
}

TEST_F(BrandingTest, RowToUpsertCarriesEveryColumnAndTheTime)
{
    const RestaurantBrandingSettings branding = RestaurantBrandingSettings().copyWith({
        .restaurantName = QStringLiteral("Spice Route"),
        .logoImage = QStringLiteral("DATA:IMAGE/png;base64,AAAA"),
        .billLogoImage = QStringLiteral(" https://cdn.example/bill.png "),
        .xLink = QStringLiteral("https://x.com/spice"),
    });
    const Row row = branding.toRow(QStringLiteral("r1"));
    EXPECT_EQ(row.value("restaurant_id"), "r1");
    EXPECT_EQ(row.value("restaurant_name"), "Spice Route");
    EXPECT_EQ(row.value("restaurant_name_font"), "Roboto");
    // The data prefix is recognised in capitals too.
    EXPECT_EQ(row.value("logo_image"), "");
    EXPECT_EQ(row.value("bill_logo_image"), "https://cdn.example/bill.png");
    EXPECT_EQ(row.value("x_link"), "https://x.com/spice");
    EXPECT_EQ(row.value("updated_at"), "2026-01-15T06:30:00.000Z");
    // Presence is tested because value() on an absent key would give an empty variant, which looks
    // much like a blank column.
    for (const char* column : {"hero_tagline", "hero_description", "banner_image", "upi_id", "business_address", "gstin",
             "fssai", "instagram", "email", "phone_number", "whatsapp", "google_maps", "apple_maps"})
        EXPECT_TRUE(row.contains(QLatin1String(column))) << column;
}

// The backend keeps only a hash of the passcode: a save must never put a
// passcode in the row unless the user typed a new one, or it would reset
// the restaurant's passcode (to the default, or to a stale value).
TEST_F(BrandingTest, PasscodeIsSentOnlyWhenANewOneWasSet)
{
    const RestaurantBrandingSettings stored = RestaurantBrandingSettings::fromRow(
        Row{{"restaurant_name", "Spice Route"}, {"cancel_override_passcode", "4821"}});
    // Even a row that does contain a passcode does not bring it into the settings, so saving them
    // cannot send it back.
    EXPECT_EQ(stored.cancelOverridePasscode, "");
    EXPECT_FALSE(stored.toRow(QStringLiteral("r1")).contains("cancel_override_passcode"));

    // Non-digits are removed and at most four digits kept, so "123456" is sent as 1234. Two digits
    // are sent as they are, and input without digits sends nothing.
    const struct {
        QString typed;
        std::optional<QString> sent;
    } cases[] = {
        {"123456", QStringLiteral("1234")},
        {"12", QStringLiteral("12")},
        {" 9-8a76 ", QStringLiteral("9876")},
        {"abcd", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const Row row = stored.copyWith({.cancelOverridePasscode = c.typed}).toRow(QStringLiteral("r1"));
        if (c.sent)
            EXPECT_EQ(row.value("cancel_override_passcode"), *c.sent) << c.typed.toStdString();
        else
            EXPECT_FALSE(row.contains("cancel_override_passcode")) << c.typed.toStdString();
    }
    EXPECT_EQ(kobuDefaultAdminPasscode(), "7316");
}

} // namespace
} // namespace kobu
