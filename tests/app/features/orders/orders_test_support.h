#pragma once

#include "app/features/orders/orders_tab_state.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "platform/preferences.h"
#include "tests/support/backend_fixture.h"

#include <QStringList>

#include <deque>
#include <memory>

namespace kobu::test {

// Answers the tab's questions from queues the test fills.
class ScriptedPrompts : public OrdersTabPrompts {
public:
    std::deque<std::optional<QDate>> dates;
    std::deque<std::optional<QString>> passcodes;
    // Index into the offered owners; nullopt dismisses.
    std::deque<std::optional<int>> ownerChoices;
    Rows lastOfferedOwners;
    int passcodeRequests = 0;
    // Answers to "print or share a changed merged bill?"; none declines.
    std::deque<bool> changedBillAnswers;
    QStringList changedBillMessages;

    QCoro::Task<std::optional<QDate>> pickOrdersDate(QDate, QDate, QDate) override;
    QCoro::Task<std::optional<QString>> askCancelPasscode() override;
    QCoro::Task<std::optional<Row>> pickOwner(Rows owners) override;
    QCoro::Task<bool> confirmChangedMergedBill(QString message, QString confirmText) override;
};

// A state that counts the KOTs it would print on acceptance.
class CountingOrdersTabState : public OrdersTabState {
public:
    using OrdersTabState::OrdersTabState;
    QList<OrderSummary> printedKots;

protected:
    QCoro::Task<> printKotOnAccept(OrderSummary acceptedOrder) override;
};

// One restaurant, a signed-in member of the chosen role, a manual clock in
// Berlin time (a zone with clock changes) and in-memory preferences.
class OrdersFixture : public BackendFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Signs in a new member of the restaurant and gives the access record.
    UserAccess signInAs(const QString& role, const QString& restaurantId = {});
    RestaurantSummary restaurantSummary(const QString& restaurantId = {});
    // A started state for the role; returns once its first load ended.
    CountingOrdersTabState& openTab(const QString& role);

    // Seeds an order (stored status) created at the given UTC time, with
    // one line of `quantity` items.
    Row seedOrder(qint64 number, const QString& status, const QDateTime& createdUtc, const Row& extra = {},
                  const QString& restaurantId = {});
    QString storedStatus(const QString& orderId);
    // This device prints the restaurant's documents on a network printer.
    void useLanPrinter(quint16 port, const QString& paper = QStringLiteral("80"));
    // The restaurant bills GST, its two shares half and half.
    void enableGst();
    const OrderSummary* findLoaded(const QString& orderId) const;
    // The tab reloads today's orders; the one with this id as it loaded
    // (a test failure when it did not).
    static OrderSummary reloadedOrder(OrdersTabState& tab, const QString& orderId);

    // Processes events until the condition holds (the store answers from its
    // own thread); false after twenty real seconds.
    template <typename Predicate>
    bool waitUntil(Predicate condition);
    void settle();

    ManualClock* manualClock = nullptr;
    MemoryPreferences prefs;
    QString restaurantId;
    QString userId;
    std::unique_ptr<CountingOrdersTabState> state;
    ScriptedPrompts prompts;
    QStringList snacks;
    QStringList errors;
    int loadsStarted = 0;
    // Change events the tab's channel delivered so far.
    int eventsSeen = 0;
    // Waits until this many change events were delivered in all.
    void awaitEvents(int total);

private:
    QByteArray m_previousTz;
};

// A GST restaurant whose manager prints on this device's 80 mm counter
// printer; the device's printer setting comes back afterwards.
class CounterPrintFixture : public OrdersFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    ThermalPrinterSettings previousPrinter;
};

bool waitForCondition(const std::function<bool()>& condition);

template <typename Predicate>
bool OrdersFixture::waitUntil(Predicate condition)
{
    return waitForCondition(condition);
}

} // namespace kobu::test
