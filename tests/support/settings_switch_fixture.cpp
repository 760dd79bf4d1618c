/*
 * Prepares two restaurants with one admin of both and fills the callbacks in switching, through
 * which runTabSwitchCase opens a tab state on the first restaurant, hands it the second and
 * compares what it then shows with a fresh state. SetUp first writes the rows, then signs in, then
 * sets the callbacks, and takes the snapshot of the second restaurant's rows last. All runs of a
 * case share the same snacks and errors lists.
 */
#include "tests/support/settings_switch_fixture.h"

#include "platform/share/document_share.h"
#include "tests/support/slowed_store.h"
#include "tests/support/test_support.h"

namespace kobu::test {

namespace {

// What a tab shows of its restaurant's stored settings.
struct Shown {
    SettingsRestaurantRow restaurant;
    RestaurantBrandingSettings branding;
    RestaurantBrandingSettings brandingFields;
    QString openingTime;
    QString closingTime;
    bool operator==(const Shown&) const = default;
};

// Takes the field contents along with the stored values, so a field that still holds the first
// restaurant's hours makes two tabs differ.
Shown shownBy(const SettingsTabState& tab)
{
    const SettingsRestaurantValues& values = tab.values();
    return {values.restaurant, values.branding, values.brandingFields, values.openingTimeField, values.closingTimeField};
}

} // namespace

void SettingsSwitchFixture::SetUp()
{
    SettingsFixture::SetUp();
    setDocumentShare(&share);
    secondId = createRestaurant(QStringLiteral("Second Kitchen"), QStringLiteral("second-kitchen"));
    for (const auto& [restaurant, name] : {std::pair(restaurantId, QStringLiteral("Lotus Kitchen")), std::pair(secondId, QStringLiteral("Second Kitchen"))})
        seedOne(QStringLiteral("restaurant_branding"), {{QStringLiteral("restaurant_id"), restaurant}, {QStringLiteral("restaurant_name"), name}});
    await(service(QStringLiteral("restaurants"))
              .eq(QStringLiteral("id"), secondId)
              .update({{QStringLiteral("opening_time"), QStringLiteral("07:15")}, {QStringLiteral("closing_time"), QStringLiteral("23:45")}}));
    access = signInAs(QStringLiteral("admin"));
    // Needs the userId that signInAs has just set.
    joinRestaurant(*this, access, userId, secondId, QStringLiteral("admin"));

    switching.fixture = this;
    switching.firstId = restaurantId;
    switching.secondId = secondId;
    switching.share = &share;
    switching.open = [this] {
        state = std::make_unique<SettingsTabState>(restaurantSummary(), access);
        QObject::connect(state.get(), &SettingsTabState::snackRequested,
                         [this](const QString& message, bool isError) { (isError ? errors : snacks) << message; });
        state->start();
        ASSERT_TRUE(waitUntil([this] { return !state->isLoading(); }));
    };
    // The summary is read here, in the capture; read in the body, it would wait on the slowed
    // store in the middle of the switch.
    switching.switchToSecond = [this, second = restaurantSummary(secondId)] {
        state->setInputs(second, access, state->settingsOpenCount());
    };
    switching.messages = [this] { return snacks + errors; };
    switching.settle = [this] { ASSERT_TRUE(waitUntil([this] { return !state->isLoading(); })); };
    switching.showsSecondOnly = [this] {
        // As a fresh tab on the second restaurant shows it.
        EXPECT_EQ(state->restaurant().id, secondId);
        EXPECT_FALSE(state->isBusy());
        SettingsTabState fresh(restaurantSummary(secondId), access);
        fresh.start();
        ASSERT_TRUE(waitUntil([&fresh] { return !fresh.isLoading(); }));
        EXPECT_TRUE(shownBy(*state) == shownBy(fresh)) << "the tab shows another restaurant's settings";
    };
    // Has to follow every write above: a row added to the second restaurant later would look like
    // one the action wrote, until noteSecondRows runs again.
    noteSecondRows();
}

void SettingsSwitchFixture::noteSecondRows()
{
    switching.secondRows = restaurantRows(store(), secondId);
}

void SettingsSwitchFixture::TearDown()
{
    setDocumentShare(nullptr);
    SettingsFixture::TearDown();
}

} // namespace kobu::test
