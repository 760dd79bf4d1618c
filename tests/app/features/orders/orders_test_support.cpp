/*
 * Supplies the scripted answers, the counting tab state and the fixtures that the orders tests run
 * on. A test fills the prompt queues, opens a tab, seeds rows and then reads what the signal
 * handlers gathered in the fixture's message lists and counters. The tab holds a pointer to the
 * fixture's prompts and works against the fixture's backend, so it has to be destroyed before the
 * backend is torn down. Because answers arrive asynchronously, the helpers process events until a
 * condition holds instead of reading results straight away.
 */
#include "tests/app/features/orders/orders_test_support.h"

#include "app/shared/bill/orders_day.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "backend/client/realtime.h"
#include "tests/support/member_access.h"
#include "tests/support/test_support.h"

#include <QCoreApplication>

#include <ctime>

namespace kobu::test {

// The offered dates are ignored. One queued answer is used up per call, and an empty queue gives
// nullopt just as a queued nullopt does.
QCoro::Task<std::optional<QDate>> ScriptedPrompts::pickOrdersDate(QDate, QDate, QDate)
{
    std::optional<QDate> answer;
    if (!dates.empty()) {
        answer = dates.front();
        dates.pop_front();
    }
    co_return answer;
}

QCoro::Task<std::optional<QString>> ScriptedPrompts::askCancelPasscode()
{
    // Counted before the queue is looked at, so a request without a scripted answer is still seen.
    ++passcodeRequests;
    std::optional<QString> answer;
    if (!passcodes.empty()) {
        answer = passcodes.front();
        passcodes.pop_front();
    }
    co_return answer;
}

QCoro::Task<std::optional<Row>> ScriptedPrompts::pickOwner(Rows owners)
{
    // Recorded even when no choice is queued, so a non-empty list shows that the picker was
    // opened.
    lastOfferedOwners = owners;
    std::optional<Row> answer;
    if (!ownerChoices.empty()) {
        if (ownerChoices.front())
            answer = owners.value(*ownerChoices.front());
        ownerChoices.pop_front();
    }
    co_return answer;
}

QCoro::Task<bool> ScriptedPrompts::confirmChangedMergedBill(QString message, QString confirmText)
{
    // The button text comes first: "Print" and "Total changed" are kept as "Print: Total changed".
    changedBillMessages << confirmText + QStringLiteral(": ") + message;
    bool answer = false;
    if (!changedBillAnswers.empty()) {
        answer = changedBillAnswers.front();
        changedBillAnswers.pop_front();
    }
    co_return answer;
}

QCoro::Task<> CountingOrdersTabState::printKotOnAccept(OrderSummary acceptedOrder)
{
    printedKots << acceptedOrder;
    co_return;
}

bool waitForCondition(const std::function<bool()>& condition)
{
    // The limit is in milliseconds. Inside this free function the name finds the shared helper,
    // not the fixture's template, which itself forwards here.
    return waitUntil(condition, 20000);
}

void OrdersFixture::SetUp()
{
    // The old zone is saved before it is overwritten, and tzset makes the C library reread TZ
    // before the base fixture starts.
    m_previousTz = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    BackendFixture::SetUp();
    setPreferences(&prefs);
    manualClock = &useManualClock();
    restaurantId = createRestaurant(QStringLiteral("Lotus Kitchen"));
    // eventsSeen is counted on this channel of the fixture's own, for all three tables together,
    // so it also rises when no tab is open.
    RealtimeChannel* counter = backend().channel(QStringLiteral("orders-test-events"));
    for (const char* table : {"orders", "order_items", "merged_orders"})
        counter->onChange(QStringLiteral("*"), QLatin1String(table), {}, [this](const ChangeEvent&) { ++eventsSeen; });
    counter->subscribe();
}

void OrdersFixture::TearDown()
{
    // The tab goes first, while the backend, the preferences and the prompts it was given still
    // exist.
    state.reset();
    BackendFixture::TearDown();
    setPreferences(nullptr);
    // A null array means TZ was not set at all, which differs from set but empty, so it is removed
    // rather than written back.
    if (m_previousTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", m_previousTz);
    tzset();
}

void CounterPrintFixture::SetUp()
{
    OrdersFixture::SetUp();
    // Read before the next line replaces it. The notifier is reached through a free function and
    // outlives the fixture, so TearDown has to put this value back.
    previousPrinter = thermalPrinterSettingsNotifier().value();
    thermalPrinterSettingsNotifier().setValue({QStringLiteral("Counter"), QString(), QStringLiteral("80")});
    signInAs(QStringLiteral("manager"));
    enableGst();
}

void CounterPrintFixture::TearDown()
{
    thermalPrinterSettingsNotifier().setValue(previousPrinter);
    OrdersFixture::TearDown();
}

RestaurantSummary OrdersFixture::restaurantSummary(const QString& id)
{
    return storedRestaurantSummary(*this, id.isEmpty() ? restaurantId : id);
}

UserAccess OrdersFixture::signInAs(const QString& role, const QString& id)
{
    SignedInMember member = signInNewMember(*this, id.isEmpty() ? restaurantId : id, role);
    // Holds the latest member only; a second sign-in overwrites it.
    userId = member.userId;
    return member.access;
}

CountingOrdersTabState& OrdersFixture::openTab(const QString& role)
{
    const UserAccess access = signInAs(role);
    // Opening another tab destroys the previous one, so a reference returned by an earlier call
    // must not be used afterwards.
    state = std::make_unique<CountingOrdersTabState>(restaurantSummary(), access);
    state->setPrompts(&prompts);
    QObject::connect(state.get(), &OrdersTabState::snackRequested, [this](const QString& message, bool isError) {
        (isError ? errors : snacks) << message;
    });
    // changed can fire several times during one load, so only a step from not loading to loading
    // counts: readings of false, true, true, false, true add two. The flag is shared because the
    // handler outlives this function.
    auto wasLoading = std::make_shared<bool>(false);
    QObject::connect(state.get(), &OrdersTabState::changed, [this, wasLoading] {
        if (state->isLoading() && !*wasLoading)
            ++loadsStarted;
        *wasLoading = state->isLoading();
    });
    // Started last, so that the first load already finds the prompts set and both handlers
    // connected.
    state->start();
    EXPECT_TRUE(waitUntil([this] { return !state->isLoading() && state->ordersChannel(); }));
    return *state;
}

Row OrdersFixture::seedOrder(qint64 number, const QString& status, const QDateTime& createdUtc, const Row& extra,
                             const QString& id)
{
    const QString owner = id.isEmpty() ? restaurantId : id;
    // Taken before the inserts, because the order and its item each raise one event: with 4 seen
    // so far, the wait at the end is for 6.
    const int eventsBefore = eventsSeen;
    Row row{{QStringLiteral("restaurant_id"), owner},
            {QStringLiteral("order_number"), number},
            {QStringLiteral("order_type"), QStringLiteral("dine_in")},
            {QStringLiteral("customer_note"), QStringLiteral("Table %1").arg(number)},
            {QStringLiteral("status"), status},
            {QStringLiteral("grand_total"), 250.0},
            {QStringLiteral("created_at"), isoUtc(createdUtc)}};
    // Extra values replace the defaults under the same key, so a status given here wins over the
    // status argument.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    const Row order = seedOne(QStringLiteral("orders"), row);
    // The item needs the id the stored order was given, so it comes second. Its 2 x 125 matches
    // the default grand total of 250.
    seedOne(QStringLiteral("order_items"), {{QStringLiteral("order_id"), order.value(QStringLiteral("id"))},
                                            {QStringLiteral("restaurant_id"), owner},
                                            {QStringLiteral("item_name"), QStringLiteral("Masala Dosa")},
                                            {QStringLiteral("unit_price"), 125.0},
                                            {QStringLiteral("quantity"), 2}});
    // Change events reach only a signed-in session.
    if (backend().auth().currentSession())
        awaitEvents(eventsBefore + 2);
    return order;
}

void OrdersFixture::useLanPrinter(quint16 port, const QString& paper)
{
    const QString base = kobuNexaPrinterPrefPrefixForRestaurant(restaurantId) + QStringLiteral("_lan");
    prefs.setValue(kobuActivePrinterModePrefKey(restaurantId), QStringLiteral("lan"));
    prefs.setValue(base + QStringLiteral("_host"), QStringLiteral("127.0.0.1"));
    prefs.setValue(base + QStringLiteral("_port"), port);
    prefs.setValue(base + QStringLiteral("_paper"), paper);
}

void OrdersFixture::enableGst()
{
    seedOne(QStringLiteral("restaurant_order_settings"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                          {QStringLiteral("gst_enabled"), true},
                                                          {QStringLiteral("cgst_split_percent"), 50.0},
                                                          {QStringLiteral("sgst_split_percent"), 50.0}});
}

QString OrdersFixture::storedStatus(const QString& orderId)
{
    return stringValue(await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).single()).value(QStringLiteral("status")));
}

OrderSummary OrdersFixture::reloadedOrder(OrdersTabState& tab, const QString& orderId)
{
    // Returns a copy, which stays usable after the tab's list is loaded again.
    await(tab.resetOrdersToToday());
    for (const OrderSummary& order : tab.orders()) {
        if (order.id == orderId)
            return order;
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and an empty order returned.
    ADD_FAILURE() << "order not loaded";
    return {};
}

const OrderSummary* OrdersFixture::findLoaded(const QString& orderId) const
{
    // Needs an open tab. The result points at the list's entry, so copy it before anything reloads
    // the orders.
    for (const OrderSummary& order : state->orders()) {
        if (order.id == orderId)
            return &order;
    }
    return nullptr;
}

void OrdersFixture::awaitEvents(int total)
{
    EXPECT_TRUE(waitUntil([this, total] { return eventsSeen >= total; }));
}

void OrdersFixture::settle()
{
    // The first drain lets waiting events start a load, the wait sees that load out, and the
    // second drain delivers what it raised. Without a tab the wait ends at once.
    drainEvents();
    waitUntil([this] { return !state || !state->isLoading(); });
    drainEvents();
}

} // namespace kobu::test
