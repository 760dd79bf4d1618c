/*
 * Drives the stock room's pages and dialogs through the Settings tab and checks the stored rows as
 * well as the screen. A test usually seeds rows, shows the tab under a staff role, walks from the
 * hub to the ledger and ingredients, and opens a dialog from there. Dialog input is queued with
 * fromInsideTheLoop, then waitUntil polls until the dialog closes or a message arrives. The errors
 * and snacks lists collect messages across steps, so checks read the last entry or clear the list
 * first. Stock figures are read back from the item and movement tables, which have to agree.
 */
#include "app/features/stock_room/stock_room_work.h"
#include "app/features/stock_room/ui/stock_room_cards.h"
#include "app/features/stock_room/ui/stock_room_dialogs.h"
#include "app/features/stock_room/ui/stock_room_pages.h"
#include "app/shared/theme/ui/press_motion.h"
#include "tests/app/features/stock_room/stock_room_page_fixture.h"
#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

namespace kobu::test {
namespace {

// The helpers build on one another: openIngredients needs the ledger view, and pressItemAction
// needs the ingredients page. An ASSERT in a void helper ends that helper and not the test calling
// it, so a failed navigation step is usually followed by more failures in the caller. Look at the
// first one reported.
class StockRoomPagesTest : public StockRoomPageFixture {
protected:
    // Opens the hub from its Restaurant Tools card, then the Stock Ledger.
    void openLedger()
    {
        // The tab has to be on its tools list here, because the card is looked up on the current
        // page by its title.
        click(card(page(), QStringLiteral("Stock Room")));
        ASSERT_TRUE(waitUntil([&] { return tab->state()->currentView() == QLatin1String("stockRoom"); }));
        // The view name and the page's cards are awaited separately, since the name can change
        // before the new page has its cards to click.
        ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("stockLedgerOptionCard")) != nullptr; }));
        click(named(QStringLiteral("stockLedgerOptionCard")));
        ASSERT_TRUE(waitUntil([&] { return tab->state()->currentView() == QLatin1String("stockLedger"); }));
    }
    void openIngredients()
    {
        // After adding an item a test is already in the ledger, where the Stock Room card that
        // openLedger clicks isn't on the page. The check lets this helper be called from the tools
        // list and from the ledger alike.
        if (tab->state()->currentView() != QLatin1String("stockLedger"))
            openLedger();
        ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("stockIngredientsEntryCard")) != nullptr; }));
        click(named(QStringLiteral("stockIngredientsEntryCard")));
        ASSERT_TRUE(waitUntil([&] { return tab->state()->currentView() == QLatin1String("stockIngredients"); }));
    }
    // Unfolds the item's tile and presses one of its action buttons.
    void pressItemAction(const QString& itemName, const QString& action)
    {
        // The id is captured by the wait below and filled in once the store lists the item. It is
        // needed because the tile's object name ends in the item's id, not in its name.
        QString id;
        ASSERT_TRUE(waitUntil([&] {
            for (const InventoryItemSummary& item : work().items()) {
                if (item.name == itemName)
                    id = item.id;
            }
            // Both conditions matter: the store can know the item before the page has drawn its
            // tile, and clicking then would find no widget.
            return !id.isEmpty() && named(QStringLiteral("stock-ingredient-expansion-") + id) != nullptr;
        }));
        // An action button that is already showing means the tile is unfolded, so it isn't clicked
        // again. The button is searched by its text on the whole page, not within the tile, so the
        // tests that use this helper keep a single item in the list.
        if (!button(page(), action)) {
            click(named(QStringLiteral("stock-ingredient-expansion-") + id));
            ASSERT_TRUE(waitUntil([&] { return button(page(), action) != nullptr; })) << action.toStdString();
        }
        button(page(), action)->click();
    }
    // Returns the new row's id. The checks are EXPECT and not ASSERT because a fatal assertion
    // can't be used in a function that returns a value.
    QString addItem(const QString& name, const QString& quantity, const QString& value)
    {
        QPushButton* add = nullptr;
        // The predicate also stores the widget it finds, so the pointer used after the wait is the
        // one from the last successful lookup.
        EXPECT_TRUE(waitUntil([&] { return (add = named<QPushButton>(QStringLiteral("stockAddInventoryItem"))) != nullptr; }));
        add->click();
        auto* form = qobject_cast<StockItemFormDialog*>(awaitDialog(QStringLiteral("Add Inventory Item")));
        EXPECT_NE(form, nullptr);
        fromInsideTheLoop([form, name, quantity, value] {
            QTest::keyClicks(form->nameField(), name);
            QTest::keyClicks(form->quantityField(), quantity);
            QTest::keyClicks(form->openingValueField(), value);
            // The caption is the value divided by the quantity, for example 250 / 10 = 25.00. It
            // is fixed here, so callers must pass a quantity in kg and a value with that same
            // ratio.
            EXPECT_EQ(form->openingValueCaption()->text(), QStringLiteral("Approx INR 25.00/kg"));
            QTest::keyClicks(form->reasonField(), QStringLiteral("Opening count"));
            form->saveButton()->click();
        });
        EXPECT_TRUE(waitUntil([&] { return shownDialog(QStringLiteral("Add Inventory Item")) == nullptr; }));
        // The id comes from the stored row, found by name, which also proves that the save reached
        // the table. The name must be unique there, since a single row is asked for.
        const Row row = await(service(QStringLiteral("inventory_items")).eq(QStringLiteral("name"), name).single());
        return row.value("id").toString();
    }
    // Presses the dialog's save from inside the loop once per case, each case
    // typing one bad number into one field; the dialog stays with the
    // message naming the field, and nothing is written.
    struct TypedCase {
        // Points into the open dialog, so the dialog must stay alive until the last case has run.
        QLineEdit* field;
        const char* text;
        // The full text expected, compared for equality and not as a fragment.
        QString message;
    };
    // The fillValid callback runs before every case and nothingWritten after it. The second one
    // should query the tables, because a dialog that stays open doesn't prove that no row was
    // saved.
    void expectRefused(QDialog* dialog, QPushButton* save, const QList<TypedCase>& cases, const std::function<void()>& fillValid,
                       const std::function<bool()> nothingWritten)
    {
        for (const TypedCase& c : cases) {
            SCOPED_TRACE(std::string(c.text) + " / " + c.message.toStdString());
            // Emptied for each case so that the comparison below demands exactly one message, and
            // a leftover from the previous case can't satisfy the wait.
            errors.clear();
            bool pressed = false;
            fromInsideTheLoop([&] {
                // Valid values go in first and the bad one last. Otherwise the bad text of an
                // earlier case would still sit in its field, and its message could appear in place
                // of the one under test.
                fillValid();
                typeInto(c.field, QLatin1String(c.text));
                save->click();
                pressed = true;
            });
            // Waits for the queued input to have run, for a message, and for save to be enabled
            // again. Without the last condition the next case could click a disabled button, which
            // does nothing.
            ASSERT_TRUE(waitUntil([&] { return pressed && !errors.isEmpty() && save->isEnabled(); }));
            EXPECT_EQ(errors, QStringList{c.message});
            EXPECT_TRUE(dialog->isVisible());
            // The refused text has to stay as typed, so the user can correct it instead of
            // starting over.
            EXPECT_EQ(c.field->text(), QLatin1String(c.text));
            EXPECT_TRUE(nothingWritten());
        }
    }
    double stockOf(const QString& id)
    {
        // Reads the stored quantity, in the item's base unit, and not the figure the page has
        // loaded. The two can differ until the page reloads.
        return await(service(QStringLiteral("inventory_items")).eq(QStringLiteral("id"), id).single()).value("current_quantity").toDouble();
    }
    Rows ledger(const QString& id)
    {
        // Filtered by item, so the row counts taken from it are not affected by movements of other
        // ingredients.
        return await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("inventory_item_id"), id).execute());
    }
};

TEST_F(StockRoomPagesTest, ANewIngredientIsBoughtUsedByAnOrderAndCorrectedWithTheLedgerExplainingItsStock)
{
    showTab(QStringLiteral("admin"));
    openLedger();
    const QString rice = addItem(QStringLiteral("Rice"), QStringLiteral("10"), QStringLiteral("250"));
    EXPECT_EQ(snacks.last(), QStringLiteral("Inventory item saved."));
    EXPECT_DOUBLE_EQ(stockOf(rice), 10);

    openIngredients();
    pressItemAction(QStringLiteral("Rice"), QStringLiteral("Add Stock"));
    auto* buy = qobject_cast<StockMovementDialog*>(awaitDialog(QStringLiteral("Add Stock / Purchase")));
    ASSERT_NE(buy, nullptr);
    fromInsideTheLoop([buy] {
        QTest::keyClicks(buy->quantityField(), QStringLiteral("500"));
        // The quantity is typed in grams while the item is kept in kg, so this step covers the
        // unit conversion: 500 g must raise the stock by 0.5 and not by 500.
        buy->unitBox()->setCurrentIndex(buy->unitBox()->findData(QStringLiteral("g")));
        QTest::keyClicks(buy->costField(), QStringLiteral("30"));
        QTest::keyClicks(buy->reasonField(), QStringLiteral("Market run"));
        buy->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] { return shownDialog(QStringLiteral("Add Stock / Purchase")) == nullptr; }));
    EXPECT_EQ(snacks.last(), QStringLiteral("Add Stock / Purchase saved."));
    EXPECT_DOUBLE_EQ(stockOf(rice), 10.5);

    // A dish using 150 g is sold and completed.
    const QString dish = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Fried rice"}, {"base_price", 120.0}})
                             .value("id")
                             .toString();
    // The recipe row links the dish to the rice. It is what turns one sold portion into a 150 g
    // deduction, so it has to exist before the order is completed.
    seedOne(QStringLiteral("menu_inventory_recipes"),
            {{"restaurant_id", restaurantId}, {"menu_item_id", dish}, {"inventory_item_id", rice}, {"quantity", 150.0}, {"unit", "g"}});
    const QString order = seedOne(QStringLiteral("orders"), {{"restaurant_id", restaurantId}, {"order_type", "dine_in"}, {"status", "ready"}})
                              .value("id")
                              .toString();
    seedOne(QStringLiteral("order_items"), {{"restaurant_id", restaurantId}, {"order_id", order}, {"menu_item_id", dish},
                                             {"item_name", "Fried rice"}, {"quantity", 1}, {"unit_price", 120.0}});
    // No line of this test writes the deduction itself; it is expected to follow from this status
    // change. The order item is seeded beforehand so that the completed order has a dish to deduct
    // for.
    await(backend().from(QStringLiteral("orders")).eq(QStringLiteral("id"), order).update({{"status", "served"}, {"order_completed", true}}));
    EXPECT_DOUBLE_EQ(stockOf(rice), 10.35);

    // The purchase was 400 g, not 500 g.
    await(work().loadStockRoomData());
    pressItemAction(QStringLiteral("Rice"), QStringLiteral("Correct Entry"));
    auto* correct = qobject_cast<StockCorrectionDialog*>(awaitDialog(QStringLiteral("Correct Stock Entry")));
    ASSERT_NE(correct, nullptr);
    ASSERT_EQ(correct->entryChoices().size(), 1); // the opening and the deduction are not offered
    fromInsideTheLoop([correct] {
        // The first 40 characters end right after the quantity, so whatever the line says next is
        // left out of the comparison. The 500 g purchase is shown in the base unit, as +0.5 kg.
        EXPECT_EQ(correct->selectedLine()->text().left(40), QStringLiteral("Selected: Add Stock / Purchase \u2022 +0.5 kg"));
        correct->correctedChoice()->click();
        // This is the quantity the entry should have had, not a difference. Replacing 0.5 with 0.4
        // makes the correction -0.1.
        QTest::keyClicks(correct->quantityField(), QStringLiteral("0.4"));
        QTest::keyClicks(correct->reasonField(), QStringLiteral("Wrong quantity entered."));
        correct->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] { return shownDialog(QStringLiteral("Correct Stock Entry")) == nullptr; }));
    EXPECT_EQ(snacks.last(), QStringLiteral("Correction entry saved. Stock Ledger history remains intact."));
    // Compared with a tolerance because amounts such as 0.1 and 0.15 have no exact binary form,
    // and their sums can be off in the last digits.
    EXPECT_NEAR(stockOf(rice), 10.25, 1e-9);

    const Rows steps = ledger(rice);
    QStringList types;
    double sum = 0;
    for (const Row& step : steps) {
        types << step.value("movement_type").toString();
        // Adds up what each step changed: 10 + 0.5 - 0.15 - 0.1 = 10.25. The total equals the
        // stock only if no change bypassed the ledger and the correction was added beside the
        // purchase instead of rewriting it.
        sum += step.value("new_quantity").toDouble() - step.value("previous_quantity").toDouble();
    }
    EXPECT_EQ(types, QStringList({"opening", "purchase", "serve_deduction", "correction"}));
    EXPECT_NEAR(sum, stockOf(rice), 1e-9);
    // The page shows what the store holds after its own reload.
    EXPECT_TRUE(waitUntil([&] { return std::abs(work().items().value(0).current_quantity - 10.25) < 1e-9; }));
}

TEST_F(StockRoomPagesTest, SaveStaysDisabledWhileItsWriteRunsSoADoubleClickMakesOneEntry)
{
    seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Oil"}, {"base_unit", "l"},
                                                {"unit_type", "volume"}, {"current_quantity", 5.0}});
    showTab(QStringLiteral("cook"));
    openIngredients();
    pressItemAction(QStringLiteral("Oil"), QStringLiteral("Wastage"));
    auto* waste = qobject_cast<StockMovementDialog*>(awaitDialog(QStringLiteral("Record Wastage")));
    ASSERT_NE(waste, nullptr);
    EXPECT_EQ(waste->hsnField(), nullptr); // a cook keeps no tax codes
    fromInsideTheLoop([waste] {
        QTest::keyClicks(waste->quantityField(), QStringLiteral("1"));
        QTest::keyClicks(waste->reasonField(), QStringLiteral("Burnt"));
        waste->saveButton()->click();
        // Checked in the same callback as the click, so save has to be disabled at once and not
        // when the write returns. The second click then lands on a disabled button, which Qt
        // ignores.
        EXPECT_FALSE(waste->saveButton()->isEnabled());
        waste->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] { return shownDialog(QStringLiteral("Record Wastage")) == nullptr; }));
    // Counts the whole table. Seeding the item adds no movement, so the single row is the wastage
    // entry, and a second write would make it 2.
    EXPECT_EQ(await(service(QStringLiteral("inventory_movements")).execute()).size(), 1);
}

TEST_F(StockRoomPagesTest, AMissingNoteKeepsTheDialogAndAWaiterCanReportLowStock)
{
    // 1 l in stock against an alert level of 2 l makes this an item that is already low.
    seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Milk"}, {"base_unit", "l"},
                                                {"unit_type", "volume"}, {"current_quantity", 1.0}, {"low_stock_quantity", 2.0}});
    showTab(QStringLiteral("waiter"));
    openIngredients();
    pressItemAction(QStringLiteral("Milk"), QStringLiteral("Report Low Stock"));
    // The waiter's tile is unfolded at this point, so the button is missing because of the role
    // and not because the tile is closed. An admin does get it on the same page.
    EXPECT_EQ(button(page(), QStringLiteral("Reduce")), nullptr);
    auto* report = qobject_cast<StockLowStockDialog*>(awaitDialog(QStringLiteral("Report Low Stock")));
    ASSERT_NE(report, nullptr);
    fromInsideTheLoop([report] { report->saveButton()->click(); });
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.last(), QStringLiteral("Low stock note is required."));
    EXPECT_NE(shownDialog(QStringLiteral("Report Low Stock")), nullptr);
    // The second attempt uses the same dialog, which shows that a refused save leaves it usable.
    fromInsideTheLoop([report] {
        QTest::keyClicks(report->reasonField(), QStringLiteral("Last carton"));
        report->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] { return shownDialog(QStringLiteral("Report Low Stock")) == nullptr; }));
    EXPECT_EQ(snacks.last(), QStringLiteral("Low stock alert sent if no active alert already exists."));
    // A report is kept as a movement of its own type, with the note as its reason.
    const Rows reports = await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("movement_type"), QStringLiteral("low_stock_report")).execute());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].value("reason"), QStringLiteral("Last carton"));
}

TEST_F(StockRoomPagesTest, DeletingAsksForAReasonAndTheItemLeavesTheList)
{
    // Quantity and average cost are both seeded because the write-off shown and stored is their
    // product: 2 kg x 20.00 = 40.00.
    const QString salt = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Salt"}, {"base_unit", "kg"},
                                                                     {"current_quantity", 2.0}, {"average_unit_cost", 20.0}})
                             .value("id")
                             .toString();
    showTab(QStringLiteral("manager"));
    openIngredients();
    pressItemAction(QStringLiteral("Salt"), QStringLiteral("Delete"));
    auto* remove = qobject_cast<StockDeleteItemDialog*>(awaitDialog(QStringLiteral("Delete ingredient?")));
    ASSERT_NE(remove, nullptr);
    // The stock it holds leaves the books on record, and the dialog says so.
    auto* writeOff = remove->findChild<QLabel*>(QStringLiteral("stockDeleteWriteOff"));
    ASSERT_NE(writeOff, nullptr);
    EXPECT_EQ(writeOff->text(),
              QStringLiteral("Its remaining 2 kg (worth INR 40.00) is counted to 0 in the Stock Ledger, so its value leaves the books on record."));
    fromInsideTheLoop([remove] { remove->saveButton()->click(); });
    ASSERT_TRUE(waitUntil([&] { return !errors.isEmpty(); }));
    EXPECT_EQ(errors.last(), QStringLiteral("Reason / note is required for Stock Ledger changes."));
    fromInsideTheLoop([remove] {
        QTest::keyClicks(remove->reasonField(), QStringLiteral("Not stocked any more"));
        remove->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] { return shownDialog(QStringLiteral("Delete ingredient?")) == nullptr; }));
    ASSERT_TRUE(waitUntil([&] { return work().items().isEmpty(); }));
    const Row row = await(service(QStringLiteral("inventory_items")).eq(QStringLiteral("id"), salt).single());
    // Deleting keeps the row: it is flagged, its notes take the typed reason, and its quantity
    // drops to 0, while the page's list no longer holds it.
    EXPECT_TRUE(row.value("is_deleted").toBool());
    EXPECT_EQ(row.value("notes"), QStringLiteral("Not stocked any more"));
    EXPECT_DOUBLE_EQ(row.value("current_quantity").toDouble(), 0.0);
    const Rows counted = await(service(QStringLiteral("inventory_movements")).eq(QStringLiteral("inventory_item_id"), salt).execute());
    // The seeded item starts without movements, so the one row here is the count to 0 made by the
    // delete. It carries the 40.00 that leaves the books.
    ASSERT_EQ(counted.size(), 1);
    EXPECT_EQ(counted[0].value("movement_type"), QStringLiteral("adjustment"));
    EXPECT_DOUBLE_EQ(counted[0].value("total_cost").toDouble(), 40.0);
    EXPECT_TRUE(waitUntil([&] { return labelTexts(page()).contains(QStringLiteral("No ingredients yet")); }));
}

TEST_F(StockRoomPagesTest, PickingAStartDayMovesTheEndIntoTheNinetyDayLimit)
{
    showTab(QStringLiteral("admin"));
    // Built on its own with the tab as parent, and deleted at the end of the test while the tab
    // and its store still exist.
    auto* range = new StockRoomReportRangeCard(work(), tab.get());
    range->show();
    const QDate today = work().today();
    // The days are buttons: nothing on the card takes typing.
    EXPECT_TRUE(range->findChildren<QLineEdit*>().isEmpty());
    EXPECT_EQ(range->startField()->accessibleName(), QStringLiteral("Starting Date"));
    range->startField()->click();
    QDialog* picker = awaitDialog(QStringLiteral("Starting Date"));
    ASSERT_NE(picker, nullptr);
    // 120 days back is further than the 90-day limit allows for a range reaching today, so the end
    // has to move along with the start.
    const QDate start = today.addDays(-120);
    fromInsideTheLoop([picker, start] {
        picker->findChild<QCalendarWidget*>()->setSelectedDate(start);
        button(picker, QStringLiteral("OK"))->click();
    });
    ASSERT_TRUE(waitUntil([&] { return !snacks.isEmpty() && snacks.last().startsWith(QLatin1String("Report dates updated to ")); }));
    EXPECT_EQ(range->startField()->text(), start.toString(QStringLiteral("yyyy-MM-dd")));
    // Both ends count as days of the range, so 90 days means start + 89. With a start 120 days ago
    // the end lands 31 days before today.
    EXPECT_EQ(range->endField()->text(), start.addDays(89).toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(work().selectedDays(), 90);
    EXPECT_TRUE(labelTexts(range).join(QLatin1Char('|')).contains(QStringLiteral("\u2022 90 days. Future dates are locked")));
    delete range;
}

TEST_F(StockRoomPagesTest, TheHubCardsGrowWhenTheirFiguresWrapInsteadOfCuttingThemOff)
{
    // Beside the sidebar a 1440-wide window leaves the tab about 1,050 wide,
    // where the fourth figure of each card moves to a second row.
    for (const int width : {1000, 1100, 1280, 1440}) {
        showTab(QStringLiteral("admin"), width);
        click(card(page(), QStringLiteral("Stock Room")));
        const auto bothShown = [&] {
            return named(QStringLiteral("stockLedgerOptionCard")) && named(QStringLiteral("velorOptionCard"));
        };
        // Looked up anew at each wait and again in the loop below, because a redraw can replace
        // the cards and a pointer kept from before would no longer be valid.
        ASSERT_TRUE(waitUntil(bothShown)) << width;
        processEvents(); // the hub redraws once its figures have loaded
        ASSERT_TRUE(waitUntil(bothShown)) << width;
        for (const char* name : {"stockLedgerOptionCard", "velorOptionCard"}) {
            QWidget* hubCard = named(QLatin1String(name));
            ASSERT_NE(hubCard, nullptr) << name << " at " << width;
            // A lower bound only: a card may grow past it when its figures wrap, but it may not
            // shrink below it.
            EXPECT_GE(hubCard->height(), 322) << name << " at " << width;
            for (QLabel* label : hubCard->findChildren<QLabel*>()) {
                if (!label->isVisibleTo(hubCard) || label->text().isEmpty())
                    continue;
                // Squeezed below its own height, or outside a box that clips it.
                const int needed = label->hasHeightForWidth() ? label->heightForWidth(label->width()) : label->sizeHint().height();
                // Labels that wrap are measured by the height they need at their present width,
                // others by their size hint. A label with less height than that would lose part of
                // its text.
                bool whole = label->height() >= needed;
                // Climbs from the label to the card and checks at each level that the widget lies
                // inside its parent. For example, a label at y 90 with height 30 in a box 100 high
                // ends at 120 and fails, even though it has its full height.
                for (QWidget* w = label; w != hubCard && whole; w = w->parentWidget())
                    whole = w->parentWidget()->rect().contains(w->geometry());
                EXPECT_TRUE(whole) << name << " at " << width << ": \"" << label->text().toStdString() << "\" is cut off";
            }
        }
        // Drops the tab so that the next width starts from a newly built one, on the tools list
        // where the Stock Room card can be found.
        tab.reset();
    }
}

TEST_F(StockRoomPagesTest, BackClimbsOneLevelAtATime)
{
    showTab(QStringLiteral("admin"));
    openIngredients();
    // Taken after the way in, so the comparison at the end covers the back steps alone: going back
    // must not count as opening a view.
    const int opened = tab->state()->viewOpenCount();
    for (const char* parent : {"stockLedger", "stockRoom", "list"}) {
        tab->state()->handleShellBackButton();
        ASSERT_TRUE(waitUntil([&] { return tab->state()->currentView() == QLatin1String(parent); })) << parent;
        EXPECT_EQ(tab->state()->viewDirection(), -1);
    }
    EXPECT_EQ(tab->state()->viewOpenCount(), opened);
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

// Cards, buttons and chips sit in the press and hover feedback, and a tap
// through it still reaches the card: the option, report entry and action
// controls in the settings feedback, the shortcut cards in the one that
// reacts on every layout.
TEST_F(StockRoomPagesTest, CardsButtonsAndChipsGivePressFeedbackAndStillTakeTheirTaps)
{
    // 4 kg against an alert level of 5 kg keeps the rice in the list once the low stock filter is
    // on. Otherwise its tile would be gone when its actions are pressed further down.
    seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurantId}, {"name", "Rice"}, {"category", "dry_ration"},
                                                {"base_unit", "kg"}, {"current_quantity", 4.0}, {"low_stock_quantity", 5.0}});
    showTab(QStringLiteral("admin"));
    // The feedback is a wrapper placed directly around the control, so it is found as the
    // control's parent. A missing control gives null instead of a crash.
    const auto motionOf = [](QWidget* control) { return qobject_cast<KobuPressMotion*>(control ? control->parentWidget() : nullptr); };
    // The asserts return from the lambda and not from the test, so one control without feedback
    // doesn't keep the others from being checked. The text passed in names the control that
    // failed.
    const auto expectSettingsFeedback = [&](QWidget* control, const char* what) {
        ASSERT_NE(control, nullptr) << what;
        auto* motion = qobject_cast<SettingsPressable*>(control->parentWidget());
        ASSERT_NE(motion, nullptr) << what;
        EXPECT_TRUE(motion->feedbackEnabled()) << what;
    };

    click(card(page(), QStringLiteral("Stock Room")));
    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("stockLedgerOptionCard")) != nullptr; }));
    for (const char* name : {"stockLedgerOptionCard", "velorOptionCard", "stockComparisonEntryCard"})
        expectSettingsFeedback(named(QLatin1String(name)), name);
    QWidget* ledgerCard = named(QStringLiteral("stockLedgerOptionCard"));
    KobuPressMotion* pressed = motionOf(ledgerCard);
    // Press and release are sent separately so the pressed state can be read in between. The
    // release at the same point completes the tap, which must still open the ledger.
    QTest::mousePress(ledgerCard, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_TRUE(pressed->isPressed());
    EXPECT_LT(pressed->targetScale(), 1.0);
    QTest::mouseRelease(ledgerCard, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(waitUntil([&] { return tab->state()->currentView() == QLatin1String("stockLedger"); }));

    ASSERT_TRUE(waitUntil([&] { return named(QStringLiteral("stockIngredientsEntryCard")) != nullptr; }));
    expectSettingsFeedback(named(QStringLiteral("stockLedgerReportEntryCard")), "stockLedgerReportEntryCard");
    expectSettingsFeedback(named<QPushButton>(QStringLiteral("stockAddInventoryItem")), "stockAddInventoryItem");
    QWidget* shortcut = named(QStringLiteral("stockIngredientsEntryCard"));
    ASSERT_NE(qobject_cast<KobuAllPlatformPressMotion*>(shortcut->parentWidget()), nullptr);
    click(shortcut);
    ASSERT_TRUE(waitUntil([&] { return tab->state()->currentView() == QLatin1String("stockIngredients"); }));

    ASSERT_TRUE(waitUntil([&] { return button(page(), QStringLiteral("Low stock")) != nullptr; }));
    for (const char* chip : {"All categories", "Low stock"})
        expectSettingsFeedback(button(page(), QLatin1String(chip)), chip);
    click(button(page(), QStringLiteral("Low stock")));
    EXPECT_TRUE(work().ingredientsLowOnly());
    pressItemAction(QStringLiteral("Rice"), QStringLiteral("Add Stock"));
    QDialog* buy = awaitDialog(QStringLiteral("Add Stock / Purchase"));
    ASSERT_NE(buy, nullptr);
    // The dialog is dismissed without saving; it was opened to show that the action button takes
    // its click. The tile stays unfolded, so the action buttons can be looked up next.
    fromInsideTheLoop([buy] { buy->reject(); });
    ASSERT_TRUE(waitUntil([&] { return shownDialog(QStringLiteral("Add Stock / Purchase")) == nullptr; }));
    for (const char* action : {"Add Stock", "Reduce", "Wastage", "Adjust", "Edit", "Delete"})
        expectSettingsFeedback(button(page(), QLatin1String(action)), action);
}

// Every number typed into the stock room's dialogs is read or refused with
// a message naming its field: the new item's quantities, value, alert level
// and GST %, a purchase's quantity and cost, a count, a corrected quantity
// (which read as 0 undid the whole entry) and an item's costs.
TEST_F(StockRoomPagesTest, EveryTypedNumberOfTheStockDialogsIsReadOrRefused)
{
    showTab(QStringLiteral("admin"));
    openLedger();
    QPushButton* add = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (add = named<QPushButton>(QStringLiteral("stockAddInventoryItem"))) != nullptr; }));
    add->click();
    auto* form = qobject_cast<StockItemFormDialog*>(awaitDialog(QStringLiteral("Add Inventory Item")));
    ASSERT_NE(form, nullptr);
    // Nothing is seeded in this test, so an empty table is the proof that no refused form was
    // saved.
    const auto noItem = [&] { return await(service(QStringLiteral("inventory_items")).execute()).isEmpty(); };
    const QString gst = QStringLiteral("Enter a valid GST percentage between 0 and 100.");
    // Besides plain text and negatives, the cases include numbers that parse oddly. 1e999 exceeds
    // the range of a double, about 1.8e308, and nan compares false with both limits, so a check
    // for below 0 or above 100 alone would let it pass.
    expectRefused(form, form->saveButton(),
                  {{form->quantityField(), "abc", QStringLiteral("Enter a valid opening quantity (0 or more).")},
                   {form->quantityField(), "-2", QStringLiteral("Enter a valid opening quantity (0 or more).")},
                   {form->openingValueField(), "1e999", QStringLiteral("Enter a valid opening stock value (0 or more).")},
                   {form->openingValueField(), "Rs. 250", QStringLiteral("Enter a valid opening stock value (0 or more).")},
                   {form->lowStockField(), "two", QStringLiteral("Enter a valid low stock alert quantity (0 or more).")},
                   {form->gstField(), "120", gst},
                   {form->gstField(), "abc", gst},
                   {form->gstField(), "nan", gst}},
                  [form] {
                      typeInto(form->nameField(), QStringLiteral("Rice"));
                      typeInto(form->quantityField(), QStringLiteral("10"));
                      typeInto(form->openingValueField(), QStringLiteral("250"));
                      typeInto(form->lowStockField(), QStringLiteral("2"));
                      typeInto(form->gstField(), QStringLiteral("5"));
                      // Key clicks add to what the field holds, while typeInto replaces it.
                      // Without this check the note would be repeated with every case.
                      if (form->reasonField()->toPlainText().isEmpty())
                          QTest::keyClicks(form->reasonField(), QStringLiteral("Opening count"));
                  },
                  noItem);
    // A blank GST % and alert level keep their defaults.
    fromInsideTheLoop([form] {
        // The last refused case left nan in this field. The name, quantity, value and reason are
        // still those filled in for that case, so the form can be saved once the two optional
        // fields are blank.
        typeInto(form->gstField(), QString());
        typeInto(form->lowStockField(), QString());
        form->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] { return shownDialog(QStringLiteral("Add Inventory Item")) == nullptr; }));
    const Row rice = await(service(QStringLiteral("inventory_items")).eq(QStringLiteral("name"), QStringLiteral("Rice")).single());
    EXPECT_DOUBLE_EQ(rice.value("gst_percent").toDouble(), 5);
    EXPECT_DOUBLE_EQ(rice.value("low_stock_quantity").toDouble(), 0);
    EXPECT_DOUBLE_EQ(rice.value("current_quantity").toDouble(), 10);
    const QString riceId = rice.value("id").toString();
    const auto entries = [&] { return ledger(riceId).size(); };
    // Saving an item with an opening quantity writes one movement, so 1 is the count before any
    // purchase.
    const auto onlyTheOpening = [&] { return entries() == 1; };

    openIngredients();
    pressItemAction(QStringLiteral("Rice"), QStringLiteral("Add Stock"));
    auto* buy = qobject_cast<StockMovementDialog*>(awaitDialog(QStringLiteral("Add Stock / Purchase")));
    ASSERT_NE(buy, nullptr);
    // Zero is refused here, since a purchase has to add something, whereas a count accepts 0 or
    // more.
    expectRefused(buy, buy->saveButton(),
                  {{buy->quantityField(), "abc", QStringLiteral("Enter a quantity above 0.")},
                   {buy->quantityField(), "0", QStringLiteral("Enter a quantity above 0.")},
                   {buy->costField(), "-30", QStringLiteral("Enter a valid total cost (0 or more).")},
                   {buy->costField(), "thirty", QStringLiteral("Enter a valid total cost (0 or more).")}},
                  [buy] {
                      typeInto(buy->quantityField(), QStringLiteral("2"));
                      typeInto(buy->costField(), QStringLiteral("90"));
                      if (buy->reasonField()->toPlainText().isEmpty())
                          QTest::keyClicks(buy->reasonField(), QStringLiteral("Market run"));
                  },
                  onlyTheOpening);
    // Both fields are typed again because the last refused case left the cost as a word. The 2 kg
    // then bring the stock from 10 to 12.
    fromInsideTheLoop([buy] {
        typeInto(buy->quantityField(), QStringLiteral("2"));
        typeInto(buy->costField(), QStringLiteral("90"));
        buy->saveButton()->click();
    });
    ASSERT_TRUE(waitUntil([&] { return shownDialog(QStringLiteral("Add Stock / Purchase")) == nullptr; }));
    EXPECT_DOUBLE_EQ(stockOf(riceId), 12);

    pressItemAction(QStringLiteral("Rice"), QStringLiteral("Adjust"));
    auto* count = qobject_cast<StockMovementDialog*>(awaitDialog(QStringLiteral("Update Count")));
    ASSERT_NE(count, nullptr);
    // Both cases use the same field and each replaces its text, so the callback has only the
    // reason to fill in. The ledger must stay at 2 rows, the opening and the purchase.
    expectRefused(count, count->saveButton(),
                  {{count->quantityField(), "-1", QStringLiteral("Enter the counted quantity (0 or more).")},
                   {count->quantityField(), "1e999", QStringLiteral("Enter the counted quantity (0 or more).")}},
                  [count] {
                      if (count->reasonField()->toPlainText().isEmpty())
                          QTest::keyClicks(count->reasonField(), QStringLiteral("Counted"));
                  },
                  [&] { return entries() == 2; });
    // Closing may destroy the dialog, so it is held by a guarded pointer that turns null in that
    // case. The wait accepts a destroyed dialog as well as a hidden one.
    QPointer<QDialog> counting(count);
    fromInsideTheLoop([counting] { counting->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !counting || !counting->isVisible(); }));

    await(work().loadStockRoomData());
    pressItemAction(QStringLiteral("Rice"), QStringLiteral("Correct Entry"));
    auto* correct = qobject_cast<StockCorrectionDialog*>(awaitDialog(QStringLiteral("Correct Stock Entry")));
    ASSERT_NE(correct, nullptr);
    // The empty case matters here: unlike a blank GST %, a blank corrected quantity has no default
    // to fall back on.
    expectRefused(correct, correct->saveButton(),
                  {{correct->quantityField(), "abc", QStringLiteral("Enter the corrected quantity (0 or more).")},
                   {correct->quantityField(), "", QStringLiteral("Enter the corrected quantity (0 or more).")},
                   {correct->quantityField(), "-1.5", QStringLiteral("Enter the corrected quantity (0 or more).")}},
                  [correct] {
                      correct->correctedChoice()->click();
                      if (correct->reasonField()->toPlainText().isEmpty())
                          QTest::keyClicks(correct->reasonField(), QStringLiteral("Wrong quantity entered."));
                  },
                  [&] { return entries() == 2 && std::abs(stockOf(riceId) - 12) < 1e-9; });
    QPointer<QDialog> correcting(correct);
    fromInsideTheLoop([correcting] { correcting->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !correcting || !correcting->isVisible(); }));

    pressItemAction(QStringLiteral("Rice"), QStringLiteral("Edit"));
    auto* edit = qobject_cast<StockItemFormDialog*>(awaitDialog(QStringLiteral("Edit Inventory Item")));
    ASSERT_NE(edit, nullptr);
    const auto storedItem = [&] { return await(service(QStringLiteral("inventory_items")).eq(QStringLiteral("id"), riceId).single()); };
    const Row before = storedItem();
    // Compares the whole stored row with the copy taken before the first attempt, so a change to a
    // field other than the three under test is noticed too.
    const auto costsKept = [&] { return storedItem() == before; };
    expectRefused(edit, edit->saveButton(),
                  {{edit->averageCostField(), "abc", QStringLiteral("Enter a valid average unit cost (0 or more).")},
                   {edit->lastCostField(), "-3", QStringLiteral("Enter a valid last purchase unit cost (0 or more).")},
                   {edit->gstField(), "-5", gst}},
                  [edit] {
                      typeInto(edit->averageCostField(), QStringLiteral("25"));
                      typeInto(edit->lastCostField(), QStringLiteral("45"));
                      typeInto(edit->gstField(), QStringLiteral("5"));
                  },
                  costsKept);
    QPointer<QDialog> editing(edit);
    fromInsideTheLoop([editing] { editing->reject(); });
    ASSERT_TRUE(waitUntil([&] { return !editing || !editing->isVisible(); }));
}

} // namespace
} // namespace kobu::test
