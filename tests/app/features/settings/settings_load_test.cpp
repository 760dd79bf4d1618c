/*
 * Checks how stored restaurant and branding rows become the values that the settings tab shows.
 * The plain tests turn single rows into values, and the fixture tests write rows to the store,
 * open or reload the tab state and compare the two. A write to the store reaches the state only
 * through a load, which the tests use to tell old values from new ones.
 */
#include "app/shared/app/settings_restaurant_values.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/theme/theme_mode.h"
#include "backend/client/backend.h"
#include "tests/support/settings_test_support.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Adds direct access to the stored rows, past the tab state, so that a test can change or inspect
// what a load reads.
class SettingsLoadTest : public SettingsFixture {
protected:
    // Changes only the given columns of the fixture's restaurant. A state that is already open
    // keeps its old values until reload().
    void setRestaurant(const Row& patch)
    {
        await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurantId).update(patch));
    }
    Row storedBranding()
    {
        return await(service(QStringLiteral("restaurant_branding")).eq(QStringLiteral("restaurant_id"), restaurantId).single());
    }
};

// A null or missing time falls back to the default of its own field, so a null closing gives
// 21:00. Text that cannot be read gives 09:00 in either field, which is why "late" as closing is
// 09:00. Flags count only as real booleans: the text "false" does not make a restaurant inactive.
// Appearance is trimmed and lowercased, and an unknown one is ignored.
TEST(SettingsRestaurantRow, StoredValuesReadAsTheSettingsShowThem)
{
    // A column that is present but null, as a database returns it, differs from a column missing
    // from the row.
    const QVariant null = QVariant::fromValue(nullptr);
    const struct {
        const char* name;
        std::optional<Row> row;
        SettingsRestaurantRow expected;
    } cases[] = {
        {"no row", std::nullopt, {}},
        {"null flags", Row {{"is_active", null}, {"auto_access_enabled", null}}, {}},
        {"inactive", Row {{"is_active", false}}, {false, false, "09:00", "21:00", "system"}},
        {"schedule on", Row {{"auto_access_enabled", true}}, {true, true, "09:00", "21:00", "system"}},
        {"schedule as text", Row {{"auto_access_enabled", "true"}, {"is_active", "false"}}, {}},
        {"null closing", Row {{"opening_time", "10:30"}, {"closing_time", null}}, {true, false, "10:30", "21:00", "system", true, false}},
        {"unreadable closing", Row {{"closing_time", "late"}}, {true, false, "09:00", "09:00", "system"}},
        {"one-digit minutes", Row {{"opening_time", "7:5"}}, {true, false, "09:00", "21:00", "system"}},
        {"trailing text", Row {{"opening_time", "7:05x"}, {"closing_time", " 22:45 "}}, {true, false, "07:05", "22:45", "system", true, true}},
        {"appearance", Row {{"app_appearance", " DARK "}}, {true, false, "09:00", "21:00", "dark"}},
        {"unknown appearance", Row {{"app_appearance", "sepia"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SettingsRestaurantRow::fromRow(c.row), c.expected);
    }
}

// The font must match an offered one in case and spacing, or Roboto takes its place: "Lobster "
// with a trailing space is not kept.
TEST(SettingsBrandingForm, OnlyAnOfferedFontIsKeptExactly)
{
    for (const auto& [stored, shown] : {std::pair {"Lobster", "Lobster"}, std::pair {"lobster", "Roboto"},
                                        std::pair {"Lobster ", "Roboto"}, std::pair {"Comic Sans", "Roboto"}}) {
        RestaurantBrandingSettings branding;
        branding.restaurantNameFont = QLatin1String(stored);
        // A second field shows that replacing the font leaves the others as they were.
        branding.gstin = QStringLiteral("29ABCDE1234F1Z5");
        const RestaurantBrandingSettings fields = settingsBrandingFields(branding);
        EXPECT_EQ(fields.restaurantNameFont, QLatin1String(shown)) << stored;
        EXPECT_EQ(fields.gstin, QStringLiteral("29ABCDE1234F1Z5"));
    }
}

TEST_F(SettingsLoadTest, InlineImagesReadAsNoneAndTheStoredRowKeepsThem)
{
    // Leading spaces and capitals check that an inline image is recognised in spite of both.
    const QString inlineLogo = QStringLiteral("  DATA:IMAGE/png;base64,iVBORw0KGgo=");
    const QString banner = QStringLiteral("https://images.example/banner.jpg");
    seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId},
                                                    {"restaurant_name", "Lotus by the Lake"},
                                                    {"logo_image", inlineLogo},
                                                    {"bill_logo_image", "data:image/jpeg;base64,/9j/"},
                                                    {"banner_image", banner},
                                                    {"upi_id", "lotus@bank"}});
    setRestaurant({{"opening_time", "08:15"}, {"auto_access_enabled", true}});
    SettingsTabState& loaded = openState(QStringLiteral("manager"));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(loaded.values().branding.logoImage.isEmpty());
    EXPECT_TRUE(loaded.values().branding.billLogoImage.isEmpty());
    EXPECT_EQ(loaded.values().branding.bannerImage, banner);
    EXPECT_EQ(loaded.values().brandingFields.upiId, QStringLiteral("lotus@bank"));
    EXPECT_EQ(loaded.values().restaurant.openingTime, QStringLiteral("08:15"));
    // The loaded time is held twice, as the restaurant's value and as the text of the editable
    // field, and a load must fill both.
    EXPECT_EQ(loaded.values().openingTimeField, QStringLiteral("08:15"));
    EXPECT_TRUE(loaded.values().restaurant.autoAccessEnabled);
    EXPECT_EQ(loaded.displayRestaurantName(), QStringLiteral("Lotus by the Lake"));
    // Hiding the inline image is a matter of reading only; the load must not write the emptied
    // value back.
    EXPECT_EQ(storedBranding().value(QStringLiteral("logo_image")).toString(), inlineLogo);
}

TEST_F(SettingsLoadTest, AFailedReadIsReportedAndChangesNothingOfTheRestaurant)
{
    SettingsTabState& loaded = openState(QStringLiteral("admin"));
    ASSERT_TRUE(loaded.values().restaurant.restaurantActive);
    // Both new values differ from the loaded ones, so a partly applied load would show.
    setRestaurant({{"is_active", false}, {"closing_time", "23:30"}});

    // Refuses one table only. The restaurant's own row may still be readable, yet its values must
    // not be applied when the branding read fails.
    UnavailableTableBackend failing(store(), QStringLiteral("restaurant_branding"));
    setBackend(&failing);
    reload();
    // Restored before the checks, because a failed ASSERT returns at once and would leave the
    // backend pointing at a local object that is gone.
    setBackend(&store());

    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.first(), QStringLiteral("Could not load settings: relation \"restaurant_branding\" is unavailable"));
    EXPECT_TRUE(loaded.values().restaurant.restaurantActive);
    EXPECT_EQ(loaded.values().restaurant.closingTime, QStringLiteral("21:00"));
    // A failed load must also end the loading state, or the tab would stay busy.
    EXPECT_FALSE(loaded.isLoading());

    // With the store back, the same reload brings in both changes, so the failure left nothing
    // blocked.
    reload();
    EXPECT_FALSE(loaded.values().restaurant.restaurantActive);
    EXPECT_EQ(loaded.values().restaurant.closingTime, QStringLiteral("23:30"));
}

// The state and the app-wide theme notifier are checked together, since a load sets both.
TEST_F(SettingsLoadTest, TheLoadAppliesTheAppearanceUnlessALocalChoiceIsHeld)
{
    setRestaurant({{"app_appearance", "dark"}});
    SettingsTabState& loaded = openState(QStringLiteral("admin"));
    EXPECT_EQ(loaded.values().restaurant.appAppearance, QStringLiteral("dark"));
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::Dark);

    // A choice of light still being saved here outlasts an older read.
    loaded.values().restaurant.appAppearance = QStringLiteral("light");
    // This flag is what makes the load keep the local appearance; the stored row still says dark.
    loaded.values().savingAppearance = true;
    koBuThemeModeNotifier().setValue(ThemeMode::Light);
    // An unrelated change proves that the reload did take place and that only the appearance was
    // held back.
    setRestaurant({{"opening_time", "11:00"}});
    reload();
    EXPECT_EQ(loaded.values().restaurant.appAppearance, QStringLiteral("light"));
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::Light);
    EXPECT_EQ(loaded.values().restaurant.openingTime, QStringLiteral("11:00"));

    // Once no save is pending, the stored value wins again and the theme follows it back to dark.
    loaded.values().savingAppearance = false;
    reload();
    EXPECT_EQ(loaded.values().restaurant.appAppearance, QStringLiteral("dark"));
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::Dark);
}

} // namespace
} // namespace kobu::test
