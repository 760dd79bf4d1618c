// Several terminals on one store: kobu-server on 127.0.0.1 and remote
// clients of it in this process.
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/notifications/live_alerts.h"
#include "platform/sound_player.h"
#include "backend/embedded/accounts.h"
#include "backend/embedded/embedded_auth.h"
#include "backend/embedded/store.h"
#include "backend/remote/remote_auth.h"
#include "backend/remote/wire_format.h"
#include "backend/http/http_server.h"
#include "backend/server/kobu_server.h"
#include "tests/support/backend_fixture.h"
#include "tests/backend/remote/pos_order.h"
#include "tests/support/test_support.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>

namespace kobu::test {
namespace {

// Drives one server and two remote clients of it in a single process, over the store the base
// fixture provides. The counter acts as a waiter and the kitchen as a cook: an order goes from the
// counter's procedure call to the server and the store, and its change event goes on to the
// kitchen's tab or alerts. What was really written is read with service queries, which go round
// the server and so still answer while it is stopped. Delays pass when a test advances the manual
// clock, while network traffic is waited for with waitUntil. Set-up and tear-down keep a strict
// order, since the clients depend on the server and the server on the store.
class TerminalsTest : public BackendFixture {
public:
    void SetUp() override
    {
        // The base set-up comes first because the server below is built on store(), and the
        // members and the menu item are written through its helpers.
        BackendFixture::SetUp();
        // The preferences are a member of this fixture, so the pointer handed out here has to be
        // taken back in TearDown before the fixture is gone.
        setPreferences(&prefs);
        // From here on, a delay such as the tab's 850 ms runs out when the test advances this
        // clock, however slow the machine is.
        clock = &useManualClock();
        // Two terminals of one server, whatever this run's default backend.
        server = std::make_unique<ServedBackend>(store());
        counter = server->newClient();
        kitchen = server->newClient();
        restaurant = createRestaurant(QStringLiteral("Lotus Kitchen"));
        waiter = createMember(restaurant, QStringLiteral("waiter"));
        cook = createMember(restaurant, QStringLiteral("cook"));
        // A stock of 50 is far more than the orders of a test here, so no order of tea fails for
        // want of stock.
        tea = seedOne(QStringLiteral("menu_items"),
                      {{"restaurant_id", restaurant}, {"name", "Tea"}, {"base_price", 20.0}, {"stock_count", 50}})
                  .value("id")
                  .toString();
        // The two roles matter: a waiter may place orders, while a cook is refused the writes
        // tried in the refusal test. The members must exist before a client can act as them.
        server->actAs(*counter, waiter);
        server->actAs(*kitchen, cook);
    }
    // Takes things down from the user to the used: the tab works through the kitchen's client, the
    // clients talk to the server, and the server stands on the base fixture's store. Another order
    // would leave one of them with a pointer to something already destroyed.
    void TearDown() override
    {
        tab.reset();
        setBackend(nullptr);
        // Events still queued are delivered while the clients and the server exist.
        processEvents();
        counter.reset();
        kitchen.reset();
        server.reset();
        BackendFixture::TearDown();
        setPreferences(nullptr);
    }

    // The id of the order placed through the POS procedure on this terminal.
    QString placeOrder(RemoteBackend& terminal, const QString& note, const QString& restaurantId = {}, const QString& itemId = {})
    {
        // An empty id stands for the fixture's own restaurant or tea. A caller that names another
        // restaurant has to name an item of that restaurant too, as the two defaults are filled in
        // separately.
        const QString where = restaurantId.isEmpty() ? restaurant : restaurantId;
        const QString what = itemId.isEmpty() ? tea : itemId;
        const QVariant result = await(terminal.rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(where, what, note)));
        // The procedure answers with a list of rows, and the id is taken from the first. An empty
        // list gives an empty string rather than a crash, which is why callers check isEmpty(). A
        // refusal is thrown by await and passes through to the caller.
        return result.toList().value(0).toMap().value(QStringLiteral("id")).toString();
    }
    // Counts the orders of every restaurant, straight from the store, so it can be compared
    // before, during and after an outage.
    qint64 ordersStored() { return await(service(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).size(); }

    // The kitchen's Orders tab, loaded.
    OrdersTabState& openKitchenTab()
    {
        // The backend is set for the whole process, and before the tab is made, so that the tab
        // works as the kitchen's terminal and not as the counter's.
        setBackend(kitchen.get());
        UserAccess access;
        // The access is put together by hand from the stored restaurant row, with the cook's role,
        // instead of going through the app's sign-in.
        access.restaurants << RestaurantSummary::fromRow(
            await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurant).single()));
        access.rolesByRestaurantId.insert(restaurant, QStringLiteral("cook"));
        tab = std::make_unique<OrdersTabState>(access.restaurants.first(), access);
        // Counts loads by the step from not loading to loading, because changed can fire several
        // times within one load. Seen as false, true, true, false, the state counts as one load.
        // The connection is made before start() so that the first load is followed too.
        QObject::connect(tab.get(), &OrdersTabState::changed, [this] {
            if (tab->isLoading() && !wasLoading)
                ++loadsStarted;
            wasLoading = tab->isLoading();
        });
        tab->start();
        // Both conditions are needed: the rows must be in and the tab must have its channel, or a
        // later order might go unheard. It is an EXPECT because ASSERT returns without a value,
        // which a function returning a reference cannot do.
        EXPECT_TRUE(waitUntil([this] { return !tab->isLoading() && tab->ordersChannel(); }));
        server->drain(*kitchen);
        return *tab;
    }
    bool tabShows(const QString& orderId) const
    {
        for (const OrderSummary& order : tab->orders()) {
            if (order.id == orderId)
                return true;
        }
        return false;
    }

    MemoryPreferences prefs;
    // Points at the clock that useManualClock() hands out; the fixture does not own it.
    ManualClock* clock = nullptr;
    std::unique_ptr<ServedBackend> server;
    std::unique_ptr<RemoteBackend> counter;
    std::unique_ptr<RemoteBackend> kitchen;
    std::unique_ptr<OrdersTabState> tab;
    // Loads begun since the tab was opened, its first one included. Tests note the value
    // beforehand and compare the difference.
    int loadsStarted = 0;
    // The loading state at the last changed signal, which lets the handler tell the start of a
    // load from a further signal within it.
    bool wasLoading = false;
    QString restaurant;
    QString waiter;
    QString cook;
    QString tea;
};

// Follows one order across both terminals: written by the counter, announced to the kitchen, and
// shown by the tab after a single reload.
TEST_F(TerminalsTest, AnOrderPlacedAtTheCounterReachesTheKitchensOrdersTab)
{
    openKitchenTab();
    ASSERT_TRUE(tab->orders().isEmpty());
    // Noted after the tab has opened, so its first load is not taken for the one the order causes.
    const int loadsBefore = loadsStarted;

    const QString orderId = placeOrder(*counter, QStringLiteral("Table 7"));
    ASSERT_FALSE(orderId.isEmpty());
    // The change event arrives without any call from the kitchen; the tab
    // then reloads after its own 850 ms delay.
    ASSERT_TRUE(waitUntil([this] { return tab->isRefreshPending(); }));
    // The pending reload waits on the manual clock, so exactly 850 ms makes it due, and without
    // this line the wait below would run out.
    clock->advance(850);
    ASSERT_TRUE(waitUntil([&] { return tabShows(orderId); }));
    // One order costs one reload; a higher count would mean that its events were not gathered into
    // a single refresh.
    EXPECT_EQ(loadsStarted, loadsBefore + 1);
    EXPECT_EQ(tab->orders().first().reference, QStringLiteral("Table 7"));
}

// The same call refused the same way through the server as in the store
// itself, and nothing written.
TEST_F(TerminalsTest, ACookOnAnotherTerminalIsRefusedWhatTheStoreRefusesACook)
{
    // The call takes the common Backend type, so the very same lambda can run against the
    // kitchen's client and against the store itself.
    struct Case {
        const char* what;
        std::function<QCoro::Task<QVariant>(Backend&)> call;
    };
    const QString id = restaurant;
    // Gives row calls the same result type as procedure calls, so that both fit in one list. The
    // lambda captures nothing and takes the task by value, so the coroutine's own frame holds what
    // it needs while suspended.
    const auto asVariant = [](QCoro::Task<Rows> task) -> QCoro::Task<QVariant> {
        const Rows rows = co_await std::move(task);
        co_return QVariant::fromValue(rows);
    };
    const QList<Case> cases{
        {"place an order", [this, id](Backend& b) { return b.rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(id, tea, QStringLiteral("T1"))); }},
        {"insert an order row", [asVariant, id](Backend& b) { return asVariant(b.from(QStringLiteral("orders")).insert({{"restaurant_id", id}, {"order_type", "dine_in"}})); }},
        {"add a menu item", [asVariant, id](Backend& b) { return asVariant(b.from(QStringLiteral("menu_items")).insert({{"restaurant_id", id}, {"name", "Coffee"}, {"base_price", 30.0}})); }},
        {"change the charges", [asVariant, id](Backend& b) { return asVariant(b.from(QStringLiteral("restaurant_order_settings")).upsert({{{"restaurant_id", id}, {"delivery_charge", 0.0}}}, QStringLiteral("restaurant_id"))); }},
        {"change the admin passcode", [id](Backend& b) { return b.rpc(QStringLiteral("kobu_change_admin_passcode"), {{"p_restaurant_id", id}, {"p_current_passcode", "7316"}, {"p_new_passcode", "1234"}}); }},
    };
    // Turns a refusal into a value that can be compared; a call that went through gives nullopt,
    // which the assertions below report as a failure.
    const auto refusal = [](QCoro::Task<QVariant> task) -> std::optional<BackendError> {
        try {
            await(std::move(task));
        } catch (const BackendError& error) {
            return error;
        }
        return std::nullopt;
    };
    // Row counts of four tables, read past the server, so a row added or removed by a refused call
    // shows up as a difference.
    const auto snapshot = [this] {
        return QList<qint64>{ordersStored(),
                             qint64(await(service(QStringLiteral("menu_items")).select(QStringLiteral("id")).execute()).size()),
                             qint64(await(service(QStringLiteral("restaurant_order_settings")).select(QStringLiteral("id")).execute()).size()),
                             qint64(await(service(QStringLiteral("restaurant_branding")).select(QStringLiteral("id")).execute()).size())};
    };
    const QList<qint64> before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The call goes through the server first, as the cook signed in on the kitchen's client.
        // Then the store takes on the same cook for the direct call, and drops that identity again
        // before the next case.
        const std::optional<BackendError> remote = refusal(c.call(*kitchen));
        store().actAsUser(cook);
        const std::optional<BackendError> local = refusal(c.call(store()));
        store().actAsUser({});
        // These two are ASSERTs because the comparisons below read both optionals, which must hold
        // a value.
        ASSERT_TRUE(local.has_value()) << "the store let a cook do it";
        ASSERT_TRUE(remote.has_value()) << "the server let a cook do it";
        // Text and code must both match, so a terminal's user reads the same refusal as someone
        // working on the store directly.
        EXPECT_EQ(remote->message(), local->message());
        EXPECT_EQ(remote->code(), local->code());
    }
    EXPECT_EQ(snapshot(), before);
}

// Sets up a second restaurant with a member, an item and an order of its own, then tries reads and
// subscriptions from the first restaurant's counter.
TEST_F(TerminalsTest, AMemberOfOneRestaurantFindsNothingOfAnotherOverTheWire)
{
    const QString other = createRestaurant(QStringLiteral("Spice Route"));
    const QString otherWaiter = createMember(other, QStringLiteral("waiter"));
    const QString otherTea = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", other}, {"name", "Tea"}, {"base_price", 25.0}, {"stock_count", 50}})
                                 .value("id")
                                 .toString();
    auto outsider = server->newClient();
    server->actAs(*outsider, otherWaiter);
    // Both ids are passed, since the defaults would name the first restaurant and its tea.
    const QString theirs = placeOrder(*outsider, QStringLiteral("T9"), other, otherTea);
    ASSERT_FALSE(theirs.isEmpty());

    // Reads: nothing of the other restaurant, asked outright (refused) or by filter.
    try {
        // Naming the other restaurant in the filter is answered with an error. The query by order
        // id below names no restaurant, and there the row is simply left out of the result.
        await(counter->from(QStringLiteral("orders")).select(QStringLiteral("*")).eq(QStringLiteral("restaurant_id"), other).execute());
        ADD_FAILURE() << "another restaurant's orders were read";
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code(), QLatin1String(errorcode::notMember));
    }
    EXPECT_TRUE(await(counter->from(QStringLiteral("orders")).select(QStringLiteral("*")).eq(QStringLiteral("id"), theirs).execute()).isEmpty());
    // No filter at all, and still empty: the one order so far is the outsider's, so any item found
    // here would be theirs.
    EXPECT_TRUE(await(counter->from(QStringLiteral("order_items")).select(QStringLiteral("*")).execute()).isEmpty());
    // Two restaurants are stored by now, and the waiter sees one.
    EXPECT_EQ(await(counter->from(QStringLiteral("restaurants")).select(QStringLiteral("id")).execute()).size(), 1);

    // Subscriptions: one on the other restaurant's filter, one on every
    // order; only this restaurant's order is heard.
    QStringList heardOther;
    // Keeps restaurant ids, where the list above keeps order ids, so the final comparison shows
    // whose orders were heard.
    QStringList heardAll;
    counter->channel(QStringLiteral("probe-other"))
        ->onChange(QStringLiteral("*"), QStringLiteral("orders"), QStringLiteral("restaurant_id=eq.") + other,
                   [&](const ChangeEvent& change) { heardOther << change.newRow.value("id").toString(); })
        .subscribe();
    counter->channel(QStringLiteral("probe-all"))
        ->onChange(QStringLiteral("*"), QStringLiteral("orders"), {},
                   [&](const ChangeEvent& change) { heardAll << change.newRow.value("restaurant_id").toString(); })
        .subscribe();
    // The subscriptions are settled before any order is placed; otherwise silence could mean that
    // the channel was not listening yet.
    server->drain(*counter);
    placeOrder(*outsider, QStringLiteral("T10"), other, otherTea);
    placeOrder(*counter, QStringLiteral("T1"));
    // Commit order: the other restaurant's order went first, so once ours
    // is heard, theirs would have been too.
    ASSERT_TRUE(waitUntil([&] { return !heardAll.isEmpty(); }));
    // A last chance for a stray event to arrive before the test concludes that none came.
    server->drain(*counter);
    EXPECT_TRUE(heardOther.isEmpty());
    EXPECT_EQ(heardAll, QStringList{restaurant});
}

// Takes both terminals through an outage: each announces it once, failed orders are not sent
// later, and the kitchen's tab reloads a single time on recovery.
TEST_F(TerminalsTest, StoppedServerClientsSayItOnceRecoverAndReloadOnce)
{
    openKitchenTab();
    const QString before = placeOrder(*counter, QStringLiteral("Table 1"));
    ASSERT_TRUE(waitUntil([this] { return tab->isRefreshPending(); }));
    clock->advance(850);
    ASSERT_TRUE(waitUntil([&] { return tabShows(before); }));
    // The spies start after the first order has come through, so what they count belongs to the
    // outage.
    QSignalSpy counterDown(counter.get(), &RemoteBackend::unreachable);
    QSignalSpy kitchenDown(kitchen.get(), &RemoteBackend::unreachable);
    QSignalSpy kitchenUp(kitchen.get(), &RemoteBackend::reachable);
    const int loadsBefore = loadsStarted;
    const qint64 storedBefore = ordersStored();

    server->stop();
    // The test makes no call from the kitchen here; it has to notice the stop by itself. The
    // counter is tested the other way, through calls that fail.
    ASSERT_TRUE(waitUntil([&] { return kitchenDown.count() == 1; }));
    EXPECT_EQ(kitchenDown.first().first().toString(),
              QStringLiteral("Cannot reach the Kobu server at %1. Retrying...").arg(server->server().url()));
    // Calls fail at once, saying nothing was saved; nothing is kept to send later.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            placeOrder(*counter, QStringLiteral("Lost"));
            ADD_FAILURE() << "an order was reported placed while the server was down";
        } catch (const BackendError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("the Kobu server at %1 cannot be reached. Nothing was saved; do it again once "
                                                      "the server is back.")
                                           .arg(server->server().url()));
            EXPECT_EQ(error.code(), QLatin1String(errorcode::unreachable));
        }
    }
    // Two failed orders, one announcement: the signal marks the change to unreachable, not each
    // failure.
    EXPECT_EQ(counterDown.count(), 1);

    server->restart();
    // The counter's return is checked by its state and the kitchen's by its signal, as the reload
    // that follows depends on the kitchen having come back.
    ASSERT_TRUE(waitUntil([&] { return kitchenUp.count() == 1 && counter->isReachable(); }));
    // The kitchen's tab reloads once for what it may have missed.
    ASSERT_TRUE(waitUntil([this] { return tab->isRefreshPending(); }));
    clock->advance(850);
    // Waits for the end of the load as well as its start, so that the rows checked below are the
    // reloaded ones.
    ASSERT_TRUE(waitUntil([&] { return loadsStarted == loadsBefore + 1 && !tab->isLoading(); }));
    // The same count as before the stop: neither of the two refused orders was kept and sent after
    // the restart.
    EXPECT_EQ(ordersStored(), storedBefore);
    EXPECT_TRUE(tabShows(before));

    // Both terminals are live again.
    const QString after = placeOrder(*counter, QStringLiteral("Table 2"));
    ASSERT_TRUE(waitUntil([this] { return tab->isRefreshPending(); }));
    clock->advance(850);
    ASSERT_TRUE(waitUntil([&] { return tabShows(after); }));
    // The counts still stand at one, so coming back and working again did not announce a second
    // outage.
    EXPECT_EQ(kitchenDown.count(), 1);
    EXPECT_EQ(counterDown.count(), 1);
}

// With the server stopped, each kind of call fails at once with words that
// follow an action's own ("Could not ...: "): a write says that nothing was
// saved, a read that nothing could be loaded, a check only to try again.
TEST_F(TerminalsTest, WithTheServerStoppedEachCallSaysWhatBecameOfIt)
{
    const QString address = server->server().url();
    // The three texts differ in what they say of the data. Each case names the one it expects, so
    // a read must not claim that nothing was saved, and a write must not leave it open.
    const QString saved = QStringLiteral("the Kobu server at %1 cannot be reached. Nothing was saved; do it again once the server is back.").arg(address);
    const QString loaded = QStringLiteral("the Kobu server at %1 cannot be reached, so nothing could be loaded. Try again once the "
                                          "server is back.")
                               .arg(address);
    const QString asked = QStringLiteral("the Kobu server at %1 cannot be reached. Try again once the server is back.").arg(address);
    struct Case {
        const char* what;
        std::function<QCoro::Task<>(RemoteBackend&)> call;
        QString expected;
    };
    const QString id = restaurant;
    // Drops the result of a call, whatever its type, so that rows, variants and sessions can share
    // one Case type.
    const auto done = [](auto task) -> QCoro::Task<> { co_await std::move(task); };
    // The wording follows what a call does and not how it is made: three of these are procedures,
    // and they expect saved, loaded and asked in turn. The sign-in needs no matching account, as
    // it never reaches a server.
    const QList<Case> cases{
        {"place an order", [&](RemoteBackend& b) { return done(b.rpc(QStringLiteral("create_pos_order_with_stock"), posOrderParams(id, tea, QStringLiteral("T1")))); }, saved},
        {"add a menu item", [&](RemoteBackend& b) { return done(b.from(QStringLiteral("menu_items")).insert({{"restaurant_id", id}, {"name", "Coffee"}, {"base_price", 30.0}})); }, saved},
        {"change a price", [&](RemoteBackend& b) { return done(b.from(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).update({{"base_price", 25.0}})); }, saved},
        {"upload a picture", [&](RemoteBackend& b) { return done(b.storage().upload(QStringLiteral("restaurant-menu-images"), id + QStringLiteral("/tea.png"), QByteArray("\x89PNG\r\n\x1a\n", 8), UploadOptions{})); }, saved},
        {"read the orders", [&](RemoteBackend& b) { return done(b.from(QStringLiteral("orders")).select(QStringLiteral("*")).execute()); }, loaded},
        {"read the menu", [&](RemoteBackend& b) { return done(b.rpc(QStringLiteral("get_menu_items_safe"), {{"p_restaurant_id", id}})); }, loaded},
        {"check the admin passcode", [&](RemoteBackend& b) { return done(b.rpc(QStringLiteral("verify_restaurant_admin_passcode"), {{"p_restaurant_id", id}, {"p_passcode", "7316"}})); }, asked},
        {"sign in", [&](RemoteBackend& b) { return done(b.auth().signInWithPassword(QStringLiteral("waiter@example.test"), QStringLiteral("secret"))); }, asked},
    };
    const qint64 ordersBefore = ordersStored();
    // Reads the price along with the id, so the refused price change would show as well as an
    // added item.
    const auto itemsStored = [this] { return await(service(QStringLiteral("menu_items")).select(QStringLiteral("id, base_price")).execute()); };
    const Rows itemsBefore = itemsStored();
    server->stop();
    // Here the counter knows of the outage before its first call, so the cases test the answer of
    // a client that is already marked unreachable.
    ASSERT_TRUE(waitUntil([&] { return !counter->isReachable(); }));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            await(c.call(*counter));
            ADD_FAILURE() << "a call went through while the server was down";
        } catch (const BackendError& error) {
            EXPECT_EQ(error.message(), c.expected);
            EXPECT_EQ(error.code(), QLatin1String(errorcode::unreachable));
        }
    }
    // Read from the store while the server is still down, which service queries allow.
    EXPECT_EQ(ordersStored(), ordersBefore);
    EXPECT_EQ(itemsStored(), itemsBefore);
}

// The server drops a kept connection left idle; a terminal's next call,
// made at once or after it noticed, goes through once, with no outage said.
TEST_F(TerminalsTest, ACallOnAConnectionTheServerDroppedWhileIdleGoesThroughOnce)
{
    QSignalSpy counterDown(counter.get(), &RemoteBackend::unreachable);
    // First pass: the call is made before the client has handled the closed connection. Second
    // pass: processEvents lets it notice first. The two take different paths in the client and
    // must end alike.
    for (const bool noticedFirst : {false, true}) {
        // This order leaves a used connection behind for the server to drop.
        placeOrder(*counter, QStringLiteral("Before"));
        const qint64 storedBefore = ordersStored();
        // One second beyond the server's own idle limit, taken from its constant so that the test
        // follows a change of it.
        clock->advance(HttpServer::idleTimeoutMs + 1000);
        if (noticedFirst)
            processEvents();
        const QString placed = placeOrder(*counter, QStringLiteral("After the drop"));
        EXPECT_FALSE(placed.isEmpty()) << noticedFirst;
        // Exactly one more: the order was neither lost with the dropped connection nor written
        // twice by a repeated attempt. The streamed flag tells which pass failed.
        EXPECT_EQ(ordersStored(), storedBefore + 1) << noticedFirst;
    }
    EXPECT_EQ(counterDown.count(), 0);
    EXPECT_TRUE(counter->isReachable());
}

// The kitchen's live alerts over a stopped server: what was written while
// it was down raises one alert once it is back, and a gap with nothing
// missed raises none.
TEST_F(TerminalsTest, LiveAlertsCatchUpOnceOnWhatTheyMissedWhileTheServerWasDown)
{
    // Stands in for the real player and notes each sound asked for, so the test can count them.
    struct RecordingSound : SoundPlayer {
        QStringList played;
        void play(const QString& assetPath) override { played << assetPath; }
        void stop() override { }
    } sound;
    QList<KobuWindowsInAppAlert> shown;
    QObject listener;
    // Undoes the process-wide settings even when an ASSERT leaves the test early. It is declared
    // after the sound and the listener, so it is destroyed before them, while the player it takes
    // away still exists.
    struct Detach {
        ~Detach()
        {
            detachKobuForegroundOrderRealtimeNotifications();
            kobuWindowsInAppAlertNotifier().setValue(std::nullopt);
            setSoundPlayer(nullptr);
        }
    } detach;
    setSoundPlayer(&sound);
    // The notifier also signals when its value is cleared, as the clean-up does, so an empty value
    // is skipped.
    QObject::connect(&kobuWindowsInAppAlertNotifier(), &KobuWindowsInAppAlertNotifier::changed, &listener, [&shown] {
        if (kobuWindowsInAppAlertNotifier().value())
            shown << *kobuWindowsInAppAlertNotifier().value();
    });
    // The backend is set before the alerts are attached, so that they listen as the kitchen.
    setBackend(kitchen.get());
    attachKobuForegroundOrderRealtimeNotifications(
        RestaurantSummary::fromRow(await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), restaurant).single())));
    server->drain(*kitchen);
    placeOrder(*counter, QStringLiteral("Table 1"));
    ASSERT_TRUE(waitUntil([&] { return shown.size() == 1; }));
    QSignalSpy kitchenDown(kitchen.get(), &RemoteBackend::unreachable);
    QSignalSpy kitchenUp(kitchen.get(), &RemoteBackend::reachable);

    server->stop();
    ASSERT_TRUE(waitUntil([&] { return kitchenDown.count() == 1; }));
    // The manual clock does not move by itself; this puts the missed order a second after the stop
    // on it.
    clock->advance(1000);
    // Written straight into the store, as no terminal can place an order while the server is down.
    // The number 77 is what the alert's text is checked for below.
    const QString missed = seedOne(QStringLiteral("orders"),
                                   {{"restaurant_id", restaurant}, {"order_type", "dine_in"}, {"order_number", 77}, {"grand_total", 120.0}})
                               .value("id")
                               .toString();
    server->restart();
    ASSERT_TRUE(waitUntil([&] { return kitchenUp.count() == 1 && shown.size() == 2; }));
    EXPECT_EQ(shown.last().title, QStringLiteral("New order received"));
    EXPECT_EQ(shown.last().orderId, missed);
    EXPECT_TRUE(shown.last().message.startsWith(QStringLiteral("ORD-77 • "))) << shown.last().message.toStdString();
    // Two equal entries, one sound for each alert: the first order's and the missed one's.
    EXPECT_EQ(sound.played, QStringList(2, QStringLiteral("audio/kobu_new_order.wav")));

    // A second outage in which nothing is written. Neither the first order nor the one already
    // caught up on may be announced again.
    server->stop();
    ASSERT_TRUE(waitUntil([&] { return kitchenDown.count() == 2; }));
    server->restart();
    ASSERT_TRUE(waitUntil([&] { return kitchenUp.count() == 2; }));
    server->drain(*kitchen);
    processEvents();
    EXPECT_EQ(shown.size(), 2);

    // Live again, and the next alert is that order's.
    const QString next = placeOrder(*counter, QStringLiteral("Table 2"));
    // The wait ends at three or more, so a surplus alert is reported by the comparison below
    // instead of as a wait that ran out.
    ASSERT_TRUE(waitUntil([&] { return shown.size() >= 3; }));
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.last().orderId, next);
}

// Plays a terminal that is closed while signed in and opened again after its session was ended on
// the server.
TEST_F(TerminalsTest, AKeptSessionTheServerNoLongerKnowsEndsAtStart)
{
    RemoteOptions keeping = quickRemoteOptions();
    keeping.persistSession = true;
    auto before = server->newClient(keeping);
    server->actAs(*before, waiter);
    // Copied out before the client is destroyed, since ending the session needs the token.
    const QString token = before->auth().currentSession()->accessToken;
    before.reset();
    // Signed out elsewhere meanwhile (a password change ends every session).
    store().runAsStoreNow(authjobs::endSession, {{"token", token}});

    // The same options let the new client find the kept session. It gives the session up once the
    // server does not know it, which takes a moment, hence the wait.
    auto restarted = server->newClient(keeping);
    ASSERT_TRUE(waitUntil([&] { return !restarted->auth().currentSession(); }));
    // A third client has no session from the moment it is made, with no waiting, so the session
    // was removed from where it is kept and not just from the second client's memory.
    EXPECT_TRUE(RemoteBackend(server->server().url(), keeping).auth().currentSession() == std::nullopt);
}

// A menu import of thousands of items is one call, well above a call's
// usual 2 MB: the server takes it from a manager's session and writes all of
// it in one transaction, or none of it.
TEST_F(TerminalsTest, AMenuImportOfThousandsGoesThroughWholeOrNotAtAll)
{
    std::unique_ptr<RemoteBackend> office = server->newClient();
    server->actAs(*office, createMember(restaurant, QStringLiteral("manager")));
    // 300 characters on each of 5,000 items make 1.5 MB; the other fields carry the call past 2
    // MB, as asserted below.
    const QString description(300, QLatin1Char('d'));
    QVariantList entries;
    for (int i = 1; i <= 5000; ++i) {
        QVariantList variants;
        // Every tenth item has two variants: 500 items, 1,000 variants.
        if (i % 10 == 0)
            variants = {QVariantMap{{"name", "Half"}, {"price", 40.0}, {"is_available", true}, {"vavu_type", "veg"}, {"sort_order", 1}},
                        QVariantMap{{"name", "Full"}, {"price", 70.0}, {"is_available", true}, {"vavu_type", "veg"}, {"sort_order", 2}}};
        // The section is i % 12, from 0 to 11, so 12 categories have to be created.
        entries.append(QVariantMap{
            {"category", QStringLiteral("Section %1").arg(i % 12)},
            {"item", QVariantMap{{"name", QStringLiteral("Dish %1").arg(i)}, {"description", description}, {"image_url", QVariant()},
                                 {"base_price", 40.0 + i % 50}, {"stock_enabled", true}, {"stock_count", 10}, {"is_available", true},
                                 {"vavu_type", "veg"}, {"sac_code", "996331"}, {"gst_percent", 5.0}, {"is_active", true},
                                 {"sort_order", i}}},
            {"variants", variants}});
    }
    const auto params = [this](const QVariantList& items) {
        return QVariantMap{{"p_restaurant_id", restaurant}, {"p_replace", true}, {"p_items", items}};
    };
    // Guards the test itself: with a smaller body the import would pass under the usual limit and
    // prove nothing about its own.
    ASSERT_GT(wire::toJson(params(entries)).size(), KobuServer::maximumCallBytes);
    const auto itemsStored = [this] {
        return await(service(QStringLiteral("menu_items")).select(QStringLiteral("id")).eq(QStringLiteral("restaurant_id"), restaurant).execute())
            .size();
    };
    const qsizetype before = itemsStored();

    // The last item is refused: the 4,999 before it are not written either.
    QVariantList broken = entries;
    // The values in a QVariant are copies, so each level is taken out, changed and put back. The
    // list is a copy as well, and entries stays whole for the import that has to succeed.
    QVariantMap last = broken.last().toMap();
    QVariantMap nameless = last.value("item").toMap();
    // Two spaces, not an empty string: a name of blanks counts as no name.
    nameless.insert("name", "  ");
    last.insert("item", nameless);
    broken.last() = last;
    EXPECT_EQ(refusalText(office->rpc(QString::fromLatin1(wire::menuImportProcedure), params(broken))),
              QStringLiteral("Enter the item name."));
    // The count is unchanged although p_replace was set, so the refused import did not clear the
    // old menu either.
    EXPECT_EQ(itemsStored(), before);

    const QVariantMap answer = await(office->rpc(QString::fromLatin1(wire::menuImportProcedure), params(entries))).toMap();
    EXPECT_EQ(answer.value("item_ids").toList().size(), 5000);
    EXPECT_EQ(answer.value("variant_count").toLongLong(), 1000);
    EXPECT_EQ(answer.value("created_categories").toList().size(), 12);
    // The tea was never ordered: replacing removed it.
    EXPECT_EQ(itemsStored(), 5000);
    EXPECT_EQ(await(service(QStringLiteral("menu_variants")).select(QStringLiteral("id")).eq(QStringLiteral("restaurant_id"), restaurant).execute())
                  .size(),
              1000);

    // Beyond the import's own limit it is refused before it is sent.
    QVariantList huge = entries;
    // 7,000 characters on 5,000 items make 35,000,000 bytes, above the 33,554,432 of 32 MB by the
    // descriptions alone.
    const QString padding(7000, QLatin1Char('p'));
    for (QVariant& entry : huge) {
        QVariantMap fields = entry.toMap();
        QVariantMap item = fields.value("item").toMap();
        item.insert("description", padding);
        fields.insert("item", item);
        entry = fields;
    }
    EXPECT_EQ(refusalText(office->rpc(QString::fromLatin1(wire::menuImportProcedure), params(huge))),
              QStringLiteral("The request body is larger than 32 MB."));
    // The earlier import is still whole after the refusal.
    EXPECT_EQ(itemsStored(), 5000);
}

// Requests no client of ours would send, straight to the server.
TEST_F(TerminalsTest, BadRequestsGetAClearErrorAndChangeNothing)
{
    // The counter's own session, used where a case must fail for another reason than the session.
    const QString token = counter->auth().currentSession()->accessToken;
    // A session of the same user that ran out a while ago.
    const QString expired = wire::sessionFromMap(store()
                                                     .runAsStoreNow(authjobs::sessionWithoutPassword,
                                                                    {{"id", counter->auth().currentSession()->user.id}})
                                                     .toMap())
                                .accessToken;
    const auto sessionsOf = [this](const QString& accessToken) { return storedSessions(store(), accessToken); };
    // Moves the expiry into the past directly in the table. The row is found by the token's hash,
    // since that is the column the table has for it.
    store().runAsStoreNow(
        [](StoreTransaction& transaction, const QVariantMap& args) -> QVariant {
            transaction.sql("UPDATE auth_sessions SET expires_at = ? WHERE access_token_hash = ?",
                            {"2020-01-01T00:00:00.000Z", accounts::tokenHash(args.value("token").toString())});
            return {};
        },
        {{"token", expired}});
    // A session that ran out stays stored until something uses it; this makes the count of 0 at
    // the end mean that the requests removed it.
    ASSERT_EQ(sessionsOf(expired), 1);
    // A request that is in order by itself, so the cases sent with a missing, unknown or expired
    // token are refused for the token.
    const QByteArray insert = R"({"kind":"insert","table":"orders","rows":[{"restaurant_id":")" + restaurant.toUtf8()
                              + R"(","order_type":"dine_in"}]})";
    struct Case {
        const char* what;
        QString path;
        QByteArray body;
        QString token;
        int status;
        QString message;
    };
    QByteArray oversized = insert;
    // The padding goes in just before the closing brace, so the body stays valid JSON and is
    // refused for its size alone.
    oversized.insert(oversized.size() - 1, ",\"pad\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"");
    // An empty message means that any text will do. The import without a session is 3 MB, above
    // the usual limit, yet expects 401 and not 413: its larger allowance depends on the session,
    // so that is looked at first.
    const QList<Case> cases{
        {"malformed body", "query", R"({"kind":"insert","table":"orders","rows":[{)", token, 400,
         "The request body is not valid JSON."},
        {"not an object", "query", "[1,2]", token, 400, "Malformed request: the body must be a JSON object"},
        {"unknown table", "query", R"({"kind":"select","table":"secrets","columns":"*"})", token, 404, {}},
        {"oversized body", "query", oversized, token, 413, "The request body is larger than 2 MB."},
        {"menu import without a session", QStringLiteral("rpc/") + QLatin1String(wire::menuImportProcedure),
         QByteArray(3 * 1024 * 1024, ' '), {}, 401, {}},
        {"missing token", "query", insert, {}, 401, {}},
        {"unknown token", "query", insert, QStringLiteral("not-a-session"), 401, "Your session has ended. Sign in again."},
        {"missing token, procedure", "rpc/create_pos_order_with_stock", wire::toJson(posOrderParams(restaurant, tea, "T")), {}, 401, {}},
        {"expired token, procedure", "rpc/create_pos_order_with_stock", wire::toJson(posOrderParams(restaurant, tea, "T")),
         expired, 401, "Your session has ended. Sign in again."},
        {"expired token, query", "query", insert, expired, 401, "Your session has ended. Sign in again."},
    };
    const qint64 before = ordersStored();
    QNetworkAccessManager network;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QNetworkRequest request(QUrl(server->server().url() + QStringLiteral("/v1/") + c.path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // With no token the header is left out altogether, which is a different case from a token
        // the server does not know.
        if (!c.token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + c.token.toLatin1());
        std::unique_ptr<QNetworkReply> reply(network.post(request, c.body));
        ASSERT_TRUE(waitUntil([&] { return reply->isFinished(); }));
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status);
        // A refusal too has a JSON object as its body, with a message that must not be empty
        // whatever the status.
        const QVariantMap answer = wire::objectFromJson(reply->readAll());
        const QString message = answer.value(QStringLiteral("message")).toString();
        EXPECT_FALSE(message.isEmpty());
        if (!c.message.isEmpty()) {
            EXPECT_EQ(message, c.message);
        }
        // The message has to name the table that was asked for.
        if (QString::fromLatin1(c.what) == QLatin1String("unknown table")) {
            EXPECT_TRUE(message.contains(QStringLiteral("secrets"))) << message.toStdString();
        }
    }
    EXPECT_EQ(ordersStored(), before);
    // A menu import above its own limit is refused from its head alone.
    QTcpSocket raw;
    // A plain socket can announce a length without sending a body, which the network manager used
    // above would not do.
    raw.connectToHost(QHostAddress::LocalHost, server->server().port());
    ASSERT_TRUE(raw.waitForConnected(30000));
    // The announced length is one byte over the limit, and nothing follows the blank line, so an
    // answer can come from the head alone.
    raw.write("POST /v1/rpc/" + QByteArray(wire::menuImportProcedure) + " HTTP/1.1\r\nHost: kobu\r\nAuthorization: Bearer "
              + token.toLatin1() + "\r\nContent-Type: application/json\r\nContent-Length: "
              + QByteArray::number(wire::maximumMenuImportBytes + 1) + "\r\n\r\n");
    QByteArray refused;
    // The answer may arrive in pieces, so they are gathered until the text is complete.
    ASSERT_TRUE(waitUntil([&] {
        refused += raw.readAll();
        return refused.contains("larger than 32 MB");
    })) << refused.toStdString();
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 413")) << refused.toStdString();
    raw.abort();
    // The expired session is gone; the live one still works.
    EXPECT_EQ(sessionsOf(expired), 0);
    // Removing the expired session left the other session of the same user alone.
    EXPECT_EQ(sessionsOf(token), 1);
    // The server still answers properly afterwards.
    EXPECT_FALSE(placeOrder(*counter, QStringLiteral("Table 3")).isEmpty());
}

} // namespace
} // namespace kobu::test
