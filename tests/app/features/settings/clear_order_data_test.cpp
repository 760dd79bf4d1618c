/*
 * Checks the clearing of a restaurant's orders over a span of local days, from the dialog's date
 * buttons and passcode to what the store holds afterwards. Tests place orders, open the dialog
 * from the settings tab, pick days in its calendars and press delete, then compare the notice with
 * the remaining orders, stock and order numbers. The clock is set before a tab is shown, so the
 * calendars' last day and the seeded dates agree. Actions inside open dialogs run from within the
 * event loop and their results arrive later, so each is waited for before it is checked.
 */
#include "app/features/settings/clear_order_data_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/settings/ui/clear_order_data_dialog.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/member_access.h"
#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace kobu::test {
namespace {

// Writes an instant as UTC text with milliseconds, which the orders placed one millisecond outside
// a day need. In a zone 5:30 ahead of UTC, local midnight on 10 March 2026 becomes
// 2026-03-09T18:30:00.000Z.
QString utcText(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

class ClearOrderDataTest : public SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        // Local noon on 20 March is the "today" that pickDay() expects as the last day a calendar
        // offers.
        useManualClock().setNowUtc(QDateTime(QDate(2026, 3, 20), QTime(12, 0)).toUTC());
    }
    // Places an order with exactly one item, so the deleted orders and items named in a notice are
    // equal in number. Returns the order's id.
    QString orderAt(const QDateTime& created)
    {
        const QString id = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"created_at", utcText(created)}})
                               .value("id")
                               .toString();
        seedOne(QStringLiteral("order_items"), {{"order_id", id}, {"restaurant_id", restaurantId}, {"item_name", "Tea"}});
        return id;
    }
    QStringList orderIds()
    {
        QStringList ids;
        for (const Row& row : await(service(QStringLiteral("orders")).eq(QStringLiteral("restaurant_id"), restaurantId).execute()))
            ids << row.value("id").toString();
        // Sorted because the query asks for no order; lists compared with this one have to be
        // sorted too.
        ids.sort();
        return ids;
    }
    // Returns null if the button is missing or the dialog is of another type, so callers assert on
    // the result. EXPECT is used because ASSERT cannot leave a function that returns a value.
    ClearOrderDataDialog* openDialog()
    {
        auto* open = tab->findChild<QPushButton*>(QStringLiteral("clearOrderDataButton"));
        EXPECT_NE(open, nullptr);
        if (!open)
            return nullptr;
        click(open);
        return qobject_cast<ClearOrderDataDialog*>(awaitDialog(QStringLiteral("Clear Order Data")));
    }
    // Picks the day in the date button's calendar as the user does.
    void pickDay(ClearOrderDataDialog* dialog, const QString& field, const QDate& day)
    {
        // Any text other than "Starting Date" selects the end button; the name check below then
        // catches a mistyped field.
        QPushButton* dateButton = field == QLatin1String("Starting Date") ? dialog->startField() : dialog->endField();
        ASSERT_EQ(dateButton->accessibleName(), field);
        click(dateButton);
        QDialog* picker = awaitDialog(field);
        ASSERT_NE(picker, nullptr);
        fromInsideTheLoop([picker, day] {
            auto* calendar = picker->findChild<QCalendarWidget*>();
            // The limits are checked on every pick. Days passed in must lie between them, or the
            // calendar would not select the day asked for.
            EXPECT_EQ(calendar->maximumDate(), QDate(2026, 3, 20));
            EXPECT_EQ(calendar->minimumDate(), QDate(2020, 1, 1));
            calendar->setSelectedDate(day);
            button(picker, QStringLiteral("OK"))->click();
        });
        ASSERT_TRUE(waitUntil([&] { return shownDialog(field) == nullptr; }));
    }
    // Clears the field and then types key by key, so the field handles the input as it would a
    // user's. It does not wait for the outcome; callers wait for the notice or error they expect.
    void pressDelete(ClearOrderDataDialog* dialog, const QString& passcode)
    {
        fromInsideTheLoop([dialog, passcode] {
            dialog->passcodeField()->clear();
            QTest::keyClicks(dialog->passcodeField(), passcode);
            dialog->deleteButton()->click();
        });
    }
};

TEST_F(ClearOrderDataTest, TheChosenLocalDaysAreDeletedWithTheRightPasscode)
{
    showTab(QStringLiteral("admin"));
    // The span runs from local midnight to the last millisecond of the second day. Orders exactly
    // on both edges must go, and those one millisecond outside must stay, so a boundary that is
    // off or taken in UTC shows up.
    const QDateTime start(QDate(2026, 3, 10), QTime(0, 0));
    const QDateTime end(QDate(2026, 3, 11), QTime(23, 59, 59, 999));
    orderAt(start);
    orderAt(end);
    QStringList kept{orderAt(start.addMSecs(-1)), orderAt(end.addMSecs(1))};
    // orderIds() returns a sorted list, and the final comparison depends on the order.
    kept.sort();

    ClearOrderDataDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    pickDay(dialog, QStringLiteral("Starting Date"), QDate(2026, 3, 10));
    pickDay(dialog, QStringLiteral("Ending Date"), QDate(2026, 3, 11));
    EXPECT_EQ(dialog->startField()->text(), QStringLiteral("2026-03-10"));

    // A wrong passcode deletes nothing and keeps everything entered.
    pressDelete(dialog, QStringLiteral("1234"));
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Wrong Passcode"); })) << shownNotice().toStdString();
    // The same pointer means the dialog stayed open and was not closed and shown again.
    EXPECT_EQ(shownDialog(QStringLiteral("Clear Order Data")), dialog);
    EXPECT_EQ(dialog->startField()->text(), QStringLiteral("2026-03-10"));
    EXPECT_EQ(orderIds().size(), 4);

    pressDelete(dialog, QStringLiteral("7316"));
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Deleted 2 order(s) and 2 order item(s)."); }))
        << shownNotice().toStdString();
    EXPECT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Clear Order Data")) == nullptr; }));
    EXPECT_EQ(orderIds(), kept);
    // The store wrote the one audit entry; the dates start empty next time.
    EXPECT_EQ(await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("settings.order_data.cleared")).execute())
                  .size(),
              1);
    // Read from the work object, which belongs to the tab and outlives the closed dialog.
    EXPECT_TRUE(tab->state()->tool<SettingsClearOrderDataWork>()->startDate().isEmpty());
}

// The days are buttons, not fields that look typeable: they read "Select
// date" and open their calendar when clicked or keyed; typing does nothing.
TEST_F(ClearOrderDataTest, TheDatesAreButtonsThatOpenTheirCalendar)
{
    showTab(QStringLiteral("admin"));
    ClearOrderDataDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    for (QPushButton* field : {dialog->startField(), dialog->endField()}) {
        EXPECT_EQ(field->text(), QStringLiteral("Select date"));
        EXPECT_EQ(field->cursor().shape(), Qt::PointingHandCursor);
    }
    EXPECT_TRUE(dialog->findChildren<QLineEdit*>().size() == 1) << "only the passcode is typed";
    // Digits do not activate a button, so the text stays and no calendar opens.
    QTest::keyClicks(dialog->startField(), QStringLiteral("2026"));
    EXPECT_EQ(dialog->startField()->text(), QStringLiteral("Select date"));
    EXPECT_EQ(shownDialog(QStringLiteral("Starting Date")), nullptr);

    click(dialog->startField());
    QDialog* picker = awaitDialog(QStringLiteral("Starting Date"));
    ASSERT_NE(picker, nullptr);
    fromInsideTheLoop([picker] {
        picker->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2026, 3, 12));
        button(picker, QStringLiteral("OK"))->click();
    });
    ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Starting Date")) == nullptr; }));
    // The field takes the pick once the calendar's answer comes round the event loop.
    EXPECT_TRUE(waitUntil([dialog] { return dialog->startField()->text() == QStringLiteral("2026-03-12"); }))
        << dialog->startField()->text().toStdString();

    dialog->endField()->setFocus();
    // Space presses a focused push button, so the calendar can be reached without a mouse.
    fromInsideTheLoop([dialog] { QTest::keyClick(dialog->endField(), Qt::Key_Space); });
    QDialog* keyed = awaitDialog(QStringLiteral("Ending Date"));
    ASSERT_NE(keyed, nullptr);
    // Cancelling the calendar must leave the field without a date.
    fromInsideTheLoop([keyed] { keyed->reject(); });
    ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Ending Date")) == nullptr; }));
    EXPECT_EQ(dialog->endField()->text(), QStringLiteral("Select date"));
    fromInsideTheLoop([dialog] { dialog->reject(); });
    ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Clear Order Data")) == nullptr; }));
}

// What a clear does besides deleting, as the dialog says: the stock a
// pending order took is back, and the next bill does not take its number.
TEST_F(ClearOrderDataTest, ClearingGivesPendingStockBackAndNeverReusesTheNumber)
{
    showTab(QStringLiteral("admin"));
    const QString tea = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Tea"}, {"stock_count", 3}})
                            .value("id")
                            .toString();
    // Orders two teas through the store's own function and returns the order number. An empty
    // answer turns into 0, which fails the comparison without a crash.
    const auto place = [&] {
        const QVariantList items{QVariantMap{{"menu_item_id", tea}, {"variant_id", QVariant()}, {"quantity", 2}}};
        return await(backend().rpc(QStringLiteral("create_pos_order_with_stock"),
                                   {{"p_restaurant_id", restaurantId}, {"p_order_type", "dine_in"}, {"p_items", items}}))
            .toList()
            .value(0)
            .toMap()
            .value("order_number")
            .toLongLong();
    };
    const auto stock = [&] {
        return await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).single()).value("stock_count").toLongLong();
    };
    EXPECT_EQ(place(), 1);
    // 3 in stock less the 2 ordered leaves 1.
    EXPECT_EQ(stock(), 1);

    ClearOrderDataDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* after = dialog->findChild<QLabel*>(QStringLiteral("clearOrderDataAfter"));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->text(), QStringLiteral("Stock taken by orders still pending goes back to their dishes. "
                                            "Order numbers carry on from the last one issued."));
    // The order was placed just now, so the current local day serves as both start and end, which
    // also covers a span of a single day.
    const QDate today = clock().nowLocal().date();
    pickDay(dialog, QStringLiteral("Starting Date"), today);
    pickDay(dialog, QStringLiteral("Ending Date"), today);
    pressDelete(dialog, QStringLiteral("7316"));
    // The notice counts order lines, not pieces: one line with quantity 2 is one item.
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Deleted 1 order(s) and 1 order item(s)."); }))
        << shownNotice().toStdString();
    // The order was still pending, so its 2 come back: 1 + 2 = 3.
    EXPECT_EQ(stock(), 3);
    // No order is left at this point, so a number worked out from the remaining rows would be 1
    // again.
    EXPECT_EQ(place(), 2);
}

TEST_F(ClearOrderDataTest, EntriesAreRefusedBeforeTheStoreIsAsked)
{
    showTab(QStringLiteral("manager"));
    const QString order = orderAt(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
    ClearOrderDataDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    // The passcode is right here and in the next attempt, so the dates alone can be the reason for
    // the refusal.
    pressDelete(dialog, QStringLiteral("7316"));
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Select both starting and ending dates."); }));

    pickDay(dialog, QStringLiteral("Starting Date"), QDate(2026, 3, 12));
    pickDay(dialog, QStringLiteral("Ending Date"), QDate(2026, 3, 10));
    pressDelete(dialog, QStringLiteral("7316"));
    ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Starting date cannot be after ending date."); }));

    // Both dates now fall on the day of the seeded order, so a passcode accepted after being cut
    // or filtered would delete it and be noticed.
    pickDay(dialog, QStringLiteral("Starting Date"), QDate(2026, 3, 10));
    // Anything but four digits is refused, never cut or filtered to four.
    for (const QString& passcode : {QStringLiteral("731"), QStringLiteral("73160"), QStringLiteral("7a316"), QStringLiteral("7 3 1 6")}) {
        // Each entry expects the same text, so a notice left from the one before would satisfy the
        // wait too early.
        hideKobuTopActivitySnack();
        pressDelete(dialog, passcode);
        ASSERT_TRUE(waitUntil([] { return shownNotice() == QStringLiteral("Enter the 4-digit admin passcode first."); }))
            << passcode.toStdString();
        EXPECT_EQ(shownDialog(QStringLiteral("Clear Order Data")), dialog);
        // Waiting until the page is idle gives a deletion that had started the time to show in the
        // list.
        ASSERT_TRUE(waitUntil([&] { return !tab->state()->isBusy(); }));
        EXPECT_EQ(orderIds(), QStringList{order});
    }
}

// A locked check is no wrong passcode: the dialog says what the store says,
// for the user's own wrong tries and for the restaurant's together.
TEST_F(ClearOrderDataTest, DuringALockTheDialogShowsTheStoresTextNotWrongPasscode)
{
    // The first case locks the user after 5 wrong tries of their own. In the second the user has
    // made none, and 4 managers with 5 tries each bring the restaurant to 20.
    struct Case {
        const char* whose;
        int managers; // who guess besides the user, five wrong tries each
        int ownWrongTries;
        const char* shown;
    } cases[] = {
        {"own tries", 0, 5, "Too many wrong passcode attempts. Try again in 15 minutes."},
        {"the restaurant's", 4, 0, "Too many wrong passcode attempts at this restaurant. Try again in 15 minutes."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whose);
        showTab(QStringLiteral("admin"));
        const QString order = orderAt(QDateTime(QDate(2026, 3, 10), QTime(12, 0)));
        guessPasscodeAsNewManagers(*this, restaurantId, c.managers);
        // The guesses were made by other members, so the test's own user has to act again before
        // the dialog opens.
        actAs(userId);
        ClearOrderDataDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        pickDay(dialog, QStringLiteral("Starting Date"), QDate(2026, 3, 10));
        pickDay(dialog, QStringLiteral("Ending Date"), QDate(2026, 3, 10));
        for (int attempt = 0; attempt < c.ownWrongTries; ++attempt) {
            // Emptied before each press, so the wait is met by this attempt's error and not by an
            // earlier one.
            errors.clear();
            pressDelete(dialog, QStringLiteral("0000"));
            ASSERT_TRUE(waitUntil([this] { return !errors.isEmpty(); }));
            // Every try up to the fifth is still answered as a wrong passcode; the lock's text
            // appears on the attempt after it.
            EXPECT_EQ(errors.last(), QStringLiteral("Wrong Passcode"));
        }
        errors.clear();
        // The passcode is right this time, so the refusal comes from the lock alone.
        pressDelete(dialog, QStringLiteral("7316"));
        ASSERT_TRUE(waitUntil([this] { return !errors.isEmpty(); }));
        EXPECT_EQ(errors.last(), QLatin1String(c.shown));
        EXPECT_EQ(shownNotice(), QLatin1String(c.shown));
        EXPECT_EQ(shownDialog(QStringLiteral("Clear Order Data")), dialog);
        EXPECT_TRUE(orderIds().contains(order));
        // The dialog is closed and seen to be gone before the tab it was opened from is destroyed.
        fromInsideTheLoop([dialog] { dialog->reject(); });
        ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Clear Order Data")) == nullptr; }));
        // The tab is dropped before the restaurant id changes, so the next case does not go on
        // with a page for the old restaurant.
        tab.reset();
        // The next case's restaurant starts with no tries counted.
        restaurantId = createRestaurant(QStringLiteral("Next Kitchen"));
    }
}

} // namespace
} // namespace kobu::test
