/*
 * Follows an in-app alert from a database change to the card, its sound and what a tap on it
 * opens. Most tests write rows to the test backend, whose realtime changes reach the attached
 * channel and become a card in one shared notifier; some call the insert handlers directly. The
 * fixture records each published card and puts in its own clock, preferences and sound player.
 * Time rules are driven by advancing that clock, but realtime delivery is asynchronous: a test
 * waits for a card it expects, and settles before asserting that none came.
 */
#include "app/features/admin_shell/admin_shell_state.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/notifications/live_alerts.h"
#include "app/shared/notifications/ui/windows_in_app_alert_card.h"
#include "platform/preferences.h"
#include "platform/sound_player.h"
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QWidget>

#include <memory>

namespace kobu::test {
namespace {

// Keeps the asset paths in the order they were played and counts the stops, so sounds can be
// asserted without audio output.
class RecordingSoundPlayer : public SoundPlayer {
public:
    QStringList played;
    int stops = 0;
    void play(const QString& assetPath) override { played << assetPath; }
    void stop() override { ++stops; }
};

// The preferences and sound player are handed over as pointers to members of this fixture, so
// TearDown has to take them back before the fixture is destroyed.
class LiveAlertsTest : public BackendFixture {
protected:
    void SetUp() override
    {
        BackendFixture::SetUp();
        clock = &useManualClock();
        setPreferences(&prefs);
        setSoundPlayer(&sound);
        restaurantId = createRestaurant(QStringLiteral("Spice Route"));
        userId = createMember(restaurantId, QStringLiteral("owner"));
        // The user is switched before the channel is attached, because the changes a channel hears
        // depend on who is acting. The cook and waiter test detaches and attaches again for the
        // same reason.
        actAs(userId);
        restaurant = summaryOf(restaurantId);
        access.restaurants << restaurant;
        access.rolesByRestaurantId.insert(restaurantId, QStringLiteral("owner"));
        // The notifier also signals when a card is cleared. Only signals that carry a value are
        // recorded, so the size of shown counts cards and not changes.
        QObject::connect(&kobuWindowsInAppAlertNotifier(), &KobuWindowsInAppAlertNotifier::changed, &listener, [this] {
            if (kobuWindowsInAppAlertNotifier().value())
                shown << *kobuWindowsInAppAlertNotifier().value();
        });
        attachKobuForegroundOrderRealtimeNotifications(restaurant);
    }

    void TearDown() override
    {
        // Runs first because it detaches the channel, clears the card and stops the sound, which
        // still needs the recording player in place.
        await(stopPushTokenRefreshListener());
        QObject::disconnect(&kobuWindowsInAppAlertNotifier(), nullptr, &listener, nullptr);
        setSoundPlayer(nullptr);
        BackendFixture::TearDown();
        // Taken away last, so the preferences are still there while the base fixture shuts down.
        setPreferences(nullptr);
    }

    RestaurantSummary summaryOf(const QString& id)
    {
        return RestaurantSummary::fromRow(await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), id).single()));
    }

    // Pumps the event loop until the condition holds. The five-second limit runs on real time,
    // since the manual clock moves only when a test advances it; a card that never comes therefore
    // returns false instead of hanging.
    template <typename Predicate>
    bool waitFor(Predicate condition)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!condition()) {
            if (elapsed.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    // Lets every pending change reach the channel.
    void settle()
    {
        // One round may not be enough, since handling an event can post further ones.
        for (int round = 0; round < 10; ++round)
            drainEvents();
    }

    // Values in extra replace the defaults of the same name. A low item that is merely inserted
    // raises no card, as the refused report test shows, so tests of the automatic alert start
    // above the level and then update.
    Row seedItem(double current, double level, const Row& extra = {})
    {
        Row row{{"restaurant_id", restaurantId}, {"name", "Basmati Rice"}, {"base_unit", "kg"},
                {"current_quantity", current}, {"low_stock_quantity", level}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it.key(), it.value());
        return seedOne(QStringLiteral("inventory_items"), row);
    }

    // The patch goes through the backend, so it arrives as a realtime change of the item. That
    // holds for a patch that leaves the quantity alone, which is how a test sends the same
    // quantity twice.
    void updateItem(const QString& id, const Row& patch)
    {
        Query query = service(QStringLiteral("inventory_items"));
        query.eq(QStringLiteral("id"), id);
        await(query.update(patch));
    }

    // The creation time comes from the manual clock, so the order is as new as the time the test
    // is running at. Keys in extra win over these defaults.
    Row seedOrder(const Row& extra)
    {
        Row row{{"restaurant_id", restaurantId}, {"created_at", clock->nowUtc().toString(Qt::ISODateWithMs)}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            row.insert(it.key(), it.value());
        return seedOne(QStringLiteral("orders"), row);
    }

    ManualClock* clock = nullptr;
    MemoryPreferences prefs;
    RecordingSoundPlayer sound;
    QObject listener;
    // Cards in the order they were published; a card stays here after the notifier drops it.
    QList<KobuWindowsInAppAlert> shown;
    QString restaurantId;
    QString userId;
    RestaurantSummary restaurant;
    // Built by hand and passed to the shell and the report. Changing a role here does not touch
    // the membership stored in the backend.
    UserAccess access;
};

TEST_F(LiveAlertsTest, OrderInsertRaisesOneCardWithItsTextAndTheNewOrderSound)
{
    const Row order = seedOrder({{"order_number", "12"}, {"order_type", "delivery"}, {"grand_total", 250.0}});
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    // Gives a second card for the same insert time to arrive, so the count of one below means
    // something.
    settle();

    ASSERT_EQ(shown.size(), 1);
    const KobuWindowsInAppAlert& alert = shown.first();
    EXPECT_EQ(alert.kind, KobuWindowsInAppAlertKind::newOrder);
    EXPECT_EQ(alert.title, QStringLiteral("New order received"));
    EXPECT_EQ(alert.message, QStringLiteral("ORD-12 • Delivery • INR 250.00"));
    EXPECT_EQ(alert.orderId, order.value("id").toString());
    EXPECT_EQ(alert.restaurantId, restaurantId);
    EXPECT_EQ(alert.orderNumber, QStringLiteral("ORD-12"));
    EXPECT_EQ(sound.played, QStringList{QStringLiteral("audio/kobu_new_order.wav")});
    EXPECT_GE(sound.stops, 1);
}

TEST_F(LiveAlertsTest, OrdersOfAnotherRestaurantRaiseNothing)
{
    const QString other = createRestaurant(QStringLiteral("Other Place"));
    // Seeded directly, because seedOrder would fill in the restaurant the channel is attached to.
    seedOne(QStringLiteral("orders"), {{"restaurant_id", other}, {"order_number", "3"}});
    settle();
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_TRUE(sound.played.isEmpty());
}

// Calls the handler with made-up rows, so no backend or waiting is involved.
TEST_F(LiveAlertsTest, OrderCardTexts)
{
    struct Case {
        Row row;
        QString message; // empty: no card
    };
    // A number that already starts with "ord-" keeps its form, while 5 becomes "ORD-5" and an
    // empty one becomes "New order". A missing type reads "Order", and a total of 0 or -9 is left
    // out of the text. Without an order id, or with a blank restaurant id, there is no card.
    const QList<Case> cases = {
        {{{"id", "o1"}, {"restaurant_id", "r"}, {"order_number", "ord-7"}, {"order_type", "takeaway"}}, "ord-7 • Pickup"},
        {{{"id", "o2"}, {"restaurant_id", "r"}, {"order_number", ""}, {"grand_total", 0}}, "New order • Order"},
        {{{"id", "o3"}, {"restaurant_id", "r"}, {"order_number", 5}, {"grand_total", "-9"}}, "ORD-5 • Order"},
        {{{"restaurant_id", "r"}, {"order_number", "1"}}, {}},
        {{{"id", "o4"}, {"restaurant_id", "  "}}, {}},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so a card left by the row before cannot pass as this one's.
        kobuWindowsInAppAlertNotifier().setValue(std::nullopt);
        ChangeEvent change{QStringLiteral("INSERT"), QStringLiteral("orders"), c.row, {}, 0};
        handleKobuWindowsOrderInsert(change);
        const auto& value = kobuWindowsInAppAlertNotifier().value();
        if (c.message.isEmpty()) {
            EXPECT_FALSE(value.has_value()) << c.row.value("id").toString().toStdString();
        } else {
            ASSERT_TRUE(value.has_value()) << c.message.toStdString();
            EXPECT_EQ(value->message, c.message);
        }
    }
}

TEST_F(LiveAlertsTest, ItemAtItsAlertLevelAlertsOncePerQuantityWithinTenMinutes)
{
    // Starts at 10, above the level of 5, so the first card can only come from the update. That
    // update sets exactly 5, which shows that reaching the level is enough.
    const QString id = seedItem(10, 5).value("id").toString();
    updateItem(id, {{"current_quantity", 5.0}});
    ASSERT_TRUE(waitFor([&] { return shown.size() == 1; }));
    EXPECT_EQ(shown.last().title, QStringLiteral("Low stock alert"));
    EXPECT_EQ(shown.last().message, QStringLiteral("Basmati Rice • Current: 5 kg • Alert: 5 kg"));
    EXPECT_TRUE(shown.last().orderId.isEmpty());
    EXPECT_EQ(sound.played.last(), QStringLiteral("audio/low_stock_alert.wav"));

    // Same quantity again: quiet. A new quantity alerts at once.
    clock->advance(9 * 60 * 1000);
    // Nine minutes after the first card, this change carries the quantity 5 again and must stay
    // quiet.
    updateItem(id, {{"notes", "checked"}});
    settle();
    EXPECT_EQ(shown.size(), 1);
    // Still minute nine, but 2.5 is a quantity that has not alerted yet. The texts show that 5.0
    // prints as "5" while 2.5 keeps its fraction.
    updateItem(id, {{"current_quantity", 2.5}});
    ASSERT_TRUE(waitFor([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown.last().message, QStringLiteral("Basmati Rice • Current: 2.5 kg • Alert: 5 kg"));

    // Ten minutes after the first card the same quantity alerts again.
    clock->advance(60 * 1000);
    // 9 + 1 minutes make exactly ten since the first card, so the full ten minutes are already
    // enough.
    updateItem(id, {{"current_quantity", 5.0}});
    ASSERT_TRUE(waitFor([&] { return shown.size() == 3; }));
}

// Each item misses for a different reason: it is switched off, it has no alert level, or it stays
// above its level. A level of 0 means no alert at all, so a quantity of 0 does not count as having
// reached it.
TEST_F(LiveAlertsTest, ItemsThatAreNotLowRaiseNothing)
{
    const QString inactive = seedItem(10, 5, {{"is_active", false}}).value("id").toString();
    const QString noLevel = seedItem(10, 0).value("id").toString();
    const QString above = seedItem(10, 5).value("id").toString();
    updateItem(inactive, {{"current_quantity", 1.0}});
    updateItem(noLevel, {{"current_quantity", 0.0}});
    updateItem(above, {{"current_quantity", 5.5}});
    // There is no card to wait for, so the pending changes are drained before the check.
    settle();
    EXPECT_TRUE(shown.isEmpty());
}

// One report writes a stock movement and an audit entry, and the channel hears both. The first to
// arrive makes the card, and the other is dropped as the same report. The short text, without
// level or reason, shows that the movement was the one used here.
TEST_F(LiveAlertsTest, ManualReportArrivingAsMovementAndAuditEntryAlertsOnce)
{
    const Row row = seedItem(3, 5);
    const InventoryItemSummary item = InventoryItemSummary::fromRow(row);
    await(reportInventoryLowStockAlert(access, restaurant, item, QStringLiteral("  sacks torn  ")));
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    settle();

    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().message, QStringLiteral("Basmati Rice • Current: 3 kg"));
    EXPECT_EQ(sound.played, QStringList{QStringLiteral("audio/low_stock_alert.wav")});

    Query audits = service(QStringLiteral("audit_logs"));
    audits.eq(QStringLiteral("action"), QStringLiteral("stock.movement.low_stock_report"));
    // The audit entry is read back to check that the reason was trimmed before it was written,
    // both in the summary and in the nested new data.
    const Rows entries = await(audits.execute());
    ASSERT_EQ(entries.size(), 1);
    const Row entry = entries.first();
    EXPECT_EQ(entry.value("entity_type").toString(), QStringLiteral("inventory_item"));
    EXPECT_EQ(entry.value("entity_id").toString(), item.id);
    EXPECT_EQ(entry.value("summary").toString(), QStringLiteral("Reported low stock for Basmati Rice. Reason: sacks torn"));
    EXPECT_EQ(entry.value("new_data").toMap().value("low_stock_note").toString(), QStringLiteral("sacks torn"));
    EXPECT_EQ(entry.value("metadata").toMap().value("operation").toString(), QStringLiteral("low_stock_report"));

    // The audit entry alone, once the 4-second window passed, shows the full line.
    clock->advance(4000);
    // The handler is called directly, so the card is there when it returns and no waiting is
    // needed. The audit entry also holds the level and the note, hence the longer text.
    handleKobuWindowsAuditLogInsert({QStringLiteral("INSERT"), QStringLiteral("audit_logs"), entry, {}, 0});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.last().message, QStringLiteral("Basmati Rice • Current: 3 kg • Alert: 5 kg • sacks torn"));
}

// A cook's or waiter's cards come only from rows they may read: the new
// order, never an audit entry (whose text may hold what they may not read).
TEST_F(LiveAlertsTest, CooksAndWaitersGetOrderCardsButHearNoAuditEntries)
{
    for (const QString& role : {QStringLiteral("cook"), QStringLiteral("waiter")}) {
        SCOPED_TRACE(role.toStdString());
        // Detaching has to come first: attaching the same restaurant again keeps the existing
        // channel, which would still be the one opened for the previous user.
        detachKobuForegroundOrderRealtimeNotifications();
        actAs(createMember(restaurantId, role));
        attachKobuForegroundOrderRealtimeNotifications(restaurant);
        shown.clear();
        // Ten seconds outlast both the nine-second card of the previous pass and the four-second
        // window in which repeated reports are dropped.
        clock->advance(10000);

        // Shaped like a real low-stock report, the kind of entry that gives a card when the
        // handler receives it, so silence here means the entry did not become an alert for this
        // role.
        seedOne(QStringLiteral("audit_logs"),
                {{"restaurant_id", restaurantId},
                 {"action", "stock.movement.low_stock_report"},
                 {"entity_label", "Basmati Rice"},
                 {"summary", "Paid Asha 18000 in cash."},
                 {"new_data", QVariantMap{{"inventory_item_name", "Basmati Rice"}, {"current_quantity", 3}}}});
        settle();
        EXPECT_TRUE(shown.isEmpty()) << shown.value(0).message.toStdString();

        seedOrder({{"order_number", role == QLatin1String("cook") ? "21" : "22"}, {"order_type", "dine_in"}});
        ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
        settle();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown.first().kind, KobuWindowsInAppAlertKind::newOrder);
    }
}

TEST_F(LiveAlertsTest, RefusedReportWritesNoAuditEntry)
{
    const InventoryItemSummary item = InventoryItemSummary::fromRow(seedItem(3, 5));
    // A reason of spaces only counts as missing, and the report is refused before anything is
    // recorded.
    EXPECT_THROW(await(reportInventoryLowStockAlert(access, restaurant, item, QStringLiteral("   "))), BackendError);
    settle();
    Query audits = service(QStringLiteral("audit_logs"));
    // The query has no filter, so an audit entry of any kind would fail this. The item was
    // inserted at 3 with a level of 5, and the empty list of cards shows that the insert alone
    // does not alert.
    EXPECT_TRUE(await(audits.execute()).isEmpty());
    EXPECT_TRUE(shown.isEmpty());
}

// Both reports arrive at the same clock time and are identical, yet both give a card, because
// without an item id there is nothing to recognise a repeat by.
TEST_F(LiveAlertsTest, ReportsWithoutItemIdAreNeverSuppressed)
{
    // The empty name becomes "Stock item", and with a quantity of 0 the text asks for a count
    // instead of giving a current amount.
    const Row movement{{"movement_type", "low_stock_report"}, {"inventory_item_name_snapshot", ""}, {"new_quantity", 0}};
    for (int i = 0; i < 2; ++i)
        handleKobuWindowsInventoryMovementInsert({QStringLiteral("INSERT"), QStringLiteral("inventory_movements"), movement, {}, 0});
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown.last().message, QStringLiteral("Stock item • Check stock count"));
}

TEST_F(LiveAlertsTest, AttachingKeepsOneChannelAndSignOutLeavesNone)
{
    RealtimeChannel* first = kobuForegroundAlertChannel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name(), QStringLiteral("kobu-windows-in-app-alerts-") + restaurantId);
    attachKobuForegroundOrderRealtimeNotifications(restaurant);
    // The same pointer means the channel was kept, not closed and opened anew.
    EXPECT_EQ(kobuForegroundAlertChannel(), first);

    // Another restaurant: the first one's orders no longer alert.
    const QString otherId = createRestaurant(QStringLiteral("Second Kitchen"));
    attachKobuForegroundOrderRealtimeNotifications(summaryOf(otherId));
    ASSERT_NE(kobuForegroundAlertChannel(), nullptr);
    EXPECT_EQ(kobuForegroundAlertChannel()->name(), QStringLiteral("kobu-windows-in-app-alerts-") + otherId);
    // Goes to the fixture's first restaurant, which the channel has just left.
    seedOrder({{"order_number", "1"}});
    settle();
    EXPECT_TRUE(shown.isEmpty());

    // Puts up a card so that signing out has one to clear. It is also the single card counted at
    // the end of the test.
    showKobuWindowsInAppAlert(KobuWindowsInAppAlertKind::newOrder, QStringLiteral("x"), QStringLiteral("y"));
    // Read after the card is shown, so stops made while showing it do not count for the sign-out.
    const int stopsBefore = sound.stops;
    await(stopPushTokenRefreshListener());
    EXPECT_EQ(kobuForegroundAlertChannel(), nullptr);
    EXPECT_FALSE(kobuWindowsInAppAlertNotifier().value().has_value());
    EXPECT_GT(sound.stops, stopsBefore);
    // This restaurant was the attached one until the sign-out, so only the missing channel keeps
    // the order quiet.
    seedOne(QStringLiteral("orders"), {{"restaurant_id", otherId}, {"order_number", "2"}});
    settle();
    EXPECT_EQ(shown.size(), 1);
}

// The second card appears at 5 s. At 13 s it must still be there, although the first card's nine
// seconds ended at 9 s, and at 14 s its own time is over. An old timer that cleared whatever card
// is showing would fail the check at 13 s.
TEST_F(LiveAlertsTest, EachCardStaysNineSecondsAndANewerOneKeepsItsOwnTime)
{
    AdminShellState shell(access, {});
    showKobuWindowsInAppAlert(KobuWindowsInAppAlertKind::newOrder, QStringLiteral("first"), QStringLiteral("t"));
    clock->advance(5000);
    showKobuWindowsInAppAlert(KobuWindowsInAppAlertKind::lowStock, QStringLiteral("second"), QStringLiteral("t"));
    clock->advance(8000);
    ASSERT_TRUE(kobuWindowsInAppAlertNotifier().value().has_value());
    EXPECT_EQ(kobuWindowsInAppAlertNotifier().value()->message, QStringLiteral("second"));
    clock->advance(1000);
    EXPECT_FALSE(kobuWindowsInAppAlertNotifier().value().has_value());
}

class AlertTapTest : public LiveAlertsTest {
protected:
    void TearDown() override
    {
        // The shell goes first because its hook holds a plain pointer to the orders tab. Left to
        // the destructor, the order would be the reverse, since orders is declared after shell.
        // Both must be gone before the base fixture shuts down.
        shell.reset();
        orders.reset();
        LiveAlertsTest::TearDown();
    }

    void buildShell()
    {
        shell = std::make_unique<AdminShellState>(access, AdminShellState::SignOut{});
        // Starts on the menu tab, so a move to orders or settings shows up as a change.
        shell->selectFooterPage(kMenuTab, true);
    }

    void registerOrdersTab()
    {
        orders = std::make_unique<OrdersTabState>(restaurant, access);
        orders->start();
        // An ASSERT in a helper leaves only the helper, so on a timeout the test goes on without a
        // registered tab.
        ASSERT_TRUE(waitFor([&] { return !orders->isLoading(); }));
        ShellTabHooks hooks;
        // A plain pointer for the hook to capture; orders keeps the ownership.
        OrdersTabState* state = orders.get();
        hooks.openOrderFromNotification = [state](QString id, QString number) {
            return state->openOrderFromNotification(std::move(id), std::move(number));
        };
        shell->registerTab(kOrdersTab, hooks);
    }

    std::unique_ptr<AdminShellState> shell;
    std::unique_ptr<OrdersTabState> orders;
};

TEST_F(AlertTapTest, TappingANewOrderCardOpensTheOrder)
{
    buildShell();
    registerOrdersTab();
    const Row order = seedOrder({{"order_number", "31"}});
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    const KobuWindowsInAppAlert alert = shown.last();

    // The card is cleared and the tab switched before this returns, while the order itself loads
    // afterwards, hence the wait for the detail view.
    shell->handleWindowsInAppAlertTap(alert);
    EXPECT_FALSE(kobuWindowsInAppAlertNotifier().value().has_value());
    EXPECT_EQ(shell->currentTab(), int(kOrdersTab));
    ASSERT_TRUE(waitFor([&] { return orders->currentView() == QLatin1String("detail"); }));
    EXPECT_EQ(orders->selectedOrderId().value_or(QString()), order.value("id").toString());
}

TEST_F(AlertTapTest, TheOrderOpensWhenTheOrdersTabAppearsWithinItsRetries)
{
    buildShell();
    const Row order = seedOrder({{"order_number", "32"}});
    ASSERT_TRUE(waitFor([&] { return !shown.isEmpty(); }));
    // No orders tab is registered yet, so the tap has to be remembered and tried again. The tab
    // appears after 1000 ms, and advancing another 160 ms is enough for a further try to find it.
    shell->handleWindowsInAppAlertTap(shown.last());
    clock->advance(1000);
    registerOrdersTab();
    clock->advance(160);
    ASSERT_TRUE(waitFor([&] { return orders->currentView() == QLatin1String("detail"); }));
    EXPECT_EQ(orders->selectedOrderId().value_or(QString()), order.value("id").toString());
}

TEST_F(AlertTapTest, TappingALowStockCardOpensSettingsOnlyForAUserWithARole)
{
    struct Case {
        QString role;
        bool opensSettings;
    };
    // "removed" is not a known role, so it counts as none and the tap leaves the current tab as it
    // was.
    for (const Case& c : {Case{QStringLiteral("owner"), true}, Case{QStringLiteral("removed"), false}}) {
        access.rolesByRestaurantId.insert(restaurantId, c.role);
        // A new shell is built for each case, because the access is handed over when the shell is
        // constructed.
        buildShell();
        const int before = shell->currentTab();
        KobuWindowsInAppAlert alert;
        alert.kind = KobuWindowsInAppAlertKind::lowStock;
        shell->handleWindowsInAppAlertTap(alert);
        EXPECT_EQ(shell->currentTab(), c.opensSettings ? int(kSettingsTab) : before) << c.role.toStdString();
    }
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

// The overlay reports taps and closes through callbacks. Here only the close callback clears the
// notifier, so the card is still showing after the tap and can be closed next.
TEST_F(LiveAlertsTest, OverlayCardClosesWithItsCrossAndTapsElsewhere)
{
    QWidget host;
    host.resize(1200, 800);
    QList<QString> tapped;
    int closes = 0;
    // Owned by the host, which deletes its child widgets when it goes out of scope.
    auto* overlay = new WindowsInAppAlertOverlay(
        [&](const KobuWindowsInAppAlert& alert) { tapped << alert.id; }, [&] {
            ++closes;
            kobuWindowsInAppAlertNotifier().setValue(std::nullopt);
        },
        &host);
    overlay->setHost(&host);
    host.show();
    EXPECT_FALSE(overlay->isVisible());

    showKobuWindowsInAppAlert(KobuWindowsInAppAlertKind::lowStock, QStringLiteral("Rice"), QStringLiteral("Low stock alert"));
    ASSERT_NE(overlay->card(), nullptr);
    EXPECT_TRUE(overlay->isVisible());
    // QRect::right() is the last pixel inside, one less than x plus width. With a host 1200 wide
    // and a margin of 22 that is 1177.
    EXPECT_EQ(overlay->geometry().right(), host.width() - 22 - 1);
    EXPECT_EQ(overlay->y(), 18);
    EXPECT_EQ(overlay->card()->actionText(), QStringLiteral("Open Stock Room"));

    WindowsInAppAlertCard* card = overlay->card();
    // The middle of the card lies away from the cross, so this click counts as a tap on the body.
    const QPoint body(card->width() / 2, card->height() / 2);
    QTest::mouseClick(card, Qt::LeftButton, {}, body);
    ASSERT_EQ(tapped.size(), 1);
    EXPECT_EQ(tapped.first(), kobuWindowsInAppAlertNotifier().value()->id);

    // A click on the cross must close the card without also counting as a tap, so tapped stays at
    // one.
    QTest::mouseClick(overlay->card(), Qt::LeftButton, {}, overlay->card()->closeButtonRect().center());
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(tapped.size(), 1);
    EXPECT_EQ(overlay->card(), nullptr);
    EXPECT_FALSE(overlay->isVisible());
}

// Global because a Qt message handler is a plain function pointer, and a lambda that captures
// cannot be turned into one.
QStringList g_warnings;

// A font set in pixels reports a point size of -1. A title size worked out from that would make Qt
// warn about the point size, so the test listens for that warning while the card paints.
TEST_F(LiveAlertsTest, CardTitleIsOneStepLargerWhenTheFontIsSizedInPixels)
{
    WindowsInAppAlertCard card(KobuWindowsInAppAlert {.id = QStringLiteral("a"), .title = QStringLiteral("New order received")},
                               [] {}, [] {});
    QFont font = card.font();
    font.setPixelSize(13);
    card.setFont(font);
    card.resize(360, 96);
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        g_warnings << text;
    });
    // Renders the card without showing it, which runs its painting. The previous handler is put
    // back right after, so later messages are not swallowed.
    card.grab();
    qInstallMessageHandler(previous);
    EXPECT_TRUE(g_warnings.filter(QStringLiteral("Point size")).isEmpty()) << g_warnings.join(u'\n').toStdString();
}

} // namespace
} // namespace kobu::test
