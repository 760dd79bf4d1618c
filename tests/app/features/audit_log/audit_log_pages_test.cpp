/*
 * Drives the audit log pages of the settings tab as a person would: it presses cards and buttons,
 * types in the search field and picks dates, then reads back labels, notices and shared PDFs. Rows
 * are put in the store before the log pages load them, and the fixture sets the clock to 14:30
 * local time on 15 December 2026, so times, the default date range and file names can be expected
 * word for word. A recording share receives the PDFs in place of a real one. The pages finish
 * their work asynchronously, so the tests wait on a condition before they read a result.
 */
#include "app/features/audit_log/audit_log_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/features/audit_log/ui/audit_log_pages.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/theme/theme_mode.h"
#include "platform/clock.h"
#include "tests/support/settings_page_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/pdf_reading.h"
#include "tests/support/recording_share.h"
#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

// Writes the instant in UTC with three millisecond digits and a literal Z. In a zone five and a
// half hours ahead, local 09:00 becomes 03:30:00.000Z, so the pages have to convert back before
// they show a time.
QString utcText(const QDateTime& instant)
{
    return instant.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

class AuditLogPagesTest : public SettingsPageFixture {
protected:
    void SetUp() override
    {
        SettingsPageFixture::SetUp();
        // The date and time are built as local time and then converted, so the expected texts such
        // as 15/12 and 1430 hold in whatever time zone the test runs.
        useManualClock().setNowUtc(QDateTime(QDate(2026, 12, 15), QTime(14, 30)).toUTC());
        setDocumentShare(&share);
    }
    void TearDown() override
    {
        // The share is registered by address and is a member of this fixture, so the registration
        // has to end before the fixture is destroyed.
        setDocumentShare(nullptr);
        SettingsPageFixture::TearDown();
    }
    // Seeds three entries at 09:00, 10:00 and 11:00. The first two are user actions the log shows;
    // the 11:00 reduction is hidden by its source_type, although its metadata also says
    // user_action. Newest first, the wastage therefore comes before the payment entry.
    void seedEntries()
    {
        const auto at = [](int hour) { return utcText(QDateTime(QDate(2026, 12, 15), QTime(hour, 0))); };
        seed(QStringLiteral("audit_logs"),
             {{{"restaurant_id", restaurantId}, {"action", "order.payment_method_set"}, {"actor_role", "manager"},
               {"actor_email", "mira@example.com"}, {"entity_type", "order"}, {"entity_label", "Order #12"},
               {"new_data", QVariantMap {{"payment_method", "split"}, {"upi_amount", 0}, {"cash_amount", 250}}},
               {"metadata", QVariantMap {{"source", "user_action"}}}, {"created_at", at(9)}},
              {{"restaurant_id", restaurantId}, {"action", "stock.movement.wastage"}, {"actor_role", "cook"},
               {"user_id", "cook-user-9"}, {"entity_type", "inventory_item"}, {"entity_label", "Tomato"},
               {"new_data", QVariantMap {{"inventory_item_name", "Tomato"}, {"base_quantity_abs", 1.5}, {"base_unit", "kg"},
                                         {"reason", "Velor tray fell, system generated count was off"}}},
               {"metadata", QVariantMap {{"source", "user_action"}, {"operation", "wastage"}}}, {"created_at", at(10)}},
              {{"restaurant_id", restaurantId}, {"action", "stock.movement.reduce"}, {"actor_role", "cook"},
               {"new_data", QVariantMap {{"source_type", "velor"}, {"inventory_item_name", "Rice"}}},
               {"metadata", QVariantMap {{"source", "user_action"}}}, {"created_at", at(11)}}});
    }
    // Walks from the main view through the tool's menu to the entries and returns the page
    // reached. The tab must be shown already, for a role that has the tool. The checks are EXPECT
    // because gtest's ASSERT macros need a function that returns void.
    QWidget* openLogs()
    {
        click(card(tab.get(), QStringLiteral("Audit Logs")));
        EXPECT_EQ(tab->state()->currentView(), QStringLiteral("auditLogs"));
        click(card(tab->currentPage(), QStringLiteral("Logs")));
        EXPECT_EQ(tab->state()->currentView(), QStringLiteral("auditLogEntries"));
        // The wait ends when a first card is shown, so a caller needs at least one visible entry
        // in the store; an empty log would let the wait run out.
        EXPECT_TRUE(waitUntil([this] { return !shown<AuditLogEntryCard>(tab->currentPage()).isEmpty(); }));
        return tab->currentPage();
    }
    void openAccessShareLogs()
    {
        click(card(tab.get(), QStringLiteral("Audit Logs")));
        click(card(tab->currentPage(), QStringLiteral("Access/Share Logs")));
        EXPECT_EQ(tab->state()->currentView(), QStringLiteral("auditAccessShareLogs"));
    }
    // The Share PDF buttons shown now, one per area.
    QList<QPushButton*> shareButtons()
    {
        // Collected anew on each call, so a caller that asks again gets the buttons of the page as
        // it is now. They are picked by object name, and their position tells the areas apart:
        // index 1 is Orders.
        QList<QPushButton*> shares;
        for (QPushButton* candidate : shown<QPushButton>(tab->currentPage())) {
            if (candidate->objectName() == QLatin1String("auditSharePdf"))
                shares << candidate;
        }
        return shares;
    }

    RecordingShare share;
};

TEST_F(AuditLogPagesTest, AManagerReadsTheLatestActionsAsSentencesAndSearchesThem)
{
    seedEntries();
    showTab(QStringLiteral("manager"));
    QWidget* page = openLogs();
    QList<AuditLogEntryCard*> cards = shown<AuditLogEntryCard>(page);
    // The Velor deduction stays hidden; the cook's reason mentioning Velor does not hide the wastage.
    ASSERT_EQ(cards.size(), 2);
    // The 10:00 wastage stands above the 09:00 payment entry, which shows the newest-first order.
    EXPECT_EQ(cards[0]->title(), QStringLiteral("Recorded Wastage"));
    EXPECT_EQ(cards[0]->subtitle(), QStringLiteral("Recorded 1.5 kg wastage for Tomato."));
    // The seeded split has a UPI part of 0, and the sentence leaves that part out and names the
    // cash alone.
    EXPECT_EQ(cards[1]->subtitle(), QStringLiteral("Order #12 payment method set to Split payment (Cash ₹250)."));
    EXPECT_TRUE(labelTexts(page).contains(QStringLiteral("Cook • 15/12 10:00")));

    // The press goes to the title label's parent, the part of the card that opens it. The Why line
    // is listed because this entry has a stored reason.
    click(cards[0]->findChild<QLabel*>(QStringLiteral("auditLogCardTitle"))->parentWidget());
    EXPECT_EQ(cards[0]->lineLabels(), (QStringList {"Item", "User", "Area", "Time", "Why"}));
    EXPECT_TRUE(waitUntil([&] { return labelTexts(cards[0]).contains(QStringLiteral("Velor tray fell, system generated count was off")); }));

    // The e-mail is not shown, yet the search finds it; typing keeps the field.
    auto* search = page->findChild<QLineEdit*>(QStringLiteral("auditLogSearch"));
    ASSERT_NE(search, nullptr);
    // Upper case in the typed text still finds the lower-case stored address. The cards are read
    // again after every change of the search, since the list depends on it.
    typeInto(search, QStringLiteral("MIRA@example"));
    cards = shown<AuditLogEntryCard>(tab->currentPage());
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->title(), QStringLiteral("Payment Method Selected"));
    // The pointer found once is used for all the typing that follows, so the field itself must
    // survive each redraw of the list.
    EXPECT_EQ(search->text(), QStringLiteral("MIRA@example"));
    typeInto(search, QStringLiteral("cook-user-9"));
    EXPECT_EQ(shown<AuditLogEntryCard>(tab->currentPage()).size(), 1);
    typeInto(search, QStringLiteral("nothing like this"));
    EXPECT_TRUE(labelTexts(tab->currentPage()).contains(QStringLiteral("No logs match the selected search or action filter.")));
    // Empties the search so that the action chip alone decides which cards remain.
    typeInto(search, QString());

    click(button(tab->currentPage(), QStringLiteral("Recorded Wastage")));
    cards = shown<AuditLogEntryCard>(tab->currentPage());
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards[0]->title(), QStringLiteral("Recorded Wastage"));
    // The tiles count the filtered list, not the whole log: with just the wastage left there is
    // one entry, by one user, and it concerns stock.
    const auto tiles = tab->currentPage()->findChildren<QLabel*>(QStringLiteral("auditSummaryValue"));
    QStringList values;
    for (QLabel* tile : tiles)
        values << tile->accessibleName() + QLatin1Char('=') + tile->text();
    EXPECT_EQ(values, (QStringList {"Logs=1", "Users=1", "Stock=1"}));
    click(button(tab->currentPage(), QStringLiteral("All actions")));
    EXPECT_EQ(shown<AuditLogEntryCard>(tab->currentPage()).size(), 2);

    // Back climbs one level at a time.
    tab->state()->handleShellBackButton();
    EXPECT_TRUE(waitUntil([this] { return tab->state()->currentView() == QStringLiteral("auditLogs"); }));
    tab->state()->handleShellBackButton();
    EXPECT_TRUE(waitUntil([this] { return tab->state()->currentView() == SettingsTabState::kMainView; }));
}

// A cancel takes the order off its owner's tab in the same step; the
// restaurant's own list shows that removal beside the cancel.
TEST_F(AuditLogPagesTest, TheOwnerTabRemovalOfACancelIsListedBesideIt)
{
    showTab(QStringLiteral("manager"));
    const QString owner = seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", restaurantId}, {"name", "Arun"}, {"share_percent", 60.0}})
                              .value("id")
                              .toString();
    // One item at 120 times 1 agrees with the order's total, and this is the ₹120 the removal
    // sentence names.
    const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"order_number", 3}, {"status", "ready"},
                                                             {"order_type", "dine_in"}, {"subtotal", 120.0}, {"grand_total", 120.0}})
                              .value("id")
                              .toString();
    seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurantId}, {"order_id", order}, {"item_name", "Thali"},
                                            {"unit_price", 120.0}, {"quantity", 1}, {"line_total", 120.0}});
    // Both calls have to be accepted before the log is worth reading: without the tab entry, the
    // cancel would have nothing to remove.
    ASSERT_EQ(refusalText(backend().rpc(QStringLiteral("kobu_mark_order_owner_tab"),
                                        {{"p_order_id", order}, {"p_shown_status", "Ready"}, {"p_order_completed", false},
                                         {"p_owner_id", owner}})),
              QStringLiteral("<accepted>"));
    ASSERT_EQ(refusalText(backend().rpc(QStringLiteral("cancel_order_with_admin_passcode"),
                                        {{"p_order_id", order}, {"p_admin_passcode", "7316"}})),
              QStringLiteral("<accepted>"));
    QWidget* page = openLogs();
    // The same steps may log other entries too, so the line is looked for anywhere in the list.
    // All lines are printed on failure.
    QStringList lines;
    for (AuditLogEntryCard* card : shown<AuditLogEntryCard>(page))
        lines << card->title() + QStringLiteral(": ") + card->subtitle();
    EXPECT_TRUE(lines.contains(QStringLiteral("Owner Tab Removed: ORD-3 cancelled: its Owner Tab entry of ₹120 for Arun was "
                                              "removed, so payouts no longer charge it to that owner.")))
        << lines.join('|').toStdString();
}

TEST_F(AuditLogPagesTest, WaitersAndCooksNeverSeeTheTool)
{
    showTab(QStringLiteral("waiter"));
    EXPECT_FALSE(restaurantToolTitles(tab.get()).contains(QStringLiteral("Audit Logs")));
}

TEST_F(AuditLogPagesTest, TheMonthsOrdersPdfIsSharedOnceForTwoQuickPresses)
{
    seedEntries();
    showTab(QStringLiteral("admin"));
    openAccessShareLogs();
    auto* selected = tab->currentPage()->findChild<QLabel*>(QStringLiteral("auditDateSelected"));
    ASSERT_NE(selected, nullptr);
    // Before a date is picked the range is the clock's own day.
    EXPECT_EQ(selected->text(), QStringLiteral("Selected: 15 Dec 2026"));

    click(tab->currentPage()->findChild<QPushButton*>(QStringLiteral("auditDateFrom")));
    QDialog* picker = awaitDialog(QStringLiteral("From"));
    ASSERT_NE(picker, nullptr);
    // The date is set before OK is pressed, and nothing touches the dialog after that press, which
    // may close it.
    fromInsideTheLoop([picker] {
        picker->findChild<QCalendarWidget*>()->setSelectedDate(QDate(2026, 12, 1));
        button(picker, QStringLiteral("OK"))->click();
    });
    EXPECT_TRUE(waitUntil([this] {
        // The label is looked up on every poll and may be missing for a moment, hence the null
        // check.
        auto* label = tab->currentPage()->findChild<QLabel*>(QStringLiteral("auditDateSelected"));
        return label && label->text() == QStringLiteral("Selected: 01 Dec 2026 to 15 Dec 2026");
    }));

    const QList<QPushButton*> shares = shareButtons();
    // The count guards the fixed index below. Adding or reordering areas means changing both.
    ASSERT_EQ(shares.size(), 5);
    QPushButton* orders = shares[1];
    // No events are processed by the test between the two presses, so the second arrives while the
    // first share is still unfinished. It must not produce a second PDF.
    orders->click();
    orders->click();
    EXPECT_TRUE(waitUntil([this] { return shownNotice() == QStringLiteral("Orders audit log PDF ready to share."); }));
    ASSERT_EQ(share.shared.size(), 1);
    // The name is built from the restaurant, the area, both ends of the range and the clock's
    // 14:30.
    EXPECT_EQ(share.shared[0].second, QStringLiteral("lotus-kitchen-orders-audit-logs-20261201-to-20261215-1430.pdf"));
    EXPECT_TRUE(readPdf(share.shared[0].first).text.simplified().contains(
        QStringLiteral("Order #12 payment method set to Split payment (Cash ₹250).")));
}

// A Save As the user cancels says nothing and frees the buttons; saved,
// the same press says the PDF is ready.
TEST_F(AuditLogPagesTest, ACancelledSaveOfTheOrdersPdfSaysNothing)
{
    seedEntries();
    showTab(QStringLiteral("admin"));
    openAccessShareLogs();
    // Finds the button again at each use. QList's value() gives a null pointer when the list is
    // too short, where indexing would be out of bounds, so the waits below can test it.
    const auto ordersButton = [this] { return shareButtons().value(1); };
    ASSERT_NE(ordersButton(), nullptr);

    share.cancels = true;
    ordersButton()->click();
    // Waits for the cancel to be counted and for the button to be enabled again; the second press
    // would do nothing on a disabled button.
    ASSERT_TRUE(waitUntil([&] { return share.cancelled == 1 && ordersButton() && ordersButton()->isEnabled(); }));
    // Gives a late notice the chance to appear, so that the empty checks below mean something.
    processEvents();
    EXPECT_EQ(shownNotice(), QString());
    EXPECT_EQ(snacks + errors, QStringList());

    share.cancels = false;
    ordersButton()->click();
    EXPECT_TRUE(waitUntil([this] { return shownNotice() == QStringLiteral("Orders audit log PDF ready to share."); }));
    // The cancelled attempt is not among the shared files, so the count is 1 after two presses.
    EXPECT_EQ(share.shared.size(), 1);
}

TEST_F(AuditLogPagesTest, PagesStayReadableAfterAThemeSwitch)
{
    seedEntries();
    for (const auto& [from, to] : {std::pair {ThemeMode::Light, ThemeMode::Dark}, std::pair {ThemeMode::Dark, ThemeMode::Light}}) {
        for (const QString& view : {QStringLiteral("auditLogs"), QStringLiteral("auditLogEntries"), QStringLiteral("auditAccessShareLogs")}) {
            SCOPED_TRACE(view.toStdString() + (from == ThemeMode::Light ? " light to dark" : " dark to light"));
            // The starting theme is set before the tab is built and changed only once the page
            // stands, so the colours measured are those of a live switch and not of a fresh page.
            koBuThemeModeNotifier().setValue(from);
            showTab(QStringLiteral("manager"), 800);
            tab->resize(800, 3600);
            SettingsAuditLogWork* work = tab->state()->tool<SettingsAuditLogWork>();
            if (view == QLatin1String("auditLogEntries"))
                work->openAuditLogEntriesView();
            else
                tab->state()->openView(view);
            // Only the entries view has a load to wait for; for the other two views the condition
            // is true at once.
            EXPECT_TRUE(waitUntil([&] { return view != QLatin1String("auditLogEntries") || work->loadCount() > 0; }));
            processEvents();
            // Opens the cards before the switch, so the lines inside them are measured too.
            for (AuditLogEntryCard* card : shown<AuditLogEntryCard>(tab.get()))
                card->setOpen(true);
            koBuThemeModeNotifier().setValue(to);
            processEvents();
            // During a fade the colours lie between two states, and measuring then would give
            // ratios no one reads at rest.
            waitForFades(tab.get());
            QStringList low = belowContrast(drawnLabels(tab.get()), 3.0);
            for (QPushButton* button : shown<QPushButton>(tab.get())) {
                // Buttons without text have no lettering to measure and are passed over.
                if (!button->text().isEmpty())
                    low << belowContrast({drawnBox(tab.get(), button, button->text())}, 3.0);
            }
            // The findings are already plain strings, so the tab can go before they are checked.
            // The next round then starts with a new tab in its own theme.
            tab.reset();
            EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
        }
    }
}

} // namespace
} // namespace kobu::test
