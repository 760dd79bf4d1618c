/*
 * Seeds an open order, opens its edit page in the orders tab, works the page with simulated clicks
 * and keys, and compares what it shows with what the order service has stored. The steps depend on
 * one another: seeding comes first, then openEditPage sets the page pointer that the other helpers
 * search from, then press and typeInto change the edit, and saveAndSettle writes it. A save that
 * succeeds goes back to the detail view, so a second edit needs reopenEditPage, while a refused
 * save stays on the page. Helpers look widgets up anew by object name or text, because a redraw
 * may replace them.
 */
#include "app/features/orders/ui/order_detail_view.h"
#include "app/features/orders/ui/order_editor.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/directional_view_switcher.h"
#include "app/shared/widgets/field_refusal.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

// Helpers that check with ASSERT_ macros must return void, so openEditPage and reopenEditPage hand
// over their result through the page member. The read-only helpers return values and leave the
// checking to the caller.
class OrderEditViewTest : public OrdersPageFixture {
protected:
    // ORD-1: Masala Dosa 2 x 125 and Lassi 1 x 80, stored total 330.
    void seedOpenOrder(const Row& extra = {})
    {
        // The totals are stored as given and not worked out from the lines: 2 x 125 + 80 = 330. A
        // test that passes charges or discounts in extra has to pass its own totals along with
        // them.
        Row columns{{QStringLiteral("subtotal"), 330.0}, {QStringLiteral("grand_total"), 330.0}};
        // Inserting under an existing key replaces its value, so a grand_total in extra wins over
        // the 330 above.
        for (auto it = extra.begin(); it != extra.end(); ++it)
            columns.insert(it.key(), it.value());
        // seedOrder brings the Masala Dosa line; only the Lassi is added here. The order is dated
        // one minute before the test clock's now, and its id is kept because later reads and
        // writes of the store filter by it.
        orderId = stringValue(seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc().addSecs(-60), columns).value("id"));
        seedOne(QStringLiteral("order_items"), {{QStringLiteral("order_id"), orderId},
                                                {QStringLiteral("restaurant_id"), restaurantId},
                                                {QStringLiteral("item_name"), QStringLiteral("Lassi")},
                                                {QStringLiteral("unit_price"), 80.0},
                                                {QStringLiteral("quantity"), 1}});
    }
    // Shows the tab and opens the seeded order's edit page the way the
    // detail page's button does.
    void openEditPage(const QString& role = QStringLiteral("admin"))
    {
        OrdersTabState& shown = showTab(role);
        // first() below needs a list that is not empty, and exactly one order makes sure it is the
        // seeded one.
        ASSERT_EQ(shown.orders().size(), 1);
        shown.openDetail(shown.orders().first());
        shown.openEdit(shown.orders().first());
        processEvents();
        // The page is looked up only after the events have run and is then compared with the tab's
        // current page, so the helpers never work on an edit view that is not being shown.
        page = tab->findChild<OrderEditView*>();
        ASSERT_EQ(tab->currentPage(), page);
        // The page slides in; pictures of it wait until it is in place.
        ASSERT_TRUE(waitUntil([this] { return !tab->switcher()->isSliding(); }));
    }

    // After a save: the edit page of the reloaded order again.
    void reopenEditPage()
    {
        // The order is taken from the tab's list again and not from a copy made before the save,
        // so the editor starts from the reloaded values.
        OrdersTabState& shown = *tab->state();
        ASSERT_EQ(shown.orders().size(), 1);
        shown.openEdit(shown.orders().first());
        processEvents();
        page = tab->findChild<OrderEditView*>();
        ASSERT_EQ(tab->currentPage(), page);
    }

    // The item row showing this name.
    QWidget* itemRow(const QString& name) const
    {
        // Finds the row through its name label and returns the label's parent, which also holds
        // the figures and the buttons. Null means no such line is shown, and tests use that to
        // check a removal. With two lines of the same name the first one found would be returned.
        for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("orders-edit-item-name"))) {
            if (label->text() == name)
                return label->parentWidget();
        }
        return nullptr;
    }
    // Its name and figures, one line each.
    QString itemText(const QString& name) const
    {
        // Gives "Masala Dosa\nINR 125.00 x 2 = INR 250.00" for the seeded dish, and an empty
        // string when the row is gone, so a comparison fails instead of reading through a null
        // row.
        QWidget* row = itemRow(name);
        if (!row)
            return QString();
        return name + QLatin1Char('\n') + row->findChild<QLabel*>(QStringLiteral("orders-edit-item-figures"))->text();
    }
    void press(const QString& name, const QString& button)
    {
        // The row is fetched on every press, so two presses in a row work even if the first one
        // redraws the items. The events run afterwards let the page show the change before the
        // test reads it.
        QWidget* row = itemRow(name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        QAbstractButton* found = buttonNamed(row, button);
        ASSERT_NE(found, nullptr) << button.toStdString();
        QTest::mouseClick(found, Qt::LeftButton);
        processEvents();
    }
    void press(const QString& button)
    {
        // For buttons found by their text anywhere on the page, such as "Add Charge"; the overload
        // with a name looks only inside that item's row.
        QPushButton* found = buttonWithText(page, button);
        ASSERT_NE(found, nullptr) << button.toStdString();
        QTest::mouseClick(found, Qt::LeftButton);
        processEvents();
    }
    QLineEdit* field(const QString& name) const { return page->findChild<QLineEdit*>(name); }
    // Clicks into the field, empties it and types the text key by key.
    void typeInto(const QString& name, const QString& text)
    {
        // The click has to give the field the focus, because typeKeys sends its keys to the
        // focused widget and not to target. After the events have run, target is not used again,
        // since emptying the field may have redrawn it. An empty text just leaves the field empty.
        QLineEdit* target = field(name);
        ASSERT_NE(target, nullptr) << name.toStdString();
        QTest::mouseClick(target, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key_Backspace);
        processEvents();
        typeKeys(text);
    }
    // Each key goes to whatever has the focus, and the page may redraw
    // between keys, as it does for a person typing.
    void typeKeys(const QString& text)
    {
        // toLatin1 gives 0 for a character outside Latin-1, so the texts typed in these tests have
        // to stay within that set.
        for (const QChar c : text) {
            QWidget* focused = QApplication::focusWidget();
            ASSERT_NE(focused, nullptr);
            QTest::keyClick(focused, c.toLatin1());
            processEvents();
        }
    }
    // "Subtotal", its amount, "Charges", ... as the bill panel shows them.
    QStringList bill() const { return labelTexts(page->findChild<QFrame*>(QStringLiteral("orders-edit-bill"))); }
    static QStringList billOf(double subtotal, double charges, double discount, double total)
    {
        // The eight entries alternate caption and amount, in the order of the card. The discount
        // carries its "- " even when it is 0, and it is the percent and the flat discount added
        // together.
        return {QStringLiteral("Subtotal"), formatCurrency(subtotal), QStringLiteral("Charges"), formatCurrency(charges),
                QStringLiteral("Discount"), QStringLiteral("- ") + formatCurrency(discount), QStringLiteral("Total"),
                formatCurrency(total)};
    }
    QPushButton* saveButton() const { return page->findChild<QPushButton*>(QStringLiteral("orders-edit-save")); }
    void saveAndSettle()
    {
        // Also serves saves that are refused before anything is written: isSaving is then already
        // false and the wait ends at once. Whether the save succeeded is for the caller to check,
        // through the notice, the errors, the current page or the store.
        QTest::mouseClick(saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([this] { return !tab->state()->isSaving(); }));
        processEvents();
    }
    // Reads from the service on each call, so a check sees what was really written and not what
    // the tab holds in memory.
    Row storedOrder() { return await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).single()); }
    // "name x quantity" of the stored lines.
    QStringList storedLines()
    {
        QStringList lines;
        for (const Row& line : await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), orderId).execute()))
            lines << QStringLiteral("%1 x %2").arg(stringValue(line.value("item_name"))).arg(intValue(line.value("quantity")));
        // Sorted so that the order in which the service returns the lines does not matter;
        // expected lists have to be alphabetical, with "Lassi x 1" before "Masala Dosa x 2".
        lines.sort();
        return lines;
    }

    // The charge row of the page whose text starts with this label.
    QWidget* chargeRow(const QString& label) const
    {
        // The colon is part of the match, so "Packing" finds "Packing: INR 20.00" but not a charge
        // whose longer label merely begins with that word. Returns null when no charge has the
        // label.
        for (QFrame* row : page->findChildren<QFrame*>(QStringLiteral("orders-edit-charge"))) {
            for (QLabel* text : row->findChildren<QLabel*>()) {
                if (text->text().startsWith(label + QLatin1Char(':')))
                    return row;
            }
        }
        return nullptr;
    }
    // ORD-1 as placed with 5 % GST on both lines, its GST line and a packing charge.
    void seedGstOrder()
    {
        // The GST line is 5 % of the 330 in dishes, 16.5, and with 20 of packing the charges come
        // to 36.5. The id of the first charge marks it as the automatic GST line; the second is an
        // ordinary charge that can be removed.
        const QVariantList charges{QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 16.5}},
                                   QVariantMap{{"id", "c1"}, {"label", "Packing"}, {"amount", 20.0}}};
        seedOpenOrder({{QStringLiteral("charges"), charges}, {QStringLiteral("charges_total"), 36.5}, {QStringLiteral("grand_total"), 386.5}});
    }

    QString orderId;
    OrderEditView* page = nullptr;
};

// Walks through one whole edit and checks the bill after each step, then checks that a single save
// stores all of it: quantity, removed line, charge and both discounts.
TEST_F(OrderEditViewTest, EditsThroughThePageMoveTheTotalsAndOneSaveWritesThem)
{
    seedOpenOrder();
    openEditPage();
    EXPECT_TRUE(labelTexts(page).contains(QStringLiteral("Edit ORD-1")));
    EXPECT_EQ(itemText(QStringLiteral("Masala Dosa")), QStringLiteral("Masala Dosa\nINR 125.00 x 2 = INR 250.00"));
    EXPECT_EQ(bill(), billOf(330, 0, 0, 330));

    // Three dosas make 375, and without the Lassi that is also the whole subtotal.
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Increase"));
    press(QStringLiteral("Lassi"), QStringLiteral("Remove"));
    EXPECT_EQ(itemText(QStringLiteral("Masala Dosa")), QStringLiteral("Masala Dosa\nINR 125.00 x 3 = INR 375.00"));
    EXPECT_EQ(itemRow(QStringLiteral("Lassi")), nullptr);
    EXPECT_EQ(bill(), billOf(375, 0, 0, 375));

    // The charge fields keep their widgets while typed in; the charge shows
    // once added and the fields empty.
    const QPointer<QLineEdit> chargeLabel = field(QStringLiteral("Charge Label"));
    // The QPointer turns null if the field is deleted, so the comparison below fails when the
    // widget was rebuilt, even if a new one landed at the same address. The bill has to stay at
    // 375 because a charge counts only once it is added.
    typeInto(QStringLiteral("Charge Label"), QStringLiteral("Packing"));
    typeInto(QStringLiteral("Amount"), QStringLiteral("20"));
    EXPECT_EQ(field(QStringLiteral("Charge Label")), chargeLabel.data());
    EXPECT_EQ(bill(), billOf(375, 0, 0, 375));
    press(QStringLiteral("Add Charge"));
    EXPECT_TRUE(labelTexts(page).contains(QStringLiteral("Packing: INR 20.00")));
    EXPECT_EQ(field(QStringLiteral("Charge Label"))->text(), QString());
    EXPECT_EQ(field(QStringLiteral("Amount"))->text(), QString());
    EXPECT_EQ(bill(), billOf(375, 20, 0, 395));

    // The totals follow each key of a discount, and the typing goes on in
    // the redrawn field.
    typeInto(QStringLiteral("Percent Discount"), QStringLiteral("1"));
    // The percentage is taken of the subtotal alone, not of the charges: 1 % of 375 is 3.75, and
    // 375 + 20 - 3.75 = 391.25.
    EXPECT_EQ(bill(), billOf(375, 20, 3.75, 391.25));
    // Typed without clicking into the field again: the "0" lands behind the "1" only if the
    // redrawn field has the focus with its cursor at the end. 10 % then takes 37.5 off.
    typeKeys(QStringLiteral("0"));
    EXPECT_EQ(field(QStringLiteral("Percent Discount"))->text(), QStringLiteral("10"));
    EXPECT_EQ(bill(), billOf(375, 20, 37.5, 357.5));
    // The flat amount comes on top of the percentage, 37.5 + 15 = 52.5, and leaves 375 + 20 - 52.5
    // = 342.5.
    typeInto(QStringLiteral("Flat Discount Amount"), QStringLiteral("15"));
    EXPECT_EQ(QApplication::focusWidget(), field(QStringLiteral("Flat Discount Amount")));
    EXPECT_EQ(bill(), billOf(375, 20, 52.5, 342.5));

    // While the save writes, its button says so and takes no second press.
    QTest::mouseClick(saveButton(), Qt::LeftButton);
    // Delivers only the queued calls addressed to the page, which is enough for it to redraw its
    // button. Running all events here could let the save finish before "Saving..." is seen.
    QCoreApplication::sendPostedEvents(page, QEvent::MetaCall);
    EXPECT_EQ(saveButton()->text(), QStringLiteral("Saving..."));
    EXPECT_FALSE(saveButton()->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return !tab->state()->isSaving(); }));
    processEvents();

    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_EQ(shownNotice(), QStringLiteral("Order updated."));
    EXPECT_EQ(tab->currentPage(), tab->detailView());
    const Row order = storedOrder();
    EXPECT_DOUBLE_EQ(doubleValue(order.value("subtotal")), 375);
    EXPECT_DOUBLE_EQ(doubleValue(order.value("charges_total")), 20);
    EXPECT_DOUBLE_EQ(doubleValue(order.value("discount_percent")), 10);
    EXPECT_DOUBLE_EQ(doubleValue(order.value("flat_discount")), 15);
    EXPECT_DOUBLE_EQ(doubleValue(order.value("grand_total")), 342.5);
    EXPECT_EQ(storedLines(), QStringList{QStringLiteral("Masala Dosa x 3")});
    EXPECT_TRUE(labelTexts(tab->detailView()).contains(formatCurrency(342.5)));
}

// Runs all cases on one open page, so each case also shows that the refusals before it left no
// charge behind and did not move the bill.
TEST_F(OrderEditViewTest, AChargeWithoutLabelOrAmountIsRefusedAndTheTypingKept)
{
    struct Case {
        const char* label;
        const char* amount;
        const char* field;
        const char* error;
    };
    // A label of spaces counts as missing. "1e3" would be a plain 1000 if read as a number, so it
    // is the exponent form that is refused there and not the size.
    const Case cases[] = {
        {"", "20", "Charge Label", "Enter Charge Label."},
        {"   ", "20", "Charge Label", "Enter Charge Label."},
        {"Packing", "", "Amount", "Enter a valid charge amount."},
        {"Packing", "-5", "Amount", "Enter a valid charge amount."},
        {"Packing", "ten", "Amount", "Enter a valid charge amount."},
        // Too large to hold: refused, not shown as INR 0.
        {"Packing", "1e999", "Amount", "Enter a valid charge amount."},
        {"Packing", "infinity", "Amount", "Enter a valid charge amount."},
        {"Packing", "1e3", "Amount", "Enter a valid charge amount."},
    };
    seedOpenOrder();
    openEditPage(QStringLiteral("manager"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + "/" + c.amount);
        typeInto(QStringLiteral("Charge Label"), QLatin1String(c.label));
        typeInto(QStringLiteral("Amount"), QLatin1String(c.amount));
        press(QStringLiteral("Add Charge"));
        // Under the field to mend.
        EXPECT_EQ(shownFieldRefusal(field(QLatin1String(c.field))), QLatin1String(c.error));
        EXPECT_TRUE(tab->state()->editCharges().isEmpty());
        // Compared with the text exactly as typed, spaces included: a refusal must neither empty
        // nor trim the label.
        EXPECT_EQ(field(QStringLiteral("Charge Label"))->text(), QLatin1String(c.label));
        EXPECT_EQ(bill(), billOf(330, 0, 0, 330));
    }
}

// A discount that is no number in its range takes nothing off the shown
// bill and is refused on save with a message naming it; nothing is written
// and the typing stays.
TEST_F(OrderEditViewTest, ADiscountThatDoesNotReadIsRefusedOnSave)
{
    const QString percent = QStringLiteral("Enter a valid percent discount between 0 and 100.");
    const QString flat = QStringLiteral("Enter a valid flat discount amount.");
    // The message is held by reference, so percent and flat have to be declared before the table
    // and outlive it. "1e1" and "2 0" could pass for 10 and 20, both acceptable amounts, and are
    // refused for the way they are written.
    const struct {
        const char* field;
        const char* text;
        const QString& message;
    } cases[] = {
        {"Percent Discount", "abc", percent},   {"Percent Discount", "150", percent}, {"Percent Discount", "-5", percent},
        {"Percent Discount", "1e999", percent}, {"Percent Discount", "nan", percent}, {"Flat Discount Amount", "ten", flat},
        {"Flat Discount Amount", "-20", flat},  {"Flat Discount Amount", "1e999", flat}, {"Flat Discount Amount", "Rs. 5", flat},
        {"Percent Discount", "1e1", percent},   {"Flat Discount Amount", "2 0", flat},
    };
    seedOpenOrder();
    openEditPage();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        typeInto(QLatin1String(c.field), QLatin1String(c.text));
        // A text that does not read counts as no discount at all, not as the nearest allowed one:
        // "150" leaves the bill at 330 and does not take it down to 0.
        EXPECT_EQ(bill(), billOf(330, 0, 0, 330));
        saveAndSettle();
        EXPECT_EQ(shownFieldRefusal(field(QLatin1String(c.field))), c.message);
        EXPECT_EQ(tab->currentPage(), page);
        EXPECT_EQ(field(QLatin1String(c.field))->text(), QLatin1String(c.text));
        EXPECT_DOUBLE_EQ(doubleValue(storedOrder().value("grand_total")), 330);
        EXPECT_DOUBLE_EQ(doubleValue(storedOrder().value("discount_percent")), 0);
        EXPECT_DOUBLE_EQ(doubleValue(storedOrder().value("flat_discount")), 0);
        // Empties the field for the next case. Otherwise the last bad percentage would still be on
        // the page when the flat discount cases begin, and the refusal could be about the wrong
        // field.
        typeInto(QLatin1String(c.field), QString());
    }
}

// An order placed at the till without a flat discount carries the till's
// default label "Discount"; the editor shows its own empty default then, and
// a save keeps the editor's "Amount".
TEST_F(OrderEditViewTest, TheTillsDefaultFlatLabelIsNotShownWithoutAFlatDiscount)
{
    seedOpenOrder({{QStringLiteral("flat_discount"), 0.0}, {QStringLiteral("flat_discount_label"), QStringLiteral("Discount")}});
    openEditPage();
    EXPECT_EQ(field(QStringLiteral("Flat Discount Label"))->text(), QString());
    EXPECT_EQ(field(QStringLiteral("Flat Discount Label"))->placeholderText(), QStringLiteral("Flat Discount Label"));
    // Only the amount is typed. With the label field left empty the save has to replace the stored
    // "Discount" by "Amount".
    typeInto(QStringLiteral("Flat Discount Amount"), QStringLiteral("10"));
    saveAndSettle();
    EXPECT_EQ(shownNotice(), QStringLiteral("Order updated."));
    EXPECT_EQ(stringValue(storedOrder().value("flat_discount_label")), QStringLiteral("Amount"));
    EXPECT_DOUBLE_EQ(doubleValue(storedOrder().value("flat_discount")), 10);
}

// The editor opens with the labels the bill carries, so an unrelated change
// keeps them; a label emptied on purpose saves the default.
TEST_F(OrderEditViewTest, TheDiscountLabelsOfTheBillAreKept)
{
    // The seeded figures fit together: 10 % of 330 is 33, and 330 - 33 - 5 = 292.
    seedOpenOrder({{QStringLiteral("discount_percent"), 10.0}, {QStringLiteral("discount_percent_amount"), 33.0},
                   {QStringLiteral("discount_percent_label"), QStringLiteral("Festive")}, {QStringLiteral("flat_discount"), 5.0},
                   {QStringLiteral("flat_discount_label"), QStringLiteral("Loyalty")}, {QStringLiteral("grand_total"), 292.0}});
    openEditPage();
    EXPECT_EQ(field(QStringLiteral("Percent Discount Label"))->text(), QStringLiteral("Festive"));
    EXPECT_EQ(field(QStringLiteral("Flat Discount Label"))->text(), QStringLiteral("Loyalty"));
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Increase"));
    saveAndSettle();
    EXPECT_EQ(shownNotice(), QStringLiteral("Order updated."));
    Row stored = storedOrder();
    EXPECT_EQ(stringValue(stored.value("discount_percent_label")), QStringLiteral("Festive"));
    EXPECT_EQ(stringValue(stored.value("flat_discount_label")), QStringLiteral("Loyalty"));

    reopenEditPage();
    // Both ways of emptying a label are covered, nothing at all and only spaces. The defaults
    // differ: "Discount" for the percentage and "Amount" for the flat one.
    typeInto(QStringLiteral("Percent Discount Label"), QString());
    typeInto(QStringLiteral("Flat Discount Label"), QStringLiteral("  "));
    saveAndSettle();
    stored = storedOrder();
    EXPECT_EQ(stringValue(stored.value("discount_percent_label")), QStringLiteral("Discount"));
    EXPECT_EQ(stringValue(stored.value("flat_discount_label")), QStringLiteral("Amount"));
}

// A plate added in the editor comes out of the dish's stock, and more than
// the stock is refused as the till refuses it; a plate taken off a pending
// order goes back.
TEST_F(OrderEditViewTest, AnEditTakesAndGivesBackTheDishesStock)
{
    // Stock moves by the difference between the stored and the edited quantity. The order already
    // holds 2 dosas and 1 is in stock: going to 4 needs 2 and is refused, going to 3 needs 1 and
    // leaves 0, and removing the line gives all 3 back.
    seedOpenOrder();
    const QString dosa = stringValue(seedOne(QStringLiteral("menu_items"), {{QStringLiteral("restaurant_id"), restaurantId},
                                                                           {QStringLiteral("name"), QStringLiteral("Masala Dosa")},
                                                                           {QStringLiteral("base_price"), 125.0},
                                                                           {QStringLiteral("stock_count"), 1}})
                                         .value("id"));
    // Ties the seeded line to the dish just created, so that the edit has a stock to count
    // against.
    await(service(QStringLiteral("order_items"))
              .eq(QStringLiteral("order_id"), orderId)
              .eq(QStringLiteral("item_name"), QStringLiteral("Masala Dosa"))
              .update({{QStringLiteral("menu_item_id"), dosa}}));
    const auto stock = [&] {
        return intValue(await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), dosa).single()).value("stock_count"));
    };
    openEditPage();
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Increase"));
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Increase"));
    saveAndSettle();
    EXPECT_EQ(shownNotice(), QStringLiteral("Could not save order: Only 1 stock available for Masala Dosa."));
    EXPECT_TRUE(shownNoticeIsError());
    EXPECT_EQ(tab->currentPage(), page);
    // The refused save must change neither side: the stock stays at 1 and the stored line at 2
    // plates.
    EXPECT_EQ(stock(), 1);
    EXPECT_EQ(storedLines(), (QStringList{QStringLiteral("Lassi x 1"), QStringLiteral("Masala Dosa x 2")}));

    // The page still holds the refused quantity of 4, so one step down makes 3.
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Decrease"));
    saveAndSettle();
    EXPECT_EQ(shownNotice(), QStringLiteral("Order updated."));
    EXPECT_EQ(stock(), 0);
    EXPECT_EQ(storedLines(), (QStringList{QStringLiteral("Lassi x 1"), QStringLiteral("Masala Dosa x 3")}));

    reopenEditPage();
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Remove"));
    saveAndSettle();
    EXPECT_EQ(stock(), 3);
}

// The page allows the last line to be removed and warns about it; it is the save that refuses. The
// stored order keeps both lines and its total of 330.
TEST_F(OrderEditViewTest, AnOrderLeftWithoutLinesIsNotSaved)
{
    seedOpenOrder();
    openEditPage();
    // Taking a single Lassi down removes its line.
    press(QStringLiteral("Lassi"), QStringLiteral("Decrease"));
    EXPECT_EQ(itemRow(QStringLiteral("Lassi")), nullptr);
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Remove"));
    const QStringList shown = labelTexts(page);
    EXPECT_TRUE(shown.contains(QStringLiteral("No items")));
    EXPECT_TRUE(shown.contains(QStringLiteral("An order must keep at least one item before saving.")));
    EXPECT_EQ(bill(), billOf(0, 0, 0, 0));

    saveAndSettle();
    EXPECT_EQ(shownNotice(), QStringLiteral("An order must have at least one item."));
    EXPECT_TRUE(shownNoticeIsError());
    EXPECT_EQ(tab->currentPage(), page);
    EXPECT_EQ(storedLines(), (QStringList{QStringLiteral("Lassi x 1"), QStringLiteral("Masala Dosa x 2")}));
    EXPECT_DOUBLE_EQ(doubleValue(storedOrder().value("grand_total")), 330);
}

// A save based on an outdated order must not overwrite the newer one. The edit stays on the page,
// the button is ready again, and the store keeps the other change.
TEST_F(OrderEditViewTest, AnOrderChangedOnAnotherConnectionKeepsThePageAndItsEdits)
{
    seedOpenOrder();
    openEditPage();
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Increase"));
    // Written straight through the service and not through the tab, so the tab still holds the
    // order with a total of 330 when it saves.
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).update({{QStringLiteral("grand_total"), 999.0}}));

    saveAndSettle();
    EXPECT_EQ(errors, QStringList{QStringLiteral("This order was changed on another device. Reloaded.")});
    // The conflict has to be reported once, as an error; a second message as a snack would fail
    // here.
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join('|').toStdString();
    EXPECT_EQ(tab->currentPage(), page);
    EXPECT_EQ(itemText(QStringLiteral("Masala Dosa")), QStringLiteral("Masala Dosa\nINR 125.00 x 3 = INR 375.00"));
    EXPECT_EQ(saveButton()->text(), QStringLiteral("Save Order"));
    EXPECT_TRUE(saveButton()->isEnabled());
    EXPECT_DOUBLE_EQ(doubleValue(storedOrder().value("grand_total")), 999);
    EXPECT_EQ(storedLines(), (QStringList{QStringLiteral("Lassi x 1"), QStringLiteral("Masala Dosa x 2")}));
}

TEST_F(OrderEditViewTest, AnOrderThatLeavesTheDayLeavesNothingToSave)
{
    seedOpenOrder();
    openEditPage();
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Increase"));
    // The lines go before the order they refer to. The tab learns of the removal only from the
    // loadOrders call that follows.
    await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), orderId).remove());
    await(service(QStringLiteral("orders")).eq(QStringLiteral("id"), orderId).remove());
    await(tab->state()->loadOrders());
    processEvents();
    ASSERT_TRUE(tab->state()->orders().isEmpty());

    EXPECT_EQ(tab->currentPage(), page);
    const QStringList shown = labelTexts(page);
    EXPECT_TRUE(shown.contains(QStringLiteral("Order not found")));
    EXPECT_TRUE(shown.contains(QStringLiteral("This order cannot be edited right now.")));
    // The button has to be gone and not merely disabled, so the edit made above cannot be saved
    // for an order that no longer exists.
    EXPECT_EQ(saveButton(), nullptr);
}

// Compares the listed GST amount with the billed charges instead of with fixed numbers. GST is the
// only charge here, so the two must be equal before and after an edit.
TEST_F(OrderEditViewTest, TheListedGstLineIsTheAmountTheTotalsCount)
{
    const QVariantList charges{QVariantMap{{QStringLiteral("id"), QStringLiteral("kobu-auto-gst")},
                                           {QStringLiteral("label"), QStringLiteral("GST Amount")},
                                           {QStringLiteral("amount"), 19.0}}};
    seedOpenOrder({{QStringLiteral("charges"), charges}, {QStringLiteral("charges_total"), 19.0}, {QStringLiteral("grand_total"), 349.0}});
    openEditPage();
    // Takes the text by value because remove changes it in place; "INR 1,234.50" becomes 1234.5.
    const auto amountOf = [](QString text) { return text.remove(QStringLiteral("INR ")).remove(QLatin1Char(',')).toDouble(); };
    const auto gstListed = [&] {
        for (const QString& text : labelTexts(page)) {
            // The prefix is 12 characters long, so mid(12) starts at the amount. A missing row
            // gives -1, which cannot pass for the 0 that an unreadable bill amount would give.
            if (text.startsWith(QLatin1String("GST Amount: ")))
                return amountOf(text.mid(12));
        }
        return -1.0;
    };
    // Entry 3 of the bill is the amount that follows the "Charges" caption.
    const auto chargesBilled = [&] { return amountOf(bill().value(3)); };

    // The row and the bill's charges agree, and both follow the lines.
    const double before = gstListed();
    EXPECT_DOUBLE_EQ(before, chargesBilled());
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Increase"));
    const double after = gstListed();
    EXPECT_GT(after, before);
    EXPECT_DOUBLE_EQ(after, chargesBilled());

    saveAndSettle();
    EXPECT_EQ(tab->currentPage(), tab->detailView());
    // The store must hold the very amount that was on screen before the save.
    EXPECT_DOUBLE_EQ(doubleValue(storedOrder().value("charges_total")), after);
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

// The bill's "Total" line is its largest text, as tall as its font, and
// readable on the bill card in both themes.
TEST_F(OrderEditViewTest, TheTotalLineStandsOutWhole)
{
    seedOpenOrder();
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Light ? "light" : "dark");
        // Set before the page is opened, so that the page is drawn in this theme from the start.
        koBuThemeModeNotifier().setValue(mode);
        openEditPage();
        auto* bill = page->findChild<QFrame*>(QStringLiteral("orders-edit-bill"));
        ASSERT_NE(bill, nullptr);
        // Keyed by text, so the subtotal and the total, both 330 here, share one entry and the
        // label inserted last is kept. That is the total's amount as long as it comes last in the
        // card.
        QHash<QString, QLabel*> lines;
        for (QLabel* label : bill->findChildren<QLabel*>())
            lines.insert(label->text(), label);
        QLabel* total = lines.value(QStringLiteral("Total"));
        QLabel* subtotal = lines.value(QStringLiteral("Subtotal"));
        ASSERT_TRUE(total && subtotal);
        const int totalSize = QFontInfo(total->font()).pixelSize();
        EXPECT_GE(totalSize, QFontInfo(subtotal->font()).pixelSize() + 2);
        for (QLabel* label : {total, lines.value(formatCurrency(330))}) {
            ASSERT_NE(label, nullptr);
            // A label lower than its font would cut the text off.
            EXPECT_GE(label->height(), QFontMetrics(label->font()).height()) << label->text().toStdString();
            EXPECT_GE(drawnBox(tab.get(), label, label->text()).ratio, 4.5) << label->text().toStdString();
        }
        // Drops the tab so the second theme does not reuse widgets from the first. The page
        // pointer is stale from here until openEditPage sets it again.
        tab.reset();
    }
}

// While the bill adds GST, its line in the editor follows the items and is
// never offered for removal: a total saved without it is not the bill's.
TEST_F(OrderEditViewTest, TheGstLineStaysWhileTheBillAddsGst)
{
    enableGst();
    seedGstOrder();
    // Filtered by order only, so both lines get the 5 % rate, split into two halves of 2.5 %.
    await(service(QStringLiteral("order_items"))
              .eq(QStringLiteral("order_id"), orderId)
              .update({{"sac_code_snapshot", "996331"}, {"gst_percent_snapshot", 5.0}, {"cgst_percent_snapshot", 2.5},
                       {"sgst_percent_snapshot", 2.5}}));
    openEditPage();
    ASSERT_NE(chargeRow(QStringLiteral("GST Amount")), nullptr);
    EXPECT_EQ(buttonNamed(chargeRow(QStringLiteral("GST Amount")), QStringLiteral("Remove charge")), nullptr);
    EXPECT_NE(buttonNamed(chargeRow(QStringLiteral("Packing")), QStringLiteral("Remove charge")), nullptr);

    // Kept as texts and not as a widget, because the row may be redrawn by the press; it is looked
    // up again for each check.
    const QStringList before = labelTexts(chargeRow(QStringLiteral("GST Amount")));
    press(QStringLiteral("Masala Dosa"), QStringLiteral("Increase"));
    EXPECT_NE(labelTexts(chargeRow(QStringLiteral("GST Amount"))), before);
    EXPECT_EQ(buttonNamed(chargeRow(QStringLiteral("GST Amount")), QStringLiteral("Remove charge")), nullptr);
    saveAndSettle();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    // 455 of dishes, 5 % of it in GST and 20 of packing: what every bill of it asks.
    const OrderSummary saved = reloadedOrder(*tab->state(), orderId);
    const double total = doubleValue(storedOrder().value("grand_total"));
    // 455 x 1.05 + 20 = 497.75. Each half of the tax is 11.375, which is no whole number of cents,
    // so the tolerance leaves room for rounding. The comparison with billFor allows no such room:
    // the stored total and the bill have to agree.
    EXPECT_NEAR(total, 455 * 1.05 + 20, 0.02);
    EXPECT_DOUBLE_EQ(tab->state()->billFor(saved).grandTotal, total);
}

// An order placed with GST keeps billing it after GST is turned off (its
// stored GST line says how it was placed), so its line is not offered for
// removal then either, and the saved total is the bill's.
TEST_F(OrderEditViewTest, TheGstLineOfAnOrderPlacedWithGstStaysAfterGstIsTurnedOff)
{
    // Unlike the test above, this one does not call enableGst and relies on the GST line stored
    // among the order's charges.
    seedGstOrder();
    openEditPage();
    ASSERT_NE(chargeRow(QStringLiteral("GST Amount")), nullptr);
    EXPECT_EQ(buttonNamed(chargeRow(QStringLiteral("GST Amount")), QStringLiteral("Remove charge")), nullptr);
    EXPECT_NE(buttonNamed(chargeRow(QStringLiteral("Packing")), QStringLiteral("Remove charge")), nullptr);
    // Saved without any edit: 330 + 16.5 + 20 = 366.5 has to come out both in the store and in the
    // bill of the reloaded order.
    saveAndSettle();
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    const OrderSummary saved = reloadedOrder(*tab->state(), orderId);
    // 330 of dishes, 5 % of it in GST and 20 of packing.
    EXPECT_DOUBLE_EQ(doubleValue(storedOrder().value("grand_total")), 366.5);
    EXPECT_DOUBLE_EQ(tab->state()->billFor(saved).grandTotal, 366.5);
}

} // namespace
} // namespace kobu::test
