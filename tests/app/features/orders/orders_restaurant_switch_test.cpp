/*
 * Runs each order action against a tab that is switched to a second restaurant while the action
 * waits, and checks that nothing lands on the wrong one. SetUp gives both restaurants a local
 * printer and fills a set of callbacks; runCase adds printer counts to them and hands them with
 * one case to runTabSwitchCase. The test's table supplies how to prepare each order and which
 * action to start. Printer counts, messages and order numbers carry on from case to case, so
 * checks compare against counts taken during the run.
 */
#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/order_documents.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/row_values.h"
#include "platform/share/document_share.h"
#include "tests/app/features/orders/orders_test_support.h"
#include "tests/support/member_access.h"
#include "tests/support/recording_share.h"
#include "tests/support/slowed_store.h"
#include "tests/support/tab_switch.h"
#include "tests/support/test_support.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace kobu::test {
namespace {

// A receipt printer on 127.0.0.1 that counts its jobs. catchUp() takes the
// connections the system already holds for it, so a count taken at any
// moment includes every job a client had started by then.
class CountingPrinter : public QTcpServer {
public:
    CountingPrinter()
    {
        // Port 0 lets the system choose a free port, so two printers can run side by side. The
        // chosen one is read back with serverPort().
        listen(QHostAddress::LocalHost, 0);
        QObject::connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++connections;
                // Received bytes are read and dropped; a job is counted by its connection, not by
                // its content.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
                QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    ++closed;
                    // The socket is deleted later because this runs inside one of its own signals.
                    socket->deleteLater();
                });
            }
        });
    }
    int catchUp()
    {
        // A timeout of 0 does not block. Each successful call emits newConnection, whose handler
        // above raises the count, and the loop stops once no connection is waiting.
        while (waitForNewConnection(0)) {
        }
        return connections;
    }
    int connections = 0;
    // Equals connections once every accepted job has hung up, which is how settling is detected.
    int closed = 0;
};

// Every order action of the tab, run while the store answers late and the
// shell hands the tab another restaurant during one of the action's waits.
class OrdersRestaurantSwitchTest : public OrdersFixture {
protected:
    void SetUp() override
    {
        OrdersFixture::SetUp();
        setDocumentShare(&share);
        // Saved before the tests touch the printer settings, so TearDown can put the value back.
        previousPrinter = thermalPrinterSettingsNotifier().value();
        secondId = createRestaurant(QStringLiteral("Second Kitchen"), QStringLiteral("second-kitchen"));
        access = signInAs(QStringLiteral("manager"));
        // The signed-in user becomes a manager of the second restaurant too, so the switch goes to
        // a restaurant they belong to.
        joinRestaurant(*this, access, userId, secondId, QStringLiteral("manager"));
        // Both restaurants print their kitchen tickets on acceptance, each
        // on its own printer.
        usePrinter(restaurantId, firstPrinter.serverPort());
        usePrinter(secondId, secondPrinter.serverPort());
        await(saveNexaAutoPrintKotOnAcceptSetting(restaurantId, true));
        await(saveNexaAutoPrintKotOnAcceptSetting(secondId, true));
        // The owner tab case answers its prompt with index 0, so there has to be an owner to
        // choose.
        seedOne(QStringLiteral("kobu_restaurant_owners"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                           {QStringLiteral("name"), QStringLiteral("Arun")},
                                                           {QStringLiteral("share_percent"), 100.0},
                                                           {QStringLiteral("is_active"), true}});

        switching.fixture = this;
        switching.firstId = restaurantId;
        switching.secondId = secondId;
        switching.share = &share;
        switching.open = [this] { openFreshTab(); };
        // The second restaurant's summary is built once here and kept by value, so the switch
        // itself needs no lookup at that moment.
        switching.switchToSecond = [this, second = restaurantSummary(secondId)] { tab->setRestaurant(second); };
        switching.messages = [this] { return messages; };
        // Settled means the tab is not loading and each job accepted by the first printer has
        // closed. With three connections and two closed it keeps waiting, so a late job is counted
        // before the checks.
        switching.settle = [this] {
            ASSERT_TRUE(waitUntil([this] { return !tab->isLoading(); }));
            EXPECT_TRUE(waitUntil([this] { return firstPrinter.closed == firstPrinter.catchUp(); }));
        };
        // ORD-900 is the order seeded for the second restaurant, so another number in the list
        // came from elsewhere. An empty list passes as well.
        switching.showsSecondOnly = [this] {
            EXPECT_EQ(tab->restaurant().id, secondId);
            EXPECT_FALSE(tab->isSaving());
            for (const OrderSummary& order : tab->orders())
                EXPECT_EQ(order.order_number, QStringLiteral("ORD-900")) << "another restaurant's order in the list";
        };
    }
    void TearDown() override
    {
        // The tab goes first, while the share and the printer settings it may use are still those
        // of the test.
        tab.reset();
        setDocumentShare(nullptr);
        thermalPrinterSettingsNotifier().setValue(previousPrinter);
        OrdersFixture::TearDown();
    }

    // Writes the network printer preferences under keys built from the restaurant's id, so the two
    // restaurants keep separate ports and a ticket's printer shows which settings were used.
    void usePrinter(const QString& restaurant, quint16 port)
    {
        const QString base = kobuNexaPrinterPrefPrefixForRestaurant(restaurant) + QStringLiteral("_lan");
        prefs.setValue(kobuActivePrinterModePrefKey(restaurant), QStringLiteral("lan"));
        prefs.setValue(base + QStringLiteral("_host"), QStringLiteral("127.0.0.1"));
        prefs.setValue(base + QStringLiteral("_port"), port);
        prefs.setValue(base + QStringLiteral("_paper"), QStringLiteral("80"));
    }

    // A fresh tab on the first restaurant showing today's orders.
    void openFreshTab()
    {
        // The new tab is built before the assignment destroys the previous one. It starts on the
        // first restaurant again, whatever the last run switched to.
        tab = std::make_unique<OrdersTabState>(restaurantSummary(), access);
        // Prompts and the message connection are in place before start(), so nothing the first
        // load asks or reports is missed.
        tab->setPrompts(&prompts);
        QObject::connect(tab.get(), &OrdersTabState::snackRequested, [this](const QString& message, bool) { messages << message; });
        tab->start();
        ASSERT_TRUE(waitUntil([this] { return !tab->isLoading() && tab->ordersChannel(); }));
    }

    OrderSummary loaded(const Row& row) { return reloadedOrder(*tab, row.value(QStringLiteral("id")).toString()); }

    // The number goes up before use, so each seeded order is new: 1, then 2, and so on. Prepare
    // steps can therefore run repeatedly without reusing an order.
    Row seedNext(const QString& status, const Row& extra = {}) { return seedOrder(++number, status, manualClock->nowUtc(), extra); }

    Rows auditRows(const QString& restaurant, const QString& action)
    {
        return await(service(QStringLiteral("audit_logs"))
                         .eq(QStringLiteral("restaurant_id"), restaurant)
                         .eq(QStringLiteral("action"), action)
                         .execute());
    }

    // One row of the table: prepare sets up the order, act starts the action as a coroutine, and
    // auditAction names the log entry tied to it. The two flags come last, so a row ending in
    // false, true shares without printing.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::function<QCoro::Task<>()> act;
        QString auditAction;
        // Prints or shares one document when nothing interferes.
        bool prints = false;
        bool shares = false;
    };

    void runCase(const Case& c)
    {
        // The callbacks below hold references to these locals, so they are valid only until this
        // method returns. The next runCase replaces them before using them.
        int firstJobsBefore = 0;
        int firstJobsAtSwitch = 0;
        // Wraps the opening from SetUp to take a starting count after the fresh tab has loaded.
        // The printer's total grows across runs, so a run that starts at 4 must end at 5 when it
        // prints once.
        switching.open = [this, &firstJobsBefore] {
            openFreshTab();
            firstJobsBefore = firstPrinter.catchUp();
        };
        // Jobs begun before the switch are legitimate, so the count is frozen at that moment and
        // later compared for equality.
        switching.atSwitch = [this, &firstJobsAtSwitch] { firstJobsAtSwitch = firstPrinter.catchUp(); };
        switching.alsoCheck = [&](bool switched) {
            // Nothing is printed on the second restaurant's printer, nor on
            // the first's once the tab shows the second.
            EXPECT_EQ(secondPrinter.catchUp(), 0);
            // After a switch the case may or may not have printed already, so only growth since
            // then is an error. Without a switch, a printing case must add exactly one job, which
            // shows that the action really prints.
            if (switched) {
                EXPECT_EQ(firstPrinter.catchUp(), firstJobsAtSwitch) << "printed after the switch";
            } else if (c.prints) {
                EXPECT_EQ(firstPrinter.catchUp(), firstJobsBefore + 1) << "not printed";
            }
        };
        // The prints flag is not passed on, since alsoCheck above deals with it; sharing is left
        // to the common runner.
        runTabSwitchCase(switching, {c.name, c.prepare, c.act, c.auditAction, c.shares});
    }

    RecordingShare share;
    ThermalPrinterSettings previousPrinter;
    CountingPrinter firstPrinter;
    CountingPrinter secondPrinter;
    QString secondId;
    UserAccess access;
    SwitchingTab switching;
    std::unique_ptr<OrdersTabState> tab;
    // Collects the snack texts of the tabs opened during a test; the switching callback hands out
    // a copy.
    QStringList messages;
    qint64 number = 0;
};

TEST_F(OrdersRestaurantSwitchTest, NoOrderActionActsOnTheRestaurantShownAfterIt)
{
    // The second restaurant has an order of its own on its board.
    seedOrder(900, QStringLiteral("pending"), manualClock->nowUtc(), {}, secondId);
    // Taken after ORD-900 is seeded, so the snapshot includes that order and can serve as the
    // second restaurant's expected state.
    switching.secondRows = restaurantRows(store(), secondId);
    const Row completed{{QStringLiteral("order_completed"), true}};
    // Marking a payment complete starts from an order that already has a method and amounts, here
    // 250 in cash and 0 by UPI.
    const Row completedPaid{{QStringLiteral("order_completed"), true},
                            {QStringLiteral("payment_method"), QStringLiteral("Cash")},
                            {QStringLiteral("payment_cash_amount"), 250.0},
                            {QStringLiteral("payment_upi_amount"), 0.0}};
    // Shared by the table's lambdas by reference: prepare fills them, and act reads whatever the
    // latest prepare loaded.
    OrderSummary order;
    OrderSummary other;
    // Returns a prepare step without running it. Status and extra are copied because the arguments
    // are gone by the time the step runs, while order is written through its reference.
    const auto one = [&](const QString& status, const Row& extra = {}) {
        return [&, status, extra] { order = loaded(seedNext(status, extra)); };
    };
    const Case cases[] = {
        {"accept, with its kitchen ticket", one(QStringLiteral("pending")),
         [&] { return tab->updateOrderStatus(order, QStringLiteral("Accepted")); }, QStringLiteral("order.status.accepted"), true},
        {"accept an order cancelled elsewhere",
         [&] {
             // The order is loaded first and cancelled in the store afterwards, so the copy passed
             // to the action still says pending. This tests acceptance from an outdated copy.
             order = loaded(seedNext(QStringLiteral("pending")));
             await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), order.id).update({{QStringLiteral("status"), QStringLiteral("cancelled")}}));
         },
         [&] { return tab->updateOrderStatus(order, QStringLiteral("Accepted")); }, {}},
        {"complete", one(QStringLiteral("ready")), [&] { return tab->completeOrder(order); }, QStringLiteral("order.completed")},
        {"owner tab",
         [&] {
             order = loaded(seedNext(QStringLiteral("ready")));
             // assign replaces leftover answers, so each run starts with exactly one owner choice.
             prompts.ownerChoices.assign({0});
         },
         [&] { return tab->openOwnerTabDialog(order); }, QStringLiteral("order.owner_tabbed")},
        {"payment method", one(QStringLiteral("served"), completed), [&] { return tab->setPaymentMethod(order, QStringLiteral("Cash")); },
         QStringLiteral("order.payment_method_set")},
        {"payment complete", one(QStringLiteral("served"), completedPaid), [&] { return tab->markPaymentComplete(order); },
         QStringLiteral("order.payment_completed")},
        {"cancel with the passcode",
         [&] {
             order = loaded(seedNext(QStringLiteral("pending")));
             prompts.passcodes.assign({QStringLiteral("7316")});
         },
         [&] { return tab->cancelOrderWithPasscode(order); }, QStringLiteral("order.cancelled")},
        {"edit",
         [&] {
             order = loaded(seedNext(QStringLiteral("pending")));
             // The edit must be open before an item can be increased. The increase gives saving a
             // real change to write.
             tab->openEdit(order);
             tab->increaseEditItem(order.items.first().id);
         },
         [&] { return tab->saveEditedOrder(); }, QStringLiteral("order.edited")},
        {"merge",
         [&] {
             // Both orders are seeded before the first is loaded, and both are selected only after
             // the merge view opens.
             const Row first = seedNext(QStringLiteral("ready"));
             other = loaded(seedNext(QStringLiteral("ready")));
             order = loaded(first);
             tab->openMergeView();
             tab->toggleMergeOrder(order.id);
             tab->toggleMergeOrder(other.id);
         },
         [&] { return tab->mergeSelectedOrdersIntoOne(); }, QStringLiteral("merged_order.created")},
        {"print the receipt", one(QStringLiteral("ready")), [&] { return tab->printOrderDocument(order, OrderPdfDocumentType::receipt); },
         QStringLiteral("order.bill_printed"), true},
        {"share the receipt", one(QStringLiteral("ready")), [&] { return tab->shareOrderDocument(order, OrderPdfDocumentType::receipt); },
         QStringLiteral("order.bill_shared"), false, true},
        {"print the daily closing report", [] {}, [&] { return tab->printDailyClosingReport(); },
         QStringLiteral("daily_closing_report.printed"), true},
        {"share the daily closing report", [] {}, [&] { return tab->shareDailyClosingReport(); },
         QStringLiteral("daily_closing_report.shared"), false, true},
    };
    // The cases run in sequence on one fixture, each through its own fresh tabs, so seeded orders
    // and printer totals of earlier cases are still there in later ones.
    for (const Case& c : cases)
        runCase(c);
}

} // namespace
} // namespace kobu::test
