/*
 * Builds a month of restaurant data by driving the real tab states instead of inserting finished
 * orders, and gives back the ids of what it wrote. MonthWriter seeds the menu, owners, staff and
 * ingredients, signs in a manager, starts the POS and Orders tabs, then plays the month in date
 * order while moving a manual clock. Orders are filed by letter and stock entries by name, and
 * later steps look them up there, so an order must be placed before it is completed and an entry
 * made before it is corrected. Two free functions turn shown and stored amounts into whole paise
 * for comparison.
 */
#include "tests/support/accounts_month.h"

#include "app/features/orders/orders_tab_state.h"
#include "app/features/pos/pos_tab_state.h"
#include "app/features/stock_room/stock_room_rules.h"
#include "app/shared/models/inventory_records.h"
#include "app/shared/utils/row_values.h"
#include "tests/support/member_access.h"
#include "tests/support/menu_seeding.h"
#include "tests/support/test_support.h"

#include <QRegularExpression>

#include <cmath>
#include <functional>
#include <optional>

namespace kobu::test {

namespace {

// No item of the month has variants.
class NoVariantSheet : public PosTabPrompts {
public:
    QCoro::Task<> showVariantSheet(MenuItemSummary) override { co_return; }
};

// The Orders tab's questions as the manager answers them: the owner's tab
// goes to Arun.
class ManagerAnswers : public OrdersTabPrompts {
public:
    // Only the owner question gets a real answer; the date, the passcode and the changed bill are
    // declined, so a step that came to ask one of them would not go through.
    QCoro::Task<std::optional<QDate>> pickOrdersDate(QDate, QDate, QDate) override { co_return std::nullopt; }
    QCoro::Task<std::optional<QString>> askCancelPasscode() override { co_return std::nullopt; }
    // Goes by name because the owners' ids are made up by the store on each run. Without an Arun
    // in the list the question counts as dismissed.
    QCoro::Task<std::optional<Row>> pickOwner(Rows owners) override
    {
        for (const Row& owner : owners) {
            if (owner.value(QStringLiteral("name")) == QLatin1String("Arun"))
                co_return owner;
        }
        co_return std::nullopt;
    }
    QCoro::Task<bool> confirmChangedMergedBill(QString, QString) override { co_return false; }
};

// The item is a dish's name, the key under which m_menu holds its id.
struct CartLine {
    QString item;
    int quantity;
};

// The two discounts are texts because they go into checkout's fields as typed; left null they mean
// no discount. A packing of 0 adds no charge line.
struct Extras {
    QString percent;
    QString flat;
    double packing = 0;
};

// Good for one run: write() fills m_month from empty, and the helpers that use m_pos or m_orders
// work only while write() has those tabs alive.
class MonthWriter {
public:
    // Taking the clock here puts the manual one in place before anything is seeded.
    MonthWriter(BackendFixture& fixture, QString restaurantId)
        : m_fixture(fixture)
        , m_restaurant(std::move(restaurantId))
        , m_clock(fixture.useManualClock())
    {
    }

    // The order of the calls is the order of the dates, and setTime does not check that time moves
    // forward. A new step belongs at its date, and it changes the table numbers and stock of those
    // after it.
    AccountsMonth write()
    {
        seedRestaurant();
        const SignedInMember manager = signInNewMember(m_fixture, m_restaurant, QStringLiteral("manager"));
        const RestaurantSummary restaurant = storedRestaurantSummary(m_fixture, m_restaurant);
        // Set before the tabs are made, so that they start on the morning of the month's first
        // day.
        m_clock.setNowUtc(AccountsMonth::at(1, 9).toUTC());
        POSTabState pos(restaurant, manager.access, true);
        pos.setPrompts(&m_sheet);
        // Error messages are gathered rather than failing on the spot; the expectation at the end
        // of write() reports them together, and place() prints them if an order does not go
        // through.
        QObject::connect(&pos, &POSTabState::snackChanged, [&pos, this] {
            if (pos.snackIsError())
                m_errors << pos.snackMessage();
        });
        pos.start();
        // Must be set before settlePos, which reads the tab through this pointer.
        m_pos = &pos;
        settlePos();
        OrdersTabState orders(restaurant, manager.access);
        orders.setPrompts(&m_answers);
        // The UPI part of split order C. Its lines come to 251.00 + 135.75 + 269.50 = 656.25
        // before GST, so 400 leaves a remainder to be paid in cash.
        orders.setAmountPrompt([](QString, double) -> QCoro::Task<std::optional<double>> { co_return 400.0; });
        QObject::connect(&orders, &OrdersTabState::snackRequested, [this](const QString& message, bool isError) {
            if (isError)
                m_errors << message;
        });
        orders.start();
        m_orders = &orders;
        settleOrders();

        // Recipes have to stand before the first order completes, since completing is what deducts
        // the ingredients.
        setRecipes();
        buy(2, QStringLiteral("chicken bought"), m_month.chicken, QStringLiteral("3"), 614.10);
        buy(2, QStringLiteral("ghee bought"), m_month.ghee, QStringLiteral("0.3"), 100.00, 30);
        // The lines come to 490.50 + 176.75 + 178.50 = 845.75, and 12.5 % of that is 105.71875, so
        // this order's discount does not fall on a whole paisa.
        place(2, 12, 30, QStringLiteral("A"), {{QStringLiteral("Paneer Tikka"), 2}, {QStringLiteral("Dal Makhani"), 1}, {QStringLiteral("Butter Naan"), 3}},
              {QStringLiteral("12.5"), {}, 0});
        complete(2, 13, 15, QStringLiteral("A"));
        pay(2, 13, 30, QStringLiteral("A"), QStringLiteral("UPI"));
        // 1,387.50 for 25 kg is 55.50 a kilogram, the same price as the 10 kg for 555.00 bought on
        // the 5th.
        buy(3, QStringLiteral("rice mistake"), m_month.rice, QStringLiteral("25"), 1387.50);
        buy(3, QStringLiteral("paneer bought"), m_month.paneer, QStringLiteral("2"), 621.00, 30);
        correct(4, QStringLiteral("rice mistake reversed"), m_month.rice, QStringLiteral("rice mistake"), std::nullopt);
        buy(5, QStringLiteral("rice bought"), m_month.rice, QStringLiteral("10"), 555.00);
        place(5, 13, 0, QStringLiteral("F"), {{QStringLiteral("Masala Dosa"), 1}, {QStringLiteral("Filter Coffee"), 1}}, {});
        m_clock.setNowUtc(AccountsMonth::at(5, 13, 40).toUTC());
        // The dialog's question about the owner is answered by ManagerAnswers. F is neither
        // completed nor paid through the helpers below.
        await(m_orders->openOwnerTabDialog(shown(QStringLiteral("F"))));
        settleOrders();
        // The last argument is what the entry should have said, 9 kg, not the difference from the
        // 10 kg entered.
        correct(6, QStringLiteral("rice corrected"), m_month.rice, QStringLiteral("rice bought"), 9);
        waste(8, QStringLiteral("chicken wasted"), m_month.chicken, QStringLiteral("1.25"));
        correct(9, QStringLiteral("chicken wastage corrected"), m_month.chicken, QStringLiteral("chicken wasted"), 0.75);
        place(10, 13, 0, QStringLiteral("E"), {{QStringLiteral("Veg Biryani"), 2}, {QStringLiteral("Filter Coffee"), 1}}, {});
        // Falls between E's placing and its completion on purpose of the data: E is placed with
        // GST on and completed and paid with it off.
        setGst(10, 15, false);
        complete(10, 20, 0, QStringLiteral("E"));
        pay(10, 20, 10, QStringLiteral("E"), QStringLiteral("UPI"));
        place(12, 19, 0, QStringLiteral("B"), {{QStringLiteral("Veg Biryani"), 1}}, {QStringLiteral("5"), {}, 20});
        complete(12, 19, 45, QStringLiteral("B"));
        pay(12, 19, 50, QStringLiteral("B"), QStringLiteral("Cash"));
        waste(14, QStringLiteral("rice wasted"), m_month.rice, QStringLiteral("2"));
        correct(15, QStringLiteral("rice wastage reversed"), m_month.rice, QStringLiteral("rice wasted"), std::nullopt);
        place(15, 20, 0, QStringLiteral("D"), {{QStringLiteral("Filter Coffee"), 3}, {QStringLiteral("Masala Dosa"), 1}}, {});
        complete(15, 20, 30, QStringLiteral("D"));
        // Possible between two orders of Paneer Tikka because that dish has no recipe: A took
        // nothing from the 2 kg, and H can still be sold after the ingredient is gone.
        deletePaneer();
        setGst(21, 9, true);
        place(22, 12, 0, QStringLiteral("C"),
              {{QStringLiteral("Masala Dosa"), 2}, {QStringLiteral("Filter Coffee"), 3}, {QStringLiteral("Veg Biryani"), 1}}, {});
        complete(22, 12, 45, QStringLiteral("C"));
        pay(22, 12, 50, QStringLiteral("C"), QStringLiteral("Half UPI and Half Cash"));
        place(22, 19, 30, QStringLiteral("H"), {{QStringLiteral("Paneer Tikka"), 1}, {QStringLiteral("Filter Coffee"), 2}}, {});
        complete(22, 20, 0, QStringLiteral("H"));
        pay(22, 20, 5, QStringLiteral("H"), QStringLiteral("UPI"));
        waste(24, QStringLiteral("rice spilled"), m_month.rice, QStringLiteral("0.25"));
        // The one order with both discounts. The lines come to 269.50 + 119.00 = 388.50, and 5 %
        // of that is 19.425, halfway between two paise.
        place(26, 20, 0, QStringLiteral("G"), {{QStringLiteral("Veg Biryani"), 1}, {QStringLiteral("Butter Naan"), 2}},
              {QStringLiteral("5"), QStringLiteral("10"), 0});
        complete(26, 20, 30, QStringLiteral("G"));
        pay(26, 20, 40, QStringLiteral("G"), QStringLiteral("Cash"));
        paySalary();

        // Both tabs are locals of this method, so the pointers are cleared before they would
        // dangle.
        m_pos = nullptr;
        m_orders = nullptr;
        // The same wait as in setTime, written out because at() only knows days of February and
        // the clock now goes to March. Without it a write still under way could get the March
        // date.
        await(m_fixture.service(QStringLiteral("restaurants")).select(QStringLiteral("id")).limit(1).execute());
        m_fixture.drainEvents();
        m_clock.setNowUtc(QDateTime(QDate(2026, 3, 20), QTime(12, 0)).toUTC());
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a
        // method that returns one.
        EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(QLatin1Char('|')).toStdString();
        return m_month;
    }

private:
    void seedRestaurant()
    {
        // An upsert on the restaurant's id, so a settings row that is already there is overwritten
        // instead of clashing.
        await(m_fixture.service(QStringLiteral("restaurant_order_settings"))
                  .upsert({{{QStringLiteral("restaurant_id"), m_restaurant},
                            {QStringLiteral("gst_enabled"), true},
                            {QStringLiteral("cgst_split_percent"), 50.0},
                            {QStringLiteral("sgst_split_percent"), 50.0}}},
                          QStringLiteral("restaurant_id")));
        const QString mains = seedMenuCategory(m_fixture, m_restaurant, QStringLiteral("Mains"), 1);
        const QString drinks = seedMenuCategory(m_fixture, m_restaurant, QStringLiteral("Drinks"), 2);
        // Keeps the id under the dish's name, which is how setRecipes and place find it. Stock
        // counting on the dish itself is off; stock moves through the recipes' ingredients.
        const auto dish = [&](const char* name, const QString& category, double price) {
            m_menu.insert(QLatin1String(name),
                          seedMenuItem(m_fixture, m_restaurant, QLatin1String(name), category, price, 0,
                                       {{QStringLiteral("stock_enabled"), false}, {QStringLiteral("sac_code"), QStringLiteral("996331")},
                                        {QStringLiteral("gst_percent"), 5.0}}));
        };
        dish("Veg Biryani", mains, 269.50);
        dish("Paneer Tikka", mains, 245.25);
        dish("Dal Makhani", mains, 176.75);
        dish("Butter Naan", mains, 59.50);
        dish("Masala Dosa", mains, 125.50);
        dish("Filter Coffee", drinks, 45.25);
        const auto owner = [&](const char* name, double share) {
            return stringValue(m_fixture
                                   .seedOne(QStringLiteral("kobu_restaurant_owners"), {{QStringLiteral("restaurant_id"), m_restaurant},
                                                                                       {QStringLiteral("name"), QLatin1String(name)},
                                                                                       {QStringLiteral("share_percent"), share}})
                                   .value(QStringLiteral("id")));
        };
        m_month.arun = owner("Arun", 60);
        m_month.meera = owner("Meera", 40);
        // The salary here and the figures in paySalary are the same 987.65, so the month is paid
        // in full; change them together.
        m_month.ravi = stringValue(m_fixture
                                       .seedOne(QStringLiteral("kobu_workforce_staff"), {{QStringLiteral("restaurant_id"), m_restaurant},
                                                                                         {QStringLiteral("name"), QStringLiteral("Ravi")},
                                                                                         {QStringLiteral("role_category"), QStringLiteral("cook")},
                                                                                         {QStringLiteral("salary_amount"), 987.65}})
                                       .value(QStringLiteral("id")));
        // Ingredients start at 0 kg, so what the month holds comes from its recorded movements
        // alone. The ids are kept because the stock helpers take an ingredient by id.
        const auto ingredient = [&](const char* name, const char* category, const char* hsn) {
            return stringValue(m_fixture
                                   .seedOne(QStringLiteral("inventory_items"), {{QStringLiteral("restaurant_id"), m_restaurant},
                                                                                {QStringLiteral("name"), QLatin1String(name)},
                                                                                {QStringLiteral("category"), QLatin1String(category)},
                                                                                {QStringLiteral("unit_type"), QStringLiteral("weight")},
                                                                                {QStringLiteral("base_unit"), QStringLiteral("kg")},
                                                                                {QStringLiteral("current_quantity"), 0.0},
                                                                                {QStringLiteral("low_stock_quantity"), 0.0},
                                                                                {QStringLiteral("hsn_code"), QLatin1String(hsn)},
                                                                                {QStringLiteral("gst_percent"), 5.0}})
                                   .value(QStringLiteral("id")));
        };
        m_month.chicken = ingredient("Chicken", "meat", "0207");
        m_month.rice = ingredient("Rice", "dry_ration", "1006");
        m_month.paneer = ingredient("Paneer", "dairy", "0406");
        m_month.ghee = ingredient("Ghee", "dairy", "0405");
    }

    // As the menu editor saves a dish's Velor ingredients.
    void setRecipes()
    {
        setTime(1, 9, 30);
        // Amounts are in grams while the ingredients are kept in kilograms: 125 g is 0.125 kg. The
        // five biryanis of E, B, C and G thus take 0.625 kg of Rice, and of the 9 kg left by the
        // correction 8.125 kg remain after the 0.25 kg spilled.
        const auto recipe = [&](const char* dish, const QString& ingredient, double grams) {
            await(backend().rpc(QStringLiteral("kobu_replace_menu_inventory_recipes"),
                                {{QStringLiteral("p_restaurant_id"), m_restaurant},
                                 {QStringLiteral("p_menu_item_id"), m_menu.value(QLatin1String(dish))},
                                 {QStringLiteral("p_menu_variant_id"), QVariant()},
                                 {QStringLiteral("p_recipes"), QVariantList {QVariantMap {{QStringLiteral("inventory_item_id"), ingredient},
                                                                                          {QStringLiteral("quantity"), grams},
                                                                                          {QStringLiteral("unit"), QStringLiteral("g")}}}}}));
        };
        recipe("Veg Biryani", m_month.rice, 125);
        // Five naans (A, G) take 50 g and four dosas (F, D, C) 80 g, 130 g in all, well within the
        // 300 g of Ghee bought on the 2nd.
        recipe("Butter Naan", m_month.ghee, 10);
        recipe("Masala Dosa", m_month.ghee, 20);
    }

    // The store's worker takes calls in turn: once a read made now has come
    // back, every write started before it (the detached audit entries) was
    // made at the time it was meant for.
    void setTime(int day, int hour, int minute = 0)
    {
        await(m_fixture.service(QStringLiteral("restaurants")).select(QStringLiteral("id")).limit(1).execute());
        m_fixture.drainEvents();
        m_clock.setNowUtc(AccountsMonth::at(day, hour, minute).toUTC());
    }

    // Drains first so that work queued by the call before has begun and raised its flags;
    // otherwise the wait could end before it started. The second drain delivers what the finished
    // work left queued. The result tells whether the tab came to rest.
    bool settlePos()
    {
        m_fixture.drainEvents();
        const bool settled = waitUntil([this] {
            return !(m_pos->isLoading() || m_pos->isLoadRunning() || m_pos->isPlacingOrder() || m_pos->isLightRefreshRunning());
        });
        m_fixture.drainEvents();
        return settled;
    }
    // The same wait for the Orders tab. It has to follow each action, because the next step takes
    // its order from the list this one reloads.
    bool settleOrders()
    {
        m_fixture.drainEvents();
        const bool settled = waitUntil([this] { return !m_orders->isSaving() && !m_orders->isLoading(); });
        m_fixture.drainEvents();
        return settled;
    }

    // Changes the stored setting behind the POS's back, so the POS must be refreshed to take it
    // up. The expectation makes sure it did before the next order is placed.
    void setGst(int day, int hour, bool enabled)
    {
        setTime(day, hour);
        await(m_fixture.service(QStringLiteral("restaurant_order_settings"))
                  .eq(QStringLiteral("restaurant_id"), m_restaurant)
                  .update({{QStringLiteral("gst_enabled"), enabled}}));
        await(m_pos->refreshFromShell());
        settlePos();
        EXPECT_EQ(m_pos->gstEnabled(), enabled);
    }

    // Through the POS: the cart, checkout's fields, Place Order.
    void place(int day, int hour, int minute, const QString& letter, const QList<CartLine>& cart, const Extras& extras)
    {
        // Names the order's letter in failures below. A failed ASSERT leaves only this method:
        // write() goes on, and later steps for the letter then fail too.
        SCOPED_TRACE(letter.toStdString());
        setTime(day, hour, minute);
        for (const CartLine& line : cart) {
            const QString id = m_menu.value(line.item);
            const MenuItemSummary* item = nullptr;
            for (const MenuItemSummary& shownItem : m_pos->menuItems()) {
                if (shownItem.id == id)
                    item = &shownItem;
            }
            ASSERT_NE(item, nullptr) << line.item.toStdString();
            // One call per unit, as a tap on the dish would add it: a quantity of 3 makes three
            // calls.
            for (int unit = 0; unit < line.quantity; ++unit)
                await(m_pos->addMenuItemToCart(*item));
        }
        if (extras.packing > 0) {
            m_pos->addChargeLine();
            // The line just added is the last one, and its id is needed to fill it in. Only B has
            // one, of 20.
            m_pos->updateChargeLine(m_pos->chargeLines().last().id, QStringLiteral("Packing"), extras.packing);
        }
        // Set for each order, empty ones too, so no discount from the order before can carry over.
        m_pos->setDiscountPercentText(extras.percent);
        m_pos->setFlatDiscountText(extras.flat);
        m_pos->goToCheckout();
        m_pos->setOrderType(QStringLiteral("Dine In"));
        // The new order is filed only at the end of this method, so the size is still that of the
        // orders before it: A gets Table 1, F Table 2, and so on to G with Table 8.
        m_pos->setOrderName(QStringLiteral("Table %1").arg(m_month.orders.size() + 1));
        await(m_pos->submitOrder());
        settlePos();
        // An emptied cart is the sign that the order was accepted; if it is still full, the
        // gathered error messages say why.
        ASSERT_TRUE(m_pos->cartItems().isEmpty()) << m_errors.join(QLatin1Char('|')).toStdString();
        // Orders are placed one at a time, so the highest order number in the restaurant is the
        // one just placed.
        const Rows newest = await(m_fixture.service(QStringLiteral("orders"))
                                      .eq(QStringLiteral("restaurant_id"), m_restaurant)
                                      .order(QStringLiteral("order_number"), false)
                                      .limit(1)
                                      .execute());
        ASSERT_EQ(newest.size(), 1);
        m_month.orders.insert(letter, stringValue(newest.first().value(QStringLiteral("id"))));
    }

    // The order as the Orders tab shows it today.
    OrderSummary shown(const QString& letter)
    {
        // Today is the clock's day, so an order can be found only on the day it was placed. The
        // month completes, pays and puts on the tab within that day.
        await(m_orders->resetOrdersToToday());
        settleOrders();
        for (const OrderSummary& order : m_orders->orders()) {
            if (order.id == m_month.orders.value(letter))
                return order;
        }
        // Records the failure and hands back an empty order, because a method with a return value
        // cannot use ASSERT.
        ADD_FAILURE() << "order " << letter.toStdString() << " is not shown";
        return {};
    }

    void complete(int day, int hour, int minute, const QString& letter)
    {
        setTime(day, hour, minute);
        await(m_orders->completeOrder(shown(letter)));
        settleOrders();
    }

    // As the order detail's buttons pay: the method, then Payment Complete.
    void pay(int day, int hour, int minute, const QString& letter, const QString& method)
    {
        setTime(day, hour, minute);
        // The order is looked up afresh before each step, since shown() returns a copy that does
        // not follow the changes made by the step before.
        await(m_orders->setPaymentMethod(shown(letter), method));
        settleOrders();
        await(m_orders->markPaymentComplete(shown(letter)));
        settleOrders();
        EXPECT_TRUE(shown(letter).payment_completed) << letter.toStdString();
    }

    InventoryItemSummary item(const QString& id)
    {
        return InventoryItemSummary::fromRow(await(m_fixture.service(QStringLiteral("inventory_items")).eq(QStringLiteral("id"), id).single()));
    }
    // The Stock Room's row, written by the manager at ten on the day.
    void enter(int day, int minute, const QString& name, const Row& row)
    {
        // Entries of one day differ only by the minute: on the 2nd Chicken is at 10:00 and Ghee at
        // 10:30, which keeps their order in time definite.
        setTime(day, 10, minute);
        // Goes through backend(), as the signed-in manager, not through the fixture's service().
        // The select makes the insert return the row, whose id is needed below.
        const Rows written = await(backend().from(QStringLiteral("inventory_movements")).select(QStringLiteral("*")).insert(row));
        ASSERT_EQ(written.size(), 1) << name.toStdString();
        m_month.entries.insert(name, stringValue(written.first().value(QStringLiteral("id"))));
    }
    // The cost is for the whole purchase, not per kilogram: 614.10 for 3 kg is 204.70 each. The
    // item is read anew so that the row is built from its present state and HSN code.
    void buy(int day, const QString& name, const QString& itemId, const QString& kilograms, double cost, int minute = 0)
    {
        StockMovementEntry entry;
        entry.movementType = QStringLiteral("purchase");
        entry.quantity = kilograms.toDouble();
        entry.unit = QStringLiteral("kg");
        entry.totalCost = cost;
        entry.reason = QStringLiteral("Market");
        entry.withComplianceCodes = true;
        const InventoryItemSummary bought = item(itemId);
        entry.hsnCode = bought.hsn_code;
        enter(day, minute, name, stockMovementRow(m_restaurant, bought, entry));
    }
    // The quantity is given as a positive number, as for a purchase; the movement type is what
    // marks it as a loss. No cost is entered.
    void waste(int day, const QString& name, const QString& itemId, const QString& kilograms)
    {
        StockMovementEntry entry;
        entry.movementType = QStringLiteral("wastage");
        entry.quantity = kilograms.toDouble();
        entry.unit = QStringLiteral("kg");
        entry.reason = QStringLiteral("Spoiled");
        entry.withComplianceCodes = true;
        const InventoryItemSummary wasted = item(itemId);
        entry.hsnCode = wasted.hsn_code;
        enter(day, 0, name, stockMovementRow(m_restaurant, wasted, entry));
    }
    // A full reversal without a quantity, else the quantity it should have been.
    void correct(int day, const QString& name, const QString& itemId, const QString& entryName, std::optional<double> corrected)
    {
        // Reads the entry back by the id filed under its name, so the name must match the one
        // given to buy() or waste() exactly.
        const InventoryMovementSummary entry = InventoryMovementSummary::fromRow(
            await(m_fixture.service(QStringLiteral("inventory_movements")).eq(QStringLiteral("id"), m_month.entries.value(entryName)).single()));
        const InventoryItemSummary corrects = item(itemId);
        StockCorrectionEntry correction;
        correction.corrected = entry;
        // Asks whether a figure was given, not whether it is zero: a corrected quantity of 0 would
        // still be a correction, not a full reversal.
        correction.fullReversal = !corrected;
        correction.delta = stockCorrectionDelta(entry, !corrected, corrected.value_or(0));
        correction.hsnCode = corrects.hsn_code;
        correction.reason = QStringLiteral("Entered by mistake");
        enter(day, 0, name, stockCorrectionRow(m_restaurant, corrects, correction));
    }
    void deletePaneer()
    {
        setTime(20, 10);
        await(backend().rpc(QStringLiteral("kobu_delete_inventory_item"),
                            {{QStringLiteral("p_inventory_item_id"), m_month.paneer}, {QStringLiteral("p_reason"), QStringLiteral("Supplier stopped")}}));
        // The procedure writes the movement itself, so its id has to be looked up. Paneer
        // otherwise has only its purchase, which makes this its single adjustment; a correction of
        // Paneer earlier in the month could upset that count.
        const Rows written = await(m_fixture.service(QStringLiteral("inventory_movements"))
                                       .eq(QStringLiteral("inventory_item_id"), m_month.paneer)
                                       .eq(QStringLiteral("movement_type"), QStringLiteral("adjustment"))
                                       .execute());
        ASSERT_EQ(written.size(), 1);
        m_month.entries.insert(QStringLiteral("paneer written off"), stringValue(written.first().value(QStringLiteral("id"))));
    }
    // As the ledger's Pay Salary writes it.
    void paySalary()
    {
        setTime(28, 18);
        // With no additions or deductions the final amount equals the base salary, 987.65.
        await(backend().from(QStringLiteral("kobu_staff_salary_payments"))
                  .insert({{QStringLiteral("restaurant_id"), m_restaurant},
                           {QStringLiteral("staff_id"), m_month.ravi},
                           {QStringLiteral("paid_from"), QStringLiteral("2026-02-01")},
                           {QStringLiteral("paid_to"), QStringLiteral("2026-02-28")},
                           {QStringLiteral("base_salary_snapshot"), 987.65},
                           {QStringLiteral("additions_total"), 0.0},
                           {QStringLiteral("deductions_total"), 0.0},
                           {QStringLiteral("final_paid_amount"), 987.65}}));
    }

    BackendFixture& m_fixture;
    QString m_restaurant;
    // Belongs to the fixture, which keeps it in place after this writer is gone.
    ManualClock& m_clock;
    AccountsMonth m_month;
    QHash<QString, QString> m_menu;
    // The tabs hold pointers to these two prompts; as members they outlive the tabs, which are
    // locals of write().
    NoVariantSheet m_sheet;
    ManagerAnswers m_answers;
    POSTabState* m_pos = nullptr;
    OrdersTabState* m_orders = nullptr;
    QStringList m_errors;
};

} // namespace

// Local time, so what is given to the clock must go through toUTC() first.
QDateTime AccountsMonth::at(int day, int hour, int minute)
{
    return QDateTime(QDate(2026, 2, day), QTime(hour, minute));
}

std::optional<qint64> endingPaise(const QString& text)
{
    // The lookbehind keeps a match from starting inside a number. In "INR 289.505" the 289 cannot
    // reach the end with two decimals, and 505 may not start after the point, so nothing matches.
    // In "- INR 13.48" the groups hold the minus, 13 and 48.
    static const QRegularExpression amount(QStringLiteral("(-\\s*)?(?:INR\\s+)?(?<![\\d.,])(\\d[\\d,]*)(?:\\.(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch match = amount.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 rupees = match.captured(2).remove(QLatin1Char(',')).toLongLong();
    // Pads on the right, so ".6" counts as 60 paise and a missing fraction as 0: "1,041.60" gives
    // 1041 * 100 + 60 = 104160.
    const QString fraction = match.captured(3).leftJustified(2, QLatin1Char('0'));
    const qint64 paise = rupees * 100 + fraction.toLongLong();
    // The sign is applied last so that it covers the fraction as well: "- INR 13.48" gives -1348.
    return match.capturedLength(1) > 0 ? -paise : paise;
}

qint64 paiseOf(double amount)
{
    // Rounds because the product can fall just short of a whole number: 0.29 * 100 is slightly
    // below 29 in binary and would be cut to 28. Halves go away from zero.
    return std::llround(amount * 100);
}

AccountsMonth writeAccountsMonth(BackendFixture& fixture, const QString& restaurantId)
{
    // The writer and its tabs end with this call; the stored rows, the returned ids and the clock
    // set to March remain.
    return MonthWriter(fixture, restaurantId).write();
}

} // namespace kobu::test
