/*
 * Pictures the POS tab from the menu through the cart to checkout, with messages and refusals on
 * the way. seedGalleryMenu stores the dishes and keeps the ids that fillCart adds by, so it has to
 * run before the tab is shown and the cart is filled. The scenes then set discounts, names and
 * charges on the state directly, not through the fields. Sliding parts need real time to come to
 * rest, so letTheSlideEnd comes before most pictures.
 */
#include "app/features/pos/ui/pos_tab.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/mobile_section.h"
#include "tests/app/features/pos/pos_test_support.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/test_support.h"

#include <QDialog>
#include <QLineEdit>
#include <QTest>

namespace kobu::gallery {
namespace {

// The POS tab over a small menu: in-house facilities, mains with variants,
// a sold-out dish and drinks, with GST on.
class PosScenes : public test::PosPageFixture {
protected:
    // The last two numbers of seedItem are price and stock, so the biryani costs 260 with 12 left.
    // Dal Makhani is the sold-out dish, with a stock of 0; Room Service has 0 as well but with its
    // stock switched off.
    void seedGalleryMenu()
    {
        seedOne(QStringLiteral("restaurant_branding"), {{"restaurant_id", restaurantId}, {"restaurant_name", "Lotus Kitchen"}});
        const QString house = seedCategory(QStringLiteral("In house facilities"), -999999);
        const QString mains = seedCategory(QStringLiteral("Main Course"), 1);
        const QString drinks = seedCategory(QStringLiteral("Beverages"), 2);
        seedItem(QStringLiteral("Room Service"), house, 50, 0, {{"stock_enabled", false}});
        paneer = seedItem(QStringLiteral("Paneer Butter Masala"), mains, 240, 18,
                          {{"description", "Cottage cheese in a rich tomato and butter gravy, finished with cream."}});
        seedVariant(paneer, QStringLiteral("Half"), 180);
        seedVariant(paneer, QStringLiteral("Full"), 320);
        seedItem(QStringLiteral("Dal Makhani"), mains, 210, 0, {{"description", "Slow-cooked black lentils."}});
        biryani = seedItem(QStringLiteral("Veg Biryani"), mains, 260, 12);
        chai = seedItem(QStringLiteral("Masala Chai"), drinks, 30, 80);
        seedItem(QStringLiteral("Sweet Lassi"), drinks, 90, 14);
        setGst(true);
    }
    // Events run once to get the slide started, then half a second passes for it to play, and a
    // last round takes in what its end left queued.
    void letTheSlideEnd()
    {
        test::processEvents();
        QTest::qWait(500);
        test::processEvents();
    }
    // Goes to checkout and opens the sections that are closed. toggle would shut an open one,
    // hence the check; the second wait is for the sections just opened.
    void checkoutWithEverySectionOpen()
    {
        state->goToCheckout();
        letTheSlideEnd();
        for (MobileSection* section : tab->findChildren<MobileSection*>()) {
            if (!section->isOpen())
                section->toggle();
        }
        letTheSlideEnd();
    }
    // Puts in one biryani, two chais and the second variant of the paneer. The items are looked up
    // among those shown, so the tab must have loaded its menu.
    void fillCart()
    {
        add(biryani);
        add(chai);
        add(chai);
        const MenuItemSummary* item = shownItem(paneer);
        state->addVariantToCart(*item, item->variants.at(1));
    }

    // Ids filled in by seedGalleryMenu and of no use before it.
    QString paneer;
    QString biryani;
    QString chai;
};

// Three pictures on one tab, each adding to the last: the bare menu, the cart beside it, then an
// error over both.
TEST_F(PosScenes, Menu)
{
    seedGalleryMenu();
    showTab(QStringLiteral("waiter"), 1440, 900);
    settle();
    letTheSlideEnd();
    shoot(tab.get(), QStringLiteral("pos/menu"));
    fillCart();
    letTheSlideEnd();
    shoot(tab.get(), QStringLiteral("pos/menu-with-cart"));
    // Shown straight through the state; the cart holds one biryani of 12, so no stock limit was
    // met.
    state->showSnack(QStringLiteral("Only 3 stock available for Veg Biryani."), true);
    test::processEvents();
    shoot(tab.get(), QStringLiteral("pos/menu-error-message"));
}

TEST_F(PosScenes, VariantSheet)
{
    seedGalleryMenu();
    showTab(QStringLiteral("waiter"), 1440, 900);
    settle();
    fillCart();
    // Started without waiting, because the task stays open until the sheet is answered and
    // awaiting it here would block the test. Rejecting the sheet below gives it that answer.
    runDetached(state->addMenuItemToCart(*shownItem(paneer)), QStringLiteral("[gallery]"));
    QDialog* sheet = waitForDialog(QStringLiteral("Paneer Butter Masala"));
    ASSERT_NE(sheet, nullptr);
    letTheSlideEnd();
    shoot(sheet, QStringLiteral("pos/variant-sheet"), {.atBothWidths = false});
    sheet->reject();
    test::processEvents();
}

TEST_F(PosScenes, Checkout)
{
    seedGalleryMenu();
    showTab(QStringLiteral("waiter"), 1440, 900);
    settle();
    fillCart();
    // A six-figure charge tests how the bill's columns hold wide amounts.
    state->updateChargeLine(QStringLiteral("pos-charge-0"), QStringLiteral("Packaging"), 125000.0);
    state->setDiscountPercentText(QStringLiteral("12.5"));
    state->setFlatDiscountText(QStringLiteral("20"));
    state->setOrderType(QStringLiteral("Delivery"));
    state->setOrderName(QStringLiteral("Asha Rao"));
    state->setAddress(QStringLiteral("14 Lake Road, Pune"));
    checkoutWithEverySectionOpen();
    shoot(tab.get(), QStringLiteral("pos/checkout"), {.height = 1900});
    // Only the message is shown. No order is submitted in this scene, so the checkout behind it
    // stays as filled in.
    state->showSnack(QStringLiteral("Could not place POS order: the Kobu server at https://192.168.1.20:8420 cannot be reached. "
                                    "Nothing was saved; do it again once the server is back."),
                     true);
    test::processEvents();
    shoot(tab.get(), QStringLiteral("pos/checkout-order-not-saved"));
}

// A bill in paise: 5 % off 269.50 is 13.48, the GST on it 13.48, and a
// flat discount above the bill takes nothing of the GST.
TEST_F(PosScenes, CheckoutToThePaisa)
{
    // 5 % of 269.50 is 13.475, which rounds up to 13.48. The discount and the GST are then the
    // same amount and cancel out, leaving the bill at 269.50.
    seedGalleryMenu();
    const QString thali = seedItem(QStringLiteral("Festive Thali"), seedCategory(QStringLiteral("Specials"), 3), 269.5, 20);
    showTab(QStringLiteral("waiter"), 1440, 900);
    settle();
    add(thali);
    state->setDiscountPercentText(QStringLiteral("5"));
    state->setOrderName(QStringLiteral("Table 7"));
    checkoutWithEverySectionOpen();
    shoot(tab.get(), QStringLiteral("pos/checkout-paise"), {.height = 1900});
    // The 5 % discount stays set, so the flat 1000 comes on top of it and is far more than the
    // dish costs.
    state->setFlatDiscountText(QStringLiteral("1000"));
    letTheSlideEnd();
    shoot(tab.get(), QStringLiteral("pos/checkout-flat-above-the-bill"), {.height = 1900});
}

// Place Order refusing a discount that does not read: the message over the page.
TEST_F(PosScenes, CheckoutRefusingADiscount)
{
    seedGalleryMenu();
    showTab(QStringLiteral("waiter"), 1440, 900);
    settle();
    fillCart();
    state->setDiscountPercentText(QStringLiteral("150"));
    state->setOrderName(QStringLiteral("Table 4"));
    // Opens checkout without unfolding its sections, so that the one opened in the picture was
    // opened by the refusal.
    state->goToCheckout();
    letTheSlideEnd();
    test::await(state->submitOrder());
    // The discounts section opens round the refused field.
    QTest::qWait(400);
    test::processEvents();
    shoot(tab.get(), QStringLiteral("pos/checkout-refused-discount"));
}

} // namespace
} // namespace kobu::gallery
