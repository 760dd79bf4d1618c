// The counter's rules without a store: the bill, the chips and the filter.
#include "app/features/pos/pos_bill.h"
#include "app/features/pos/pos_menu.h"
#include "app/shared/utils/row_values.h"

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// Builds a cart line whose id doubles as its name. The central and state shares are percentages of
// the price that add up to the GST rate, 2.5 + 2.5 = 5 by default, so a caller changing one must
// change the others.
PosCartItem line(const QString& id, double price, qint64 quantity, double gst = 5, const QString& sac = QStringLiteral("996331"),
                 double cgst = 2.5, double sgst = 2.5)
{
    PosCartItem item;
    item.key = posCartKey(id);
    item.menuItemId = id;
    item.itemName = id;
    item.unitPrice = price;
    item.quantity = quantity;
    item.sacCode = sac;
    item.gstPercent = gst;
    item.cgstPercent = cgst;
    item.sgstPercent = sgst;
    return item;
}

// The cart is 2 x 100 + 50 = 250 and the charge adds 20, making 270. Ten percent is taken from the
// 250, not from the 270, so it is 25, and 270 - 25 - 15 = 230. GST is 5 % of the full 250, or
// 12.5, which gives 242.5. The unnamed charge of 0 is left out of the visible charges.
TEST(PosBillTest, TotalsFromCartChargesAndDiscounts)
{
    const QList<PosCartItem> cart{line("a", 100, 2), line("b", 50, 1)};
    const QList<OrderChargeLine> charges{{"pos-charge-0", "Packaging", 20}, {"pos-charge-1", "", 0}};
    // The two discounts are given as the text typed in the fields; the numbers at the end are the
    // expected amounts. A flat discount of 1000 is cut to 270 - 25 = 245, which is what is left of
    // the bill before tax.
    const struct {
        const char* name;
        QString percent;
        QString flat;
        bool gst;
        double percentAmount;
        double flatTaken;
        double gstTotal;
        double total;
    } cases[] = {
        {"the worked example", "10", "15", false, 25, 15, 0, 230},
        {"GST on the item subtotal before discounts", "10", "15", true, 25, 15, 12.5, 242.5},
        // What does not read is refused at placement; meanwhile it takes nothing off.
        {"a percent above 100 takes nothing off", "150", "15", false, 0, 15, 0, 255},
        {"text that is no number takes nothing off", "abc", "15", false, 0, 15, 0, 255},
        {"a negative flat discount takes nothing off", "0", "-40", false, 0, 0, 0, 270},
        {"a flat discount too large to hold takes nothing off", "0", "1e999", false, 0, 0, 0, 270},
        {"a flat discount above the bill stops at exactly 0", "10", "1000", false, 25, 245, 0, 0},
        // Discounts never take the GST off: the flat discount stops at the
        // bill before tax, as every bill of the order reads it.
        {"with GST the tax stays", "10", "1000", true, 25, 245, 12.5, 12.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PosBill bill = posBill({cart, charges, c.percent, c.flat, c.gst});
        EXPECT_EQ(bill.totalItems, 3);
        EXPECT_DOUBLE_EQ(bill.subtotal, 250);
        EXPECT_EQ(bill.visibleCharges.size(), 1);
        EXPECT_DOUBLE_EQ(bill.chargesTotal, 20);
        EXPECT_DOUBLE_EQ(bill.discountPercentAmount, c.percentAmount);
        EXPECT_DOUBLE_EQ(bill.flatDiscount, c.flatTaken);
        EXPECT_DOUBLE_EQ(bill.gstTotal, c.gstTotal);
        EXPECT_DOUBLE_EQ(bill.grandTotal, c.total);
    }
}

// 5 % of 269.50 was shown and stored as 13.475, the total as 256.025.
TEST(PosBillTest, EveryAmountIsToThePaisa)
{
    // The total is built from rounded parts: 269.50 + 10.01 - 13.48 + 13.48 = 279.51. A flat
    // discount of 0.004 rounds to 0 and takes nothing off. The amounts are compared exactly,
    // without the small tolerance of EXPECT_DOUBLE_EQ, so a stray fraction of a paisa fails.
    const PosBill bill = posBill({{line("a", 269.5, 1)}, {{"pos-charge-0", "Packing", 10.005}}, "5", "0.004", true});
    EXPECT_EQ(bill.discountPercentAmount, 13.48);
    EXPECT_EQ(bill.chargesTotal, 10.01);
    EXPECT_EQ(bill.flatDiscount, 0);
    EXPECT_EQ(bill.gstTotal, 13.48); // 6.74 + 6.74 of 269.50 at 5 %
    EXPECT_EQ(bill.grandTotal, 279.51);
    EXPECT_EQ(posOrderCharges(bill).first().amount, 10.01);
}

TEST(PosBillTest, TaxIsGroupedBySacAndRatesAndSentAsTheLastCharge)
{
    // Lines a and c share a SAC code and rates, so they form one group of 200 + 100 = 300, taxed
    // at 15. Line b stands alone with 200 at 18 %, or 36. Together that is 51.
    const QList<PosCartItem> cart{line("a", 100, 2), line("b", 200, 1, 18, "996332", 9, 9), line("c", 50, 2)};
    const PosBill bill = posBill({cart, {{"pos-charge-0", "  ", 30}}, "", "", true});
    ASSERT_EQ(bill.breakdown.groups.size(), 2);
    EXPECT_EQ(bill.breakdown.groups.at(0).sacCode, QStringLiteral("996331"));
    EXPECT_DOUBLE_EQ(bill.breakdown.groups.at(0).taxableAmount, 300);
    EXPECT_DOUBLE_EQ(bill.breakdown.groups.at(0).cgstAmount, 7.5);
    EXPECT_DOUBLE_EQ(bill.breakdown.groups.at(1).taxableAmount, 200);
    EXPECT_DOUBLE_EQ(bill.breakdown.groups.at(1).taxAmount, 36);
    EXPECT_DOUBLE_EQ(bill.gstTotal, 51);
    const QList<OrderChargeLine> sent = posOrderCharges(bill);
    ASSERT_EQ(sent.size(), 2);
    // A charge with an amount but a blank label is still billed, and goes out under the name
    // "Charge".
    EXPECT_EQ(sent.at(0).label, QStringLiteral("Charge"));
    EXPECT_EQ(sent.at(1), (OrderChargeLine{"kobu-auto-gst", "GST Amount", 51}));
    // GST off: no tax line at all.
    EXPECT_EQ(posOrderCharges(posBill({cart, {}, "", "", false})).size(), 0);
}

TEST(PosBillTest, SummaryTexts)
{
    // Digits are grouped by thousands, so this is 125,000 and not 1,25,000.
    EXPECT_EQ(posChargeAmountText(125000), QStringLiteral("INR 125,000.00"));
    // A negative amount is shown as zero.
    EXPECT_EQ(posChargeAmountText(-5), QStringLiteral("INR 0.00"));
    EXPECT_TRUE(formatCurrency(125000).contains(QStringLiteral("125,000")));
    EXPECT_EQ(posPercentDiscountLabel(QStringLiteral("Discount"), 10), QStringLiteral("Discount (10%)"));
    EXPECT_EQ(posPercentDiscountLabel(QStringLiteral("Discount"), 12.5), QStringLiteral("Discount (12.5%)"));
    EXPECT_EQ(posLabelOr(QStringLiteral("  "), QStringLiteral("Discount")), QStringLiteral("Discount"));
}

// Builds a menu item whose name is also its id. By default it is on sale, with tracked stock of 5.
MenuItemSummary menuItem(const QString& name, const QString& category, bool tracked = true, qint64 stock = 5, bool available = true)
{
    MenuItemSummary item;
    item.id = name;
    item.name = name;
    item.category = category;
    item.stock_enabled = tracked;
    item.stock_count = stock;
    item.is_available = available;
    return item;
}

TEST(PosMenuRulesTest, ChipsFilterAndBlockedItems)
{
    const QString inHouse = QStringLiteral("In house facilities");
    // The checks below go by position: Tea 0, Paneer 1, Room 2, Coffee 3, Water 4. Room is
    // untracked and Water is already in the in-house category, the two ways an item comes to count
    // as in-house. "drinks" and "Drinks" differ in case on purpose of the chip and sorting checks.
    QList<MenuItemSummary> loaded{menuItem("Tea", "drinks"), menuItem("Paneer", "Mains"), menuItem("Room", "Mains", false),
                                  menuItem("Coffee", "Drinks", true, 0), menuItem("Water", inHouse)};
    QList<MenuItemSummary> items;
    for (const MenuItemSummary& item : loaded)
        items.append(posMenuItem(item, inHouse));
    // Being untracked moves Room out of Mains, and its stock of 5 is replaced by 999. Water goes
    // the other way: its category turns its stock tracking off.
    EXPECT_EQ(items.at(2).category, inHouse);
    EXPECT_EQ(items.at(2).stock_count, 999);
    EXPECT_FALSE(items.at(4).stock_enabled);

    const QStringList chips = posCategoryNames(items, inHouse);
    ASSERT_GE(chips.size(), 3);
    EXPECT_EQ(chips.at(0), QStringLiteral("All"));
    EXPECT_EQ(chips.at(1), inHouse);

    const auto names = [&](const QString& chip, const QString& search) {
        QStringList shown;
        for (const MenuItemSummary& item : filterPosItems(items, inHouse, chip, search))
            shown << item.name;
        return shown;
    };
    // "All" leaves the in-house items out. The rest go by category without regard to case, then by
    // name, so Coffee and Tea come before Paneer. Coffee is sold out but still listed.
    EXPECT_EQ(names("All", ""), (QStringList{"Coffee", "Tea", "Paneer"}));
    EXPECT_EQ(names(inHouse, ""), (QStringList{"Room", "Water"}));
    // Water also contains "te", but as an in-house item it stays out of "All" even when searched
    // for.
    EXPECT_EQ(names("All", "  TE "), (QStringList{"Tea"}));
    EXPECT_EQ(names("All", "   "), names("All", ""));
    // The search looks at item names and not at categories, so "mains" finds nothing.
    EXPECT_EQ(names("All", "mains"), QStringList());

    EXPECT_TRUE(isPosItemBlocked(items.at(3), inHouse));
    EXPECT_FALSE(isPosItemBlocked(items.at(0), inHouse));
    EXPECT_FALSE(isPosItemBlocked(items.at(2), inHouse));
    // In-house items have no stock to run out of, but switching one off still blocks it. A copy is
    // changed so that the list stays as it was.
    MenuItemSummary off = items.at(2);
    off.is_available = false;
    EXPECT_TRUE(isPosItemBlocked(off, inHouse));
}

// Stock belongs to the item, so the plain line and the variant line of x are added up: 2 + 2 = 4.
// The result keeps the order in which items first appear in the cart, x before y.
TEST(PosMenuRulesTest, RequiredQuantitiesSumVariantsInCartOrder)
{
    PosCartItem a = line("x", 10, 2);
    PosCartItem b = line("y", 10, 1);
    PosCartItem c = line("x", 12, 2);
    c.variantId = "v";
    c.key = posCartKey("x", "v");
    const auto required = requiredQuantities({a, b, c});
    ASSERT_EQ(required.size(), 2);
    EXPECT_EQ(required.at(0), (std::pair<QString, qint64>{"x", 4}));
    EXPECT_EQ(required.at(1), (std::pair<QString, qint64>{"y", 1}));
    EXPECT_EQ(c.key, QStringLiteral("item-x-variant-v"));
}

TEST(PosMenuRulesTest, LinesTakeTheLatestPricesToThePaisaAndSayWhich)
{
    MenuItemSummary tea = menuItem("Tea", "Drinks");
    tea.base_price = 20.004; // the same to the paisa
    MenuItemSummary thali = menuItem("Thali", "Mains");
    thali.base_price = 120;
    MenuVariantSummary large;
    large.id = "large";
    large.price = 190;
    thali.variants = {large};
    PosCartItem teaLine = line("Tea", 20, 2);
    PosCartItem largeLine = line("Thali", 180, 1);
    largeLine.variantId = "large";
    largeLine.itemName = "Thali - Large";
    PosCartItem smallLine = line("Thali", 100, 1); // its variant is off the menu
    smallLine.variantId = "small";
    PosCartItem goneLine = line("Soup", 50, 1);
    QList<PosCartItem> cart{teaLine, largeLine, smallLine, goneLine};
    // Large moves from 180 to 190 and is the one line named. The variant of the small line and the
    // item Soup are not on the menu, so those lines keep their old prices and raise no warning.
    EXPECT_EQ(takeLatestPrices(cart, {tea, thali}), QStringList{"Thali - Large"});
    EXPECT_DOUBLE_EQ(cart.at(1).unitPrice, 190);
    // The whole line is unchanged: it keeps 20 and does not pick up the menu's 20.004.
    EXPECT_EQ(cart.at(0), teaLine);
    EXPECT_EQ(cart.at(2), smallLine);
    EXPECT_EQ(cart.at(3), goneLine);
    tea.base_price = 25;
    EXPECT_EQ(takeLatestPrices(cart, {tea, thali}), QStringList{"Tea"});
    // The call above has already written the new price into the cart, so a second pass finds no
    // difference. That is what lets a repeated attempt go through.
    EXPECT_TRUE(takeLatestPrices(cart, {tea, thali}).isEmpty());
}

// Every line takes its item's latest SAC code, GST rate and shares; only a
// rate that moves the bill (GST charged) is named.
TEST(PosMenuRulesTest, LinesTakeTheLatestTaxesAndNameARateThatMovesTheBill)
{
    MenuItemSummary biryani = menuItem("Biryani", "Mains");
    biryani.gst_percent = 12;
    biryani.sac_code = "996332";
    MenuItemSummary tea = menuItem("Tea", "Drinks");
    tea.gst_percent = 5;
    tea.sac_code = "996331";
    // The lines start at 5 %, so Biryani's 12 % is a change and Tea's 5 % is not. Soup is missing
    // from the menu and must stay as it is. The list is const, and each case works on its own
    // copy.
    const QList<PosCartItem> held{line("Biryani", 240, 1), line("Tea", 20, 2), line("Soup", 50, 1)};
    struct Case {
        const char* what;
        KobuOrderBillGstSetting gst;
        QStringList named;
        double cgst;
        double sgst;
    };
    // The setting holds whether GST is charged, then how the rate is split in percent. For a rate
    // of 12, a 40/60 split gives 4.8 and 7.2. With GST off, the new rate is still written to the
    // line but nothing is named, since the bill does not move.
    const Case cases[] = {
        {"GST charged", {true, 50, 50}, {"Biryani"}, 6, 6},
        {"GST charged, split 40/60", {true, 40, 60}, {"Biryani"}, 4.8, 7.2},
        {"GST not charged", {false, 50, 50}, {}, 6, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QList<PosCartItem> cart = held;
        EXPECT_EQ(takeLatestTaxes(cart, {biryani, tea}, c.gst), c.named);
        EXPECT_DOUBLE_EQ(cart.at(0).gstPercent, 12);
        EXPECT_EQ(cart.at(0).sacCode, QStringLiteral("996332"));
        EXPECT_DOUBLE_EQ(cart.at(0).cgstPercent, c.cgst);
        EXPECT_DOUBLE_EQ(cart.at(0).sgstPercent, c.sgst);
        // Taking the latest taxes leaves the price alone; the 240 held by the line stays.
        EXPECT_DOUBLE_EQ(cart.at(0).unitPrice, 240);
        EXPECT_EQ(cart.at(2), held.at(2));
        EXPECT_TRUE(takeLatestTaxes(cart, {biryani, tea}, c.gst).isEmpty());
    }
}

} // namespace
} // namespace kobu::test
