// The POS tab of a terminal whose kobu-server (on 127.0.0.1) stops and
// starts again, worked through its widgets as a waiter at the counter.
#include "app/features/pos/ui/pos_menu_page.h"
#include "app/features/pos/ui/pos_parts.h"
#include "app/features/pos/ui/pos_tab.h"
#include "app/shared/utils/row_values.h"
#include "tests/app/features/pos/pos_test_support.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

namespace kobu::test {
namespace {

// Runs the POS page as a client of a server that the tests can stop and start, with the store
// behind it still open to direct reads. One dish is on the menu, at 240 with 5 percent GST.
class PosOutageTest : public PosPageFixture {
protected:
    bool servesThroughServer() const override { return true; }
    void SetUp() override
    {
        PosPageFixture::SetUp();
        biryani = seedItem(QStringLiteral("Veg Biryani"), seedCategory(QStringLiteral("Mains")), 240, 20,
                           {{QStringLiteral("gst_percent"), 5.0}, {QStringLiteral("sac_code"), QStringLiteral("996331")}});
        setGst(true);
    }
    void TearDown() override
    {
        // Comes before the base teardown, because the hold and its queue belong to this fixture
        // and must be gone from the store before the rest is taken down.
        releaseAnswers();
        PosPageFixture::TearDown();
    }

    RemoteBackend& terminal() { return served()->client(); }
    QString address() { return served()->server().url(); }
    QString message() const { return tab->snackOverlay()->message(); }
    // Read past the server, which may be stopped.
    qint64 ordersStored() { return await(store().service().from(QStringLiteral("orders")).select(QStringLiteral("id")).execute()).size(); }

    // From the moment the terminal is back, the store's answers wait.
    void holdAnswersOnceBack()
    {
        // The hold starts only at the signal that the server can be reached again, so reads made
        // before that are not kept waiting. The holder object is the connection's context, which
        // lets releaseAnswers remove just this connection.
        QObject::connect(&terminal(), &Backend::reachable, &holder, [this] {
            store().setAnswerHold([this](std::function<void()> answer) { held << std::move(answer); });
        });
    }
    // The order matters: first the connection goes, so that a later signal cannot bring the hold
    // back, then the hold itself, and only then do the waiting answers run. A second call finds an
    // empty list and does nothing more.
    void releaseAnswers()
    {
        QObject::disconnect(&terminal(), nullptr, &holder, nullptr);
        store().setAnswerHold(nullptr);
        // The list is emptied before the first answer runs, so the loop walks its own copy even if
        // an answer leads to further ones.
        for (const std::function<void()>& answer : std::exchange(held, {}))
            answer();
    }

    // Waits for the quantity to rise by one, so the next step sees the dish in the cart. A failed
    // assertion here leaves only this helper, and the test itself goes on.
    void addToCart(const QString& itemId)
    {
        QWidget* card = visible<QWidget>(QStringLiteral("pos-menu-item-card-") + itemId);
        ASSERT_NE(card, nullptr);
        const qint64 before = state->cartQuantityForMenuItem(itemId);
        press(card->findChild<QToolButton*>(QStringLiteral("pos-item-add")));
        ASSERT_TRUE(waitUntil([&] { return state->cartQuantityForMenuItem(itemId) == before + 1; }));
    }
    void checkOut(const QString& table)
    {
        press(tab->menuPage()->cartBar()->nextButton());
        ASSERT_TRUE(waitUntil([this] { return visible<QLineEdit>(QStringLiteral("pos-order-name")) != nullptr; }));
        type(visible<QLineEdit>(QStringLiteral("pos-order-name")), table);
    }
    // Looks for the visible row labelled exactly "Total" and gives an empty text when there is
    // none, so that a caller can keep asking until the bill is drawn.
    QString total() const
    {
        for (QWidget* row : tab->findChildren<QWidget*>(QStringLiteral("pos-total-line"))) {
            const QString label = row->findChild<QLabel*>(QStringLiteral("pos-total-label"))->text();
            if (row->isVisible() && label == QLatin1String("Total"))
                return row->findChild<QLabel*>(QStringLiteral("pos-total-value"))->text();
        }
        return {};
    }
    // Only presses the button. The outcome comes later, so each caller waits for the message.
    void placeOrder() { press(visible<QPushButton>(QStringLiteral("pos-place-order"))); }

    QString biryani;
    QObject holder;
    QList<std::function<void()>> held;
};

TEST_F(PosOutageTest, AnOrderPlacedWhileTheServerIsStoppedIsNotSavedAndSaysSoThenGoesThroughOnceItIsBack)
{
    POSTabState& pos = showTab();
    addToCart(biryani);
    checkOut(QStringLiteral("Table 4"));
    // Stopped only once the cart is filled and the checkout open, so that placing the order is the
    // step that meets the outage.
    ASSERT_TRUE(stopServer());

    placeOrder();
    const QString notSaved = QStringLiteral("Could not place POS order: the Kobu server at %1 cannot be reached. Nothing was saved; "
                                            "do it again once the server is back.")
                                 .arg(address());
    ASSERT_TRUE(waitUntil([&] { return message() == notSaved; })) << message().toStdString();
    // The message can show before the placing has ended, so this is waited for separately.
    ASSERT_TRUE(waitUntil([&] { return !pos.isPlacingOrder(); }));
    EXPECT_TRUE(tab->snackOverlay()->isError());
    // The checkout and its cart are kept, which is why the order can be placed again below without
    // being entered anew.
    EXPECT_EQ(pos.currentView(), QStringLiteral("checkout"));
    EXPECT_EQ(pos.cartQuantityForMenuItem(biryani), 1);
    EXPECT_EQ(ordersStored(), 0);
    // A read that fails says it could not load, never that it was not saved.
    await(pos.refreshFromShell());
    EXPECT_EQ(message(), QStringLiteral("Could not load POS menu: the Kobu server at %1 cannot be reached, so nothing could be "
                                        "loaded. Try again once the server is back.")
                             .arg(address()));

    ASSERT_TRUE(startServer());
    // Lets the work that follows the server's return finish first. The next test places an order
    // before that and is told to wait.
    ASSERT_TRUE(settle());
    placeOrder();
    ASSERT_TRUE(waitUntil([&] { return message() == QStringLiteral("ORD-1 placed successfully for Table 4."); }))
        << message().toStdString();
    EXPECT_EQ(ordersStored(), 1);
}

// The dish changed in the Menu while the counter's POS was on another tab;
// the server stopped and the POS was opened, its refresh failing quietly.
// Back, the POS sells nothing from the menu it held until its reload has
// answered, then bills the dish at the price and GST the menu now holds.
TEST_F(PosOutageTest, BackFromAnOutageThePosBillsTheDishAsTheMenuNowHoldsIt)
{
    POSTabState& pos = showTab();
    const RestaurantSummary shop = pos.restaurant();
    const UserAccess access = pos.access();
    ASSERT_DOUBLE_EQ(shownItem(biryani)->gst_percent, 5);
    // Makes the POS inactive before the dish changes, with the restaurant and access kept to make
    // it active again later.
    pos.setInputs(shop, access, false);
    // A second client, acting as a manager, changes the dish, so the POS has no part in the
    // change.
    std::unique_ptr<RemoteBackend> office = served()->newClient();
    served()->actAs(*office, createMember(restaurantId, QStringLiteral("manager")));
    await(office->from(QStringLiteral("menu_items"))
              .eq(QStringLiteral("id"), biryani)
              .update({{QStringLiteral("base_price"), 250.0}, {QStringLiteral("gst_percent"), 12.0}}));

    ASSERT_TRUE(stopServer());
    pos.setInputs(shop, access, true);
    ASSERT_TRUE(settle());
    processEvents();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    // Still the old price, which shows that the POS is working from the menu it held before the
    // outage.
    ASSERT_DOUBLE_EQ(shownItem(biryani)->base_price, 240);
    addToCart(biryani);
    checkOut(QStringLiteral("Table 9"));
    // 240 and 5 percent GST, 12, make 252.
    ASSERT_TRUE(waitUntil([&] { return total() == formatCurrency(252); })) << total().toStdString();

    // Must be in place before the server starts, or the reload could be answered before the order
    // is tried.
    holdAnswersOnceBack();
    ASSERT_TRUE(startServer());
    placeOrder();
    const QString reloading =
        QStringLiteral("The POS menu is reloading now that the Kobu server is back. Place the order again in a moment.");
    ASSERT_TRUE(waitUntil([&] { return message() == reloading; })) << message().toStdString();
    EXPECT_TRUE(tab->snackOverlay()->isError());
    EXPECT_FALSE(pos.isPlacingOrder());
    // The refusal leaves the button usable, so the cashier can try again without leaving the
    // checkout.
    EXPECT_TRUE(visible<QPushButton>(QStringLiteral("pos-place-order"))->isEnabled());
    releaseAnswers();
    // The dish is looked up anew each time and tested before use, as it may not be found while the
    // menu reloads.
    ASSERT_TRUE(waitUntil([&] { return shownItem(biryani) && shownItem(biryani)->base_price == 250; }));
    ASSERT_TRUE(settle());
    EXPECT_DOUBLE_EQ(shownItem(biryani)->gst_percent, 12);
    EXPECT_EQ(ordersStored(), 0);

    // The line was made from the old menu: the cashier sees the new bill first.
    placeOrder();
    ASSERT_TRUE(waitUntil([&] {
        return message() == QStringLiteral("Prices changed for: Veg Biryani. GST changed for: Veg Biryani. Check the bill and place the "
                                           "order again.");
    })) << message().toStdString();
    // The bill now follows the new menu: 250 and 12 percent GST, 30, make 280. The order is still
    // not stored, so the cashier has to agree to this amount by pressing again.
    ASSERT_TRUE(waitUntil([&] { return total() == formatCurrency(280); })) << total().toStdString();
    EXPECT_EQ(ordersStored(), 0);

    placeOrder();
    ASSERT_TRUE(waitUntil([&] { return message() == QStringLiteral("ORD-1 placed successfully for Table 9."); }))
        << message().toStdString();
    // Read straight from the store, so this checks what was saved and not what the POS shows.
    const Rows orders = await(store().service().from(QStringLiteral("orders")).execute());
    ASSERT_EQ(orders.size(), 1);
    EXPECT_DOUBLE_EQ(orders.first().value(QStringLiteral("grand_total")).toDouble(), 280);
    const Rows lines = await(
        store().service().from(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), orders.first().value(QStringLiteral("id"))).execute());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_DOUBLE_EQ(lines.first().value(QStringLiteral("unit_price")).toDouble(), 250);
    // The line keeps its own record of the rate, which must be the new 12 and not the 5 it was
    // first added with.
    EXPECT_DOUBLE_EQ(lines.first().value(QStringLiteral("gst_percent_snapshot")).toDouble(), 12);
}

} // namespace
} // namespace kobu::test
