// The POS tab worked through its own widgets, as a waiter at the counter.
#include "app/features/pos/ui/pos_checkout_page.h"
#include "app/features/pos/ui/pos_menu_page.h"
#include "app/features/pos/ui/pos_parts.h"
#include "app/features/pos/ui/pos_tab.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/collapsible.h"
#include "app/shared/widgets/mobile_section.h"
#include "app/shared/widgets/field_refusal.h"
#include "tests/app/features/pos/pos_test_support.h"
#include "tests/support/forwarding_backend.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace kobu::test {
namespace {

// The tests share a small menu: Thali at 150 with five in stock and variants at 180 and 120, and
// Tea at 20 with none in stock. A test that sells Tea first gives it stock through updateItem.
class PosPagesTest : public PosPageFixture {
protected:
    void SetUp() override
    {
        // Overriding SetUp replaces the base version, so it is called by hand here, ahead of the
        // seeding that builds on it.
        PosPageFixture::SetUp();
        const QString mains = seedCategory(QStringLiteral("Mains"));
        thali = seedItem(QStringLiteral("Thali"), mains, 150, 5);
        seedVariant(thali, QStringLiteral("Large"), 180);
        seedVariant(thali, QStringLiteral("Small"), 120);
        tea = seedItem(QStringLiteral("Tea"), mains, 20, 0);
    }
    // Finds the card by object name, which ends in the item's id. The result is null while the
    // card is not shown, and the search test relies on that to see an item filtered out. Look it
    // up again after a reload instead of keeping the pointer.
    QWidget* card(const QString& itemId) const { return visible<QWidget>(QStringLiteral("pos-menu-item-card-") + itemId); }
    // Reads the bill as the waiter sees it, one "label = value" text per row, for example "Total =
    // " followed by the formatted amount. Rows that exist but are hidden are skipped, because
    // findChildren returns those too. Nothing is cached, so the waits can call it until the bill
    // has caught up.
    QStringList totalLines() const
    {
        QStringList lines;
        for (QWidget* row : tab->findChildren<QWidget*>(QStringLiteral("pos-total-line"))) {
            if (row->isVisible())
                lines << row->findChild<QLabel*>(QStringLiteral("pos-total-label"))->text() + QStringLiteral(" = ")
                             + row->findChild<QLabel*>(QStringLiteral("pos-total-value"))->text();
        }
        return lines;
    }

    QString thali;
    QString tea;
};

// Follows one order from the menu to the stored row. One large Thali at 180 less a flat 30 gives
// 150, and that figure is checked on screen and again in the store.
TEST_F(PosPagesTest, AWaiterPicksAVariantAndPlacesAPickupOrderWithADiscount)
{
    POSTabState& pos = showTab();
    ASSERT_NE(card(thali), nullptr);
    // A sold-out item's button is off and says why on the card.
    QToolButton* soldOut = card(tea)->findChild<QToolButton*>(QStringLiteral("pos-item-add"));
    EXPECT_FALSE(soldOut->isEnabled());

    press(card(thali)->findChild<QToolButton*>(QStringLiteral("pos-item-add")));
    // The sheet may be destroyed when it closes, so it is held by a QPointer, which then turns
    // null instead of dangling.
    QPointer<QDialog> sheet = waitForDialog(QStringLiteral("Thali"));
    ASSERT_NE(sheet, nullptr);
    QList<QPushButton*> adds = sheet->findChildren<QPushButton*>(QStringLiteral("pos-variant-add"));
    ASSERT_EQ(adds.size(), 2);
    // The first button belongs to Large, the variant seeded first. The bill depends on it: with
    // Small the total after the discount would be 120 - 30 = 90, not 150.
    press(adds.first());
    ASSERT_TRUE(waitUntil([&] { return pos.cartQuantityForMenuItem(thali) == 1; }));
    // The cart's state and the sheet's widgets are awaited separately, so the next button is
    // looked up after the sheet shows the new quantity.
    ASSERT_TRUE(waitUntil([&] { return sheet->findChild<QLabel*>(QStringLiteral("pos-variant-quantity")) != nullptr; }));
    press(sheet->findChild<QPushButton*>(QStringLiteral("pos-cart-next")));
    ASSERT_TRUE(waitUntil([&] { return pos.currentView() == QStringLiteral("checkout"); }));
    // Either ending counts as closed: the dialog object is gone, or it still exists but is hidden.
    ASSERT_TRUE(waitUntil([&] { return !sheet || !sheet->isVisible(); }));

    processEvents();
    press(visible<QPushButton>(QStringLiteral("pos-order-type-Pickup")));
    // The phone field shows that the pickup form is in place, so the name is typed after the order
    // type has taken effect.
    ASSERT_TRUE(waitUntil([&] { return visible<QLineEdit>(QStringLiteral("Phone Number")) != nullptr; }));
    type(visible<QLineEdit>(QStringLiteral("pos-order-name")), QStringLiteral("Asha"));

    QPointer<MobileSection> discounts = visible<MobileSection>(QStringLiteral("pos-section-Discounts"));
    ASSERT_NE(discounts, nullptr);
    click(discounts->header());
    ASSERT_TRUE(waitUntil([&] { return visible<QLineEdit>(QStringLiteral("Flat discount amount")) != nullptr; }));
    // The section has to finish opening before its field is typed into. A null pointer also ends
    // the wait, since a section that no longer exists cannot be animating.
    ASSERT_TRUE(waitUntil([&] { return !discounts || !discounts->body()->isAnimating(); }));
    type(visible<QLineEdit>(QStringLiteral("Flat discount amount")), QStringLiteral("30"));
    ASSERT_TRUE(waitUntil([&] { return totalLines().contains(QStringLiteral("Discount = - ") + formatCurrency(30)); }));
    EXPECT_TRUE(totalLines().contains(QStringLiteral("Total = ") + formatCurrency(150)));

    press(visible<QPushButton>(QStringLiteral("pos-place-order")));
    ASSERT_TRUE(waitUntil([&] { return tab->snackOverlay()->message() == QStringLiteral("ORD-1 placed successfully for Asha."); }));
    ASSERT_TRUE(waitUntil([&] { return pos.currentView() == QStringLiteral("menu"); }));
    const Rows orders = storedOrders();
    ASSERT_EQ(orders.size(), 1);
    // The button says Pickup, but the order type is stored as takeaway.
    EXPECT_EQ(orders.first().value("order_type"), QStringLiteral("takeaway"));
    EXPECT_EQ(orders.first().value("customer_name"), QStringLiteral("Asha"));
    EXPECT_DOUBLE_EQ(orders.first().value("flat_discount").toDouble(), 30);
    EXPECT_DOUBLE_EQ(orders.first().value("grand_total").toDouble(), 150);
    // Selling a variant draws on the stock of the item itself: 5 - 1 = 4.
    EXPECT_EQ(storedItem(thali).value("stock_count").toLongLong(), 4);
    ASSERT_TRUE(waitUntil([&] { return visible<QLabel>(QStringLiteral("pos-status-text")) != nullptr; }));
    EXPECT_EQ(visible<QLabel>(QStringLiteral("pos-status-text"))->text(), QStringLiteral("ORD-1 placed successfully for Asha."));
}

// The search ignores case and outer spaces, so "  TE" keeps Tea and hides Thali. The second half
// puts Tea on sale and goes to checkout through the cart bar instead of the variant sheet.
TEST_F(PosPagesTest, SearchFiltersAsTheUserTypesAndTheCartBarLeadsToCheckout)
{
    POSTabState& pos = showTab();
    type(visible<QLineEdit>(QStringLiteral("pos-search")), QStringLiteral("  TE"));
    ASSERT_TRUE(waitUntil([&] { return card(thali) == nullptr; }));
    EXPECT_NE(card(tea), nullptr);
    // Filtering must leave the focus in the field, or the waiter's next letter would not reach it.
    EXPECT_TRUE(visible<QLineEdit>(QStringLiteral("pos-search"))->hasFocus());
    type(visible<QLineEdit>(QStringLiteral("pos-search")), QStringLiteral("zz"));
    // The message is found by its text among the tab's labels. The visibility check matters, as a
    // hidden label with the same text would otherwise end the wait too early.
    ASSERT_TRUE(waitUntil([&] {
        const QList<QLabel*> labels = tab->findChildren<QLabel*>();
        return std::any_of(labels.cbegin(), labels.cend(),
                           [](QLabel* label) { return label->isVisible() && label->text() == QStringLiteral("No matching items"); });
    }));

    pos.setSearchText(QString());
    updateItem(tea, {{QStringLiteral("stock_count"), 4}, {QStringLiteral("is_available"), true}});
    settle();
    processEvents();
    // The card is fetched afresh on every try, because the stock change can replace it. Its button
    // must be on as well, since a press on a disabled button does nothing.
    ASSERT_TRUE(waitUntil([&] { return card(tea) != nullptr && card(tea)->findChild<QToolButton*>(QStringLiteral("pos-item-add"))->isEnabled(); }));
    press(card(tea)->findChild<QToolButton*>(QStringLiteral("pos-item-add")));
    press(card(tea)->findChild<QToolButton*>(QStringLiteral("pos-item-add")));
    ASSERT_TRUE(waitUntil([&] { return pos.cartQuantityForMenuItem(tea) == 2; }));
    PosCartBar* bar = tab->menuPage()->cartBar();
    ASSERT_TRUE(waitUntil([&] { return bar->isShownCart() && bar->isVisible(); }));
    // The bar counts units, not cart lines: two presses on Tea make one line of quantity 2, shown
    // as "2 items".
    EXPECT_EQ(bar->findChildren<QLabel*>().first()->text(), QStringLiteral("2 items"));
    press(bar->nextButton());
    ASSERT_TRUE(waitUntil([&] { return pos.currentView() == QStringLiteral("checkout"); }));
}

// Two things are tracked here: isShownCart tells whether the bar is meant to be up, and isMoving
// whether it is still on its way. The checks are split between the moment the first changes and
// the moment the motion ends.
TEST_F(PosPagesTest, TheCartBarSlidesAndFadesInWithTheCartAndAwayWhenItEmpties)
{
    POSTabState& pos = showTab();
    PosCartBar* bar = tab->menuPage()->cartBar();
    EXPECT_FALSE(bar->isVisible());
    updateItem(tea, {{QStringLiteral("stock_count"), 4}, {QStringLiteral("is_available"), true}});
    settle();
    ASSERT_TRUE(waitUntil([&] { return card(tea) != nullptr && card(tea)->findChild<QToolButton*>(QStringLiteral("pos-item-add"))->isEnabled(); }));
    press(card(tea)->findChild<QToolButton*>(QStringLiteral("pos-item-add")));
    ASSERT_TRUE(waitUntil([&] { return bar->isShownCart() && bar->isVisible(); }));
    // Taken while the bar is still on its way up. Read after the next wait, it would equal the
    // final position and the comparison below would fail.
    const int below = bar->y();
    ASSERT_TRUE(waitUntil([&] { return !bar->isMoving(); }));
    // In place: 16 above the foot of the page, fully drawn.
    EXPECT_EQ(bar->geometry().bottom() + 1, tab->menuPage()->height() - 16);
    EXPECT_LT(bar->y(), below);
    EXPECT_DOUBLE_EQ(bar->opacity(), 1.0);
    EXPECT_FALSE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Tea was added once, so a single decrease empties the cart.
    pos.decreaseCartItem(pos.cartItems().first().key);
    ASSERT_TRUE(waitUntil([&] { return !bar->isShownCart(); }));
    // It lets taps through at once and keeps its last figures while it goes.
    EXPECT_TRUE(bar->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(bar->findChildren<QLabel*>().first()->text(), QStringLiteral("1 item"));
    ASSERT_TRUE(waitUntil([&] { return !bar->isMoving(); }));
    // Once the motion is over the bar is hidden, not merely transparent, and both opacity and
    // slide are back at 0.
    EXPECT_FALSE(bar->isVisible());
    EXPECT_DOUBLE_EQ(bar->opacity(), 0.0);
    EXPECT_DOUBLE_EQ(bar->slideProgress(), 0.0);
}

// The cart holds Thali - Large at 180 and Tea at 20, so the bill first shows 200. After the
// changes to 190 and 25 it must show 215. The first press is refused and brings the new prices
// into the bill; the second places the order at those prices.
TEST_F(PosPagesTest, APriceChangedAtAnotherTerminalStopsTheOrderUntilTheBillIsSeen)
{
    // Done before the tab opens, so the first menu load already has Tea on sale and no wait is
    // needed.
    updateItem(tea, {{QStringLiteral("stock_count"), 4}, {QStringLiteral("is_available"), true}});
    POSTabState& pos = showTab();
    // The variant's id is needed twice: to add the line to the cart, and later to change that
    // variant's price from the other terminal.
    QString large;
    for (const MenuVariantSummary& variant : shownItem(thali)->variants) {
        if (variant.name == QLatin1String("Large"))
            large = variant.id;
    }
    // The order of these two calls shows in the warning, which names Thali - Large before Tea.
    add(thali, large);
    add(tea);
    pos.goToCheckout();
    ASSERT_TRUE(waitUntil([&] { return visible<QLineEdit>(QStringLiteral("pos-order-name")) != nullptr; }));
    type(visible<QLineEdit>(QStringLiteral("pos-order-name")), QStringLiteral("T4"));
    ASSERT_TRUE(waitUntil([&] { return totalLines().contains(QStringLiteral("Total = ") + formatCurrency(200)); }));

    // The manager's terminal, through kobu-server, changes two prices.
    ServedBackend terminal(store());
    // The manager's client is served from the same store the counter reads, so its writes are real
    // changes to this menu and not a copy.
    std::unique_ptr<RemoteBackend> manager = terminal.newClient();
    terminal.actAs(*manager, createMember(restaurantId, QStringLiteral("manager")));
    // One base price and one variant price are changed, as they live in different tables and both
    // must be noticed.
    await(manager->from(QStringLiteral("menu_items")).eq(QStringLiteral("id"), tea).update({{QStringLiteral("base_price"), 25.0}}));
    await(manager->from(QStringLiteral("menu_variants")).eq(QStringLiteral("id"), large).update({{QStringLiteral("price"), 190.0}}));
    ASSERT_TRUE(settle());
    processEvents();

    press(visible<QPushButton>(QStringLiteral("pos-place-order")));
    const QString warning = QStringLiteral("Prices changed for: Thali - Large, Tea. Check the bill and place the order again.");
    ASSERT_TRUE(waitUntil([&] { return tab->snackOverlay()->message() == warning; })) << tab->snackOverlay()->message().toStdString();
    // The refused attempt has to be over before the button is pressed again below.
    ASSERT_TRUE(waitUntil([&] { return !pos.isPlacingOrder(); }));
    EXPECT_TRUE(storedOrders().isEmpty());
    EXPECT_EQ(pos.currentView(), QStringLiteral("checkout"));
    ASSERT_TRUE(waitUntil([&] { return totalLines().contains(QStringLiteral("Total = ") + formatCurrency(215)); }))
        << totalLines().join('|').toStdString();

    // Seen: placed at the prices shown.
    press(visible<QPushButton>(QStringLiteral("pos-place-order")));
    // The number is still ORD-1, so the refused attempt did not use one up.
    ASSERT_TRUE(waitUntil([&] { return tab->snackOverlay()->message() == QStringLiteral("ORD-1 placed successfully for T4."); }));
    const Rows orders = storedOrders();
    ASSERT_EQ(orders.size(), 1);
    EXPECT_DOUBLE_EQ(orders.first().value("grand_total").toDouble(), 215);
    QStringList lines;
    for (const Row& line : storedLines(orders.first().value("id").toString()))
        lines << line.value("item_name").toString() + QLatin1Char('=') + QString::number(line.value("unit_price").toDouble());
    // Sorted so that the check does not depend on the order in which the store returns the lines.
    // "Tea" comes before "Thali" because e sorts before h.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{"Tea=25", "Thali - Large=190"}));
}

// Two loads overlap here and the later one fails. The menu read by the earlier one must still be
// applied, because the later load brought nothing newer to protect.
TEST_F(PosPagesTest, ALoadAppliesUnlessANewerOneWasAppliedAndAFailedRefreshSaysSo)
{
    // Its channels hear nothing, so only the loads below read the menu.
    ProcedureRunningOut reads(store(), QStringLiteral("get_menu_items_safe"), QStringLiteral("disk full"));
    // Swapped in before the tab opens, so that the tab's menu reads go through the backend that
    // can run out.
    setBackend(&reads);
    POSTabState& pos = showTab();
    // Added after the first load, so its card can appear only if a later load is applied.
    const QString lassi = seedItem(QStringLiteral("Lassi"), seedCategory(QStringLiteral("Drinks")), 60, 8);
    // The shell's refresh reads first; a full reload started after it fails.
    reads.allowed = 1;
    // Both loads are started before either is awaited, which makes them overlap. The refresh uses
    // up the one allowed read, so the reload gets the error.
    auto refresh = pos.refreshFromShell();
    auto reload = pos.refreshPos();
    await(std::move(refresh));
    await(std::move(reload));
    ASSERT_TRUE(settle());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not load POS menu: disk full")});
    ASSERT_TRUE(waitUntil([&] { return card(lassi) != nullptr; }));

    // A refresh failing on its own keeps the menu and says why.
    reads.allowed = 1;
    // This load takes the one allowed read, so the refresh that follows is certain to fail.
    await(pos.refreshPos());
    EXPECT_EQ(pos.statusMessage(), QStringLiteral("POS menu loaded."));
    errors.clear();
    await(pos.refreshFromShell());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Could not load POS menu: disk full")});
    // The failed refresh reports an error but leaves the status of the last good load standing.
    EXPECT_EQ(pos.statusMessage(), QStringLiteral("POS menu loaded."));
    processEvents();
    EXPECT_NE(card(lassi), nullptr);
    EXPECT_NE(card(thali), nullptr);
    // The local backend is destroyed when the test returns, so the fixture must be pointed back at
    // its own store first.
    setBackend(&store());
}

// A charge or discount typed at checkout that is no number in its range is
// refused by Place Order with a message naming the field; no order is
// stored and the typing stays. Blank fields are no charge and no discount.
TEST_F(PosPagesTest, AChargeOrDiscountThatDoesNotReadIsRefusedAtPlaceOrder)
{
    POSTabState& pos = showTab();
    updateItem(tea, {{QStringLiteral("stock_count"), 4}, {QStringLiteral("is_available"), true}});
    settle();
    processEvents();
    ASSERT_TRUE(waitUntil([&] { return card(tea) != nullptr && card(tea)->findChild<QToolButton*>(QStringLiteral("pos-item-add"))->isEnabled(); }));
    press(card(tea)->findChild<QToolButton*>(QStringLiteral("pos-item-add")));
    ASSERT_TRUE(waitUntil([&] { return pos.cartQuantityForMenuItem(tea) == 1; }));
    pos.goToCheckout();
    ASSERT_TRUE(waitUntil([&] { return pos.currentView() == QStringLiteral("checkout"); }));
    processEvents();
    type(visible<QLineEdit>(QStringLiteral("pos-order-name")), QStringLiteral("Table 4"));
    for (const char* name : {"pos-section-Charges", "pos-section-Discounts"}) {
        QPointer<MobileSection> section = visible<MobileSection>(QLatin1String(name));
        ASSERT_NE(section, nullptr) << name;
        click(section->header());
        ASSERT_TRUE(waitUntil([&] { return !section || !section->body()->isAnimating(); }));
    }
    // The field is named after the charge line's id, so the name is read from the state. Checkout
    // already offers a first charge line without one being added.
    const QString chargeField = pos.chargeLines().first().id + QStringLiteral("-amount");
    const QString charge = QStringLiteral("Enter a valid charge amount.");
    const QString percent = QStringLiteral("Enter a valid discount percentage between 0 and 100.");
    const QString flat = QStringLiteral("Enter a valid flat discount amount.");
    // The table covers words, values out of range, values too large to hold and odd notation.
    // "1e1" would be 10, a valid percentage, so there it is the way of writing that is refused.
    // The messages are held by reference to the strings above, which outlive the table.
    const struct {
        QString field;
        const char* text;
        const QString& message;
    } cases[] = {
        {chargeField, "abc", charge},          {chargeField, "-5", charge},       {chargeField, "1e999", charge},
        {chargeField, "Rs. 20", charge},       {QStringLiteral("Discount %"), "abc", percent},
        {QStringLiteral("Discount %"), "150", percent}, {QStringLiteral("Discount %"), "-10", percent},
        {QStringLiteral("Discount %"), "nan", percent}, {QStringLiteral("Flat discount amount"), "ten", flat},
        {QStringLiteral("Flat discount amount"), "-30", flat}, {QStringLiteral("Flat discount amount"), "infinity", flat},
        {chargeField, "1e3", charge},          {QStringLiteral("Discount %"), "1e1", percent},
        {QStringLiteral("Flat discount amount"), "1 50", flat},
    };
    // Empties a field the way a user would, then types into it. The field is looked up again after
    // the deletion, because handling that edit may replace the widget. An ASSERT in here leaves
    // the lambda alone; the test itself runs on.
    const auto retype = [&](const QString& name, const QString& text) {
        QLineEdit* field = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (field = visible<QLineEdit>(name)) != nullptr; })) << name.toStdString();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        processEvents();
        type(visible<QLineEdit>(name), text);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.toStdString() + " " + c.text);
        // All three fields are emptied first, so that the one bad entry is the sole cause of the
        // refusal and nothing is left over from the previous case.
        for (const QString& name : {chargeField, QStringLiteral("Discount %"), QStringLiteral("Flat discount amount")})
            retype(name, QString());
        retype(c.field, QLatin1String(c.text));
        errors.clear();
        press(visible<QPushButton>(QStringLiteral("pos-place-order")));
        // Said under the field to mend, not as the tab's top message.
        ASSERT_TRUE(waitUntil([&] { return shownFieldRefusal(visible<QLineEdit>(c.field)) == c.message; }));
        EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
        EXPECT_EQ(pos.currentView(), QStringLiteral("checkout"));
        EXPECT_EQ(visible<QLineEdit>(c.field)->text(), QLatin1String(c.text));
        EXPECT_TRUE(storedOrders().isEmpty());
    }
    for (const QString& name : {chargeField, QStringLiteral("Discount %"), QStringLiteral("Flat discount amount")})
        retype(name, QString());
    retype(chargeField, QStringLiteral("15"));
    press(visible<QPushButton>(QStringLiteral("pos-place-order")));
    ASSERT_TRUE(waitUntil([&] { return storedOrders().size() == 1; }));
    ASSERT_TRUE(settle());
    const Row order = storedOrders().first();
    // Tea at 20 plus the charge of 15 makes 35. The two blank discounts are stored as 0.
    EXPECT_DOUBLE_EQ(order.value("grand_total").toDouble(), 35);
    EXPECT_DOUBLE_EQ(order.value("discount_percent").toDouble(), 0);
    EXPECT_DOUBLE_EQ(order.value("flat_discount").toDouble(), 0);
}

} // namespace
} // namespace kobu::test
