/*
 * Checks the appearance choice and the opening hours from the buttons a user presses to the
 * restaurant row and audit log that result. The verdict on whether a time falls within the hours
 * is tested as a plain function. The other tests show the settings tab in some role, click its
 * cards, wait for the work to settle and then query the store directly, so the page's own copy of
 * a value is never taken as proof that it was stored. Where a result depends on the time of day or
 * on the time since a save, a manual clock decides it.
 */
#include "app/features/settings/appearance_work.h"
#include "app/features/settings/opening_hours_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/schedule_appearance_widgets.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/theme/theme_mode.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

namespace kobu::test {
namespace {

// In minutes of the day, 09:00 to 21:00 covers 540 up to but not including 1260. When closing is
// earlier than opening the span wraps over midnight: for 1080 to 120, 23:30 (1410) and 01:59 (119)
// are online, while 02:00 (120) and 17:59 (1079) are not. Equal times mean open all day.
TEST(OpeningHoursVerdict, OpeningMinuteIsOnlineClosingMinuteOffline)
{
    const struct {
        const char* opening;
        const char* closing;
        QTime now;
        bool online;
    } cases[] = {
        {"09:00", "21:00", QTime(8, 59), false},
        {"09:00", "21:00", QTime(9, 0), true},
        {"09:00", "21:00", QTime(20, 59), true},
        {"09:00", "21:00", QTime(21, 0), false},
        {"18:00", "02:00", QTime(23, 30), true},
        {"18:00", "02:00", QTime(1, 59), true},
        {"18:00", "02:00", QTime(2, 0), false},
        {"18:00", "02:00", QTime(17, 59), false},
        {"10:00", "10:00", QTime(3, 0), true},
        {"10:00", "10:00", QTime(10, 0), true},
        // 25:70 reads as 23:59; text without digits and a colon as 09:00.
        {"25:70", "09:00", QTime(23, 58), false},
        {"25:70", "09:00", QTime(23, 59), true},
        {"late", "12:00", QTime(8, 59), false},
        {"late", "12:00", QTime(9, 0), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settingsShouldBeOnlineAt(QLatin1String(c.opening), QLatin1String(c.closing), c.now), c.online)
            << c.opening << "-" << c.closing << " at " << c.now.toString().toStdString();
    }
    // Hour and minute are capped separately, which gives 1439, the last minute of a day.
    EXPECT_EQ(settingsTimeToMinutes(QStringLiteral("25:70")), 23 * 60 + 59);
}

// Adds shortcuts to the settings tab of the shared fixture. The accessors for the page show what
// the user sees, and the queries show what the store holds.
class AppearanceAndHoursTest : public SettingsPageFixture {
protected:
    // Follows the tab and its state without a check, so it may be used only once showTab() has
    // run. The same holds for appearance().
    SettingsTabState& shownState() const { return *tab->state(); }
    SettingsAppearanceWork& appearance() const { return *shownState().tool<SettingsAppearanceWork>(); }
    // Asks the store anew on each call, so a value read before a step does not change with it and
    // can be compared afterwards.
    Row storedRestaurant()
    {
        return await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurantId).single());
    }
    // Writes the column directly and not through the card, which lets a test store a value the
    // card did not choose.
    void storeAppearance(const QString& value)
    {
        await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurantId).update({{"app_appearance", value}}));
    }
    // Filters by action alone, not by restaurant, so a count covers every matching entry in the
    // log.
    Rows audit(const QString& action)
    {
        return await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), action).execute());
    }
    // Gives null when the card is not on the page, so callers assert on it before use.
    QPushButton* segment(const QString& value) const
    {
        auto* card = tab->findChild<SettingsAppearanceCard*>();
        return card ? card->segment(value) : nullptr;
    }
    // Returns once the save and the page are both idle, so callers can read the store at once. A
    // failed ASSERT here leaves this helper only, and the calling test goes on.
    void chooseAppearance(const QString& value)
    {
        QPushButton* pressed = segment(value);
        ASSERT_NE(pressed, nullptr);
        click(pressed);
        ASSERT_TRUE(waitUntil([&] { return !appearance().isSaving() && !shownState().isBusy(); }));
    }
};

TEST_F(AppearanceAndHoursTest, ChoosingDarkAppliesAtOnceStoresAndAuditsIt)
{
    showTab(QStringLiteral("waiter"));
    QPushButton* dark = segment(QStringLiteral("dark"));
    ASSERT_NE(dark, nullptr);
    // Nothing may wait between this click and the theme check, or the test would no longer show
    // that the theme changes ahead of the store.
    click(dark);
    // The theme changes before the store answers.
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::Dark);
    EXPECT_EQ(dark->property("kobuChoice").toString(), QStringLiteral("selected"));
    ASSERT_TRUE(waitUntil([&] { return !appearance().isSaving(); }));
    EXPECT_EQ(storedRestaurant().value("app_appearance"), QStringLiteral("dark"));
    // The audit entry gets a wait of its own because it can arrive after the saving flag has
    // dropped.
    ASSERT_TRUE(waitUntil([&] { return audit(QStringLiteral("settings.app_appearance.updated")).size() == 1; }));
    const Row entry = audit(QStringLiteral("settings.app_appearance.updated")).first();
    EXPECT_EQ(entry.value("summary"), QStringLiteral("App appearance changed from system to dark."));
    EXPECT_EQ(entry.value("entity_label"), QStringLiteral("App Appearance"));
    EXPECT_EQ(entry.value("old_data").toMap().value("app_appearance"), QStringLiteral("system"));

    // The shown choice again writes nothing.
    const QVariant updatedAt = storedRestaurant().value("updated_at");
    chooseAppearance(QStringLiteral("dark"));
    // Gives a stray write the chance to run before the timestamp and the entry count are compared.
    processEvents();
    EXPECT_EQ(storedRestaurant().value("updated_at"), updatedAt);
    EXPECT_EQ(audit(QStringLiteral("settings.app_appearance.updated")).size(), 1);
    chooseAppearance(QStringLiteral("system"));
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::System);
}

// After a save there is a short hold in which a refresh does not replace the choice. The rows
// place 3 seconds inside it and 10 seconds outside. Within the hold even a third value, "light",
// does not displace "dark"; after it the stored value wins, both on the card and in the theme.
TEST_F(AppearanceAndHoursTest, ARefreshDuringTheHoldKeepsTheNewChoiceAndAfterItAppliesTheStoredOne)
{
    const struct {
        const char* name;
        int secondsAfterSave;
        const char* stored;
        const char* shown;
        ThemeMode theme;
    } cases[] = {
        {"old value within the hold", 3, "system", "dark", ThemeMode::Dark},
        {"old value after the hold", 10, "system", "system", ThemeMode::System},
        {"the saved value within the hold", 3, "dark", "dark", ThemeMode::Dark},
        {"another value within the hold", 3, "light", "dark", ThemeMode::Dark},
    };
    ManualClock& clock = useManualClock();
    showTab(QStringLiteral("admin"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        storeAppearance(QStringLiteral("system"));
        // Loads "system" into the page first, so that choosing "dark" is a real change and starts
        // a new hold in each case.
        await(shownState().loadSettings());
        ASSERT_EQ(appearance().appearance(), QStringLiteral("system"));
        chooseAppearance(QStringLiteral("dark"));
        storeAppearance(QLatin1String(c.stored));
        // The clock is moved in milliseconds, so 3 seconds are passed as 3000.
        clock.advance(c.secondsAfterSave * 1000);
        await(appearance().refreshAppearanceFromShell());
        EXPECT_EQ(appearance().appearance(), QLatin1String(c.shown));
        EXPECT_EQ(koBuThemeModeNotifier().value(), c.theme);
        // Moves well past the 10 seconds that already count as after the hold, so this case's save
        // has no say in the next one.
        clock.advance(60 * 1000);
    }
}

TEST_F(AppearanceAndHoursTest, AFailedSavePutsThePreviousChoiceBackOnTheCardAndTheApplication)
{
    showTab(QStringLiteral("admin"));
    // The restaurant is gone: the write reaches no row.
    await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurantId).remove());
    // The helper waits until the save has ended, so the checks below see the state after the
    // choice was put back.
    chooseAppearance(QStringLiteral("light"));
    EXPECT_EQ(appearance().appearance(), QStringLiteral("system"));
    EXPECT_EQ(koBuThemeModeNotifier().value(), ThemeMode::System);
    EXPECT_EQ(segment(QStringLiteral("system"))->property("kobuChoice").toString(), QStringLiteral("selected"));
    // Only the start of the notice is compared, since the rest depends on the error.
    EXPECT_TRUE(waitUntil([] { return shownNotice().startsWith(QStringLiteral("Could not save appearance: ")); }))
        << shownNotice().toStdString();
    EXPECT_TRUE(shownNoticeIsError());
}

TEST_F(AppearanceAndHoursTest, HoursArePickedSavedAndJudgedAcrossMidnight)
{
    showTab(QStringLiteral("manager"));
    // The time is 23:30 in the machine's own zone, converted to UTC for the clock. It lies within
    // 18:00 to 02:00 in any zone, which the sentence about being online relies on.
    useManualClock().setNowUtc(QDateTime(QDate(2026, 2, 3), QTime(23, 30)).toUTC());
    click(card(tab.get(), QStringLiteral("Opening and Closing Hours")));
    auto* panel = tab->findChild<SettingsOpeningHoursPanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->sentence()->text(),
              QStringLiteral("Current schedule: 9:00 AM to 9:00 PM. Auto schedule is currently disabled."));
    // What a field says is saved is only ever what the row holds.
    const auto texts = [](QWidget* field) {
        QStringList shown;
        for (QLabel* label : field->findChildren<QLabel*>())
            shown << label->text();
        return shown;
    };
    EXPECT_TRUE(texts(panel->openingField()).contains(QStringLiteral("Not saved yet"))) << texts(panel->openingField()).join('|').toStdString();

    // Opens a field's time dialog, sets the time and confirms it. The titles must match, because
    // the dialog is found by its title.
    const auto pick = [&](QAbstractButton* field, const QString& title, QTime time) {
        click(field);
        QDialog* dialog = awaitDialog(title);
        ASSERT_NE(dialog, nullptr);
        // Dialog and time are captured by value, so the call does not depend on this scope if it
        // runs later.
        fromInsideTheLoop([dialog, time] {
            dialog->findChild<QTimeEdit*>()->setTime(time);
            button(dialog, QStringLiteral("OK"))->click();
        });
        ASSERT_TRUE(waitUntil([&] { return shownDialog(title) == nullptr; }));
        // The field takes the pick once the dialog's answer comes round the event loop.
        const QString shownTime = time.toString(QStringLiteral("h:mm AP"));
        EXPECT_TRUE(waitUntil([&] { return texts(field).contains(shownTime); })) << texts(field).join('|').toStdString();
    };
    pick(panel->openingField(), QStringLiteral("Opening Time"), QTime(18, 0));
    pick(panel->closingField(), QStringLiteral("Closing Time"), QTime(2, 0));
    // The switch alters the panel's sentence at once, but the row keeps its old value until the
    // save button is pressed.
    click(panel->scheduleSwitch());
    EXPECT_EQ(panel->sentence()->text(), QStringLiteral("Current schedule: 6:00 PM to 2:00 AM. Based on the current time, "
                                                        "this restaurant should be online."));
    // Nothing is stored before the save, and nothing says so.
    EXPECT_EQ(storedRestaurant().value("auto_access_enabled"), QVariant(false));
    EXPECT_TRUE(texts(panel->openingField()).contains(QStringLiteral("6:00 PM")));
    EXPECT_TRUE(texts(panel->openingField()).contains(QStringLiteral("Not saved yet"))) << texts(panel->openingField()).join('|').toStdString();
    EXPECT_TRUE(texts(panel->closingField()).contains(QStringLiteral("Not saved yet")));

    click(panel->saveButton());
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Opening hours saved."); })) << shownNotice().toStdString();
    const Row stored = storedRestaurant();
    // The row holds 24-hour text with two-digit hours, while the field shows the same time as 6:00
    // PM.
    EXPECT_EQ(stored.value("opening_time"), QStringLiteral("18:00"));
    EXPECT_EQ(stored.value("closing_time"), QStringLiteral("02:00"));
    EXPECT_EQ(stored.value("auto_access_enabled"), QVariant(true));
    ASSERT_TRUE(waitUntil([&] { return audit(QStringLiteral("settings.opening_hours.updated")).size() == 1; }));
    EXPECT_EQ(audit(QStringLiteral("settings.opening_hours.updated")).first().value("summary"),
              QStringLiteral("Opening hours changed to 18:00 - 02:00."));
    EXPECT_TRUE(texts(panel->openingField()).contains(QStringLiteral("Saved as 18:00")));
    EXPECT_TRUE(texts(panel->closingField()).contains(QStringLiteral("Saved as 02:00")));
    // A new pick shows beside the time still stored.
    pick(panel->openingField(), QStringLiteral("Opening Time"), QTime(16, 0));
    EXPECT_TRUE(texts(panel->openingField()).contains(QStringLiteral("4:00 PM")));
    EXPECT_TRUE(texts(panel->openingField()).contains(QStringLiteral("Saved as 18:00")));
}

TEST_F(AppearanceAndHoursTest, AWaiterMayChangeTheAppearanceButNotTheHours)
{
    showTab(QStringLiteral("waiter"));
    chooseAppearance(QStringLiteral("light"));
    EXPECT_EQ(storedRestaurant().value("app_appearance"), QStringLiteral("light"));
    // Drives the work object directly and not the panel, so the refusal is tested whatever a
    // waiter gets to see on the page.
    auto* hours = shownState().tool<SettingsOpeningHoursWork>();
    // The stored value is false, so a save that got through would show up as true in the last
    // check.
    hours->setAutoAccessEnabled(true);
    await(hours->saveOpeningHours());
    EXPECT_TRUE(waitUntil([] { return shownNotice().startsWith(QStringLiteral("Could not save opening hours: ")); }))
        << shownNotice().toStdString();
    EXPECT_EQ(storedRestaurant().value("auto_access_enabled"), QVariant(false));
}

} // namespace
} // namespace kobu::test
