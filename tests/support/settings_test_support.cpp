/*
 * Gives settings tests a restaurant, a signed-in member, preferences in memory and a started tab
 * state. SetUp creates the restaurant, signInAs makes a member for it and acts as them, and
 * openState builds the state on that access and waits for its load; its messages collect in snacks
 * and errors.
 */
#include "tests/support/settings_test_support.h"

#include "app/shared/theme/theme_mode.h"
#include "tests/support/test_support.h"

namespace kobu::test {

void SettingsFixture::SetUp()
{
    BackendFixture::SetUp();
    setPreferences(&prefs);
    koBuThemeModeNotifier().setValue(ThemeMode::System);
    restaurantId = createRestaurant(QStringLiteral("Lotus Kitchen"));
}

void SettingsFixture::TearDown()
{
    // The state goes first, and the events it left are processed while the store and the
    // preferences are still there.
    state.reset();
    processEvents();
    setPreferences(nullptr);
    koBuThemeModeNotifier().setValue(ThemeMode::System);
    BackendFixture::TearDown();
}

RestaurantSummary SettingsFixture::restaurantSummary(const QString& restaurant)
{
    const QString wanted = restaurant.isEmpty() ? restaurantId : restaurant;
    return RestaurantSummary::fromRow(await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), wanted).single()));
}

UserAccess SettingsFixture::signInAs(const QString& role, const QString& restaurant)
{
    // An empty id stands for the restaurant made in SetUp.
    const QString wanted = restaurant.isEmpty() ? restaurantId : restaurant;
    userId = createMember(wanted, role);
    actAs(userId);
    UserAccess access;
    access.restaurants << restaurantSummary(wanted);
    access.rolesByRestaurantId.insert(wanted, role);
    return access;
}

SettingsTabState& SettingsFixture::openState(const QString& role)
{
    const UserAccess access = signInAs(role);
    state = std::make_unique<SettingsTabState>(restaurantSummary(), access);
    state->setViewChangedCallback([this] { ++viewChanges; });
    QObject::connect(state.get(), &SettingsTabState::snackRequested,
                     [this](const QString& message, bool isError) { (isError ? errors : snacks) << message; });
    state->start();
    EXPECT_TRUE(waitUntil([this] { return !state->isLoading(); }));
    return *state;
}

void SettingsFixture::reload()
{
    // Needs a state: openState, or a subclass, must have set it before.
    await(state->loadSettings());
}

bool SettingsFixture::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    return test::waitUntil(condition, timeoutMs);
}

} // namespace kobu::test
