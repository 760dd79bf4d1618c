/*
 * Puts the Orders tab into one known state after another and has each pictured under an orders/
 * name. Scenes other than the empty list start with showDay, which seeds the day, keeps the order
 * ids in ids and shows the tab; loaded then turns a position in ids into the summary that the
 * state's view-opening calls take. Those calls change the page, settle lets it come to rest, and
 * shoot takes the picture. Rows seeded or changed after showDay need resetOrdersToToday before the
 * state's orders are read again.
 */
#include "app/features/orders/orders_tab_state.h"
#include "app/features/orders/ui/order_detail_view.h"
#include "app/features/orders/ui/order_document_menu.h"
#include "app/shared/widgets/drawn_button_row.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/gallery/gallery_data.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace kobu::gallery {
namespace {

// The Orders tab on a day with an order in every stage, as a manager sees it.
class OrdersScenes : public test::OrdersPageFixture {
protected:
    // Seeds before showing the tab, so the tab's first load already finds the orders and owners.
    // Call it before loaded or any use of ids; the returned state belongs to the tab, so the
    // reference is good only while the tab lives.
    OrdersTabState& showDay()
    {
        // The day is built around the manual clock's time, not the machine's, so the orders fall
        // on the day the page takes for today.
        ids = seedGalleryDay(*this, restaurantId, manualClock->nowUtc());
        seedGalleryOwners(*this, restaurantId);
        OrdersTabState& shown = showTab(QStringLiteral("manager"));
        settle();
        return shown;
    }

    // Finds the order by id in the state's own list, so it returns what the last load brought, as
    // a copy. An order the state has not loaded gives a default OrderSummary, not a test failure.
    OrderSummary loaded(int index) const
    {
        for (const OrderSummary& order : tab->state()->orders()) {
            if (order.id == ids.value(index))
                return order;
        }
        return {};
    }

    // Opens the dialog a button of the page opens, shoots it in both themes
    // and closes it with its cancel button.
    // (A click at `at`, or at the opener's centre.)
    void shootDialog(QWidget* opener, const QString& title, const QString& name, const QPoint& at = {})
    {
        // A fatal assertion in a helper ends the helper only, and the calling test goes on. Here
        // it keeps a button that was not found from reaching mouseClick.
        ASSERT_NE(opener, nullptr) << name.toStdString();
        QTest::mouseClick(opener, Qt::LeftButton, {}, at);
        QDialog* dialog = nullptr;
        // The dialog may come up after the click has returned, so the top-level windows are
        // searched again until one fits. Type, visibility and title must all match, which passes
        // over hidden dialogs and other windows.
        ASSERT_TRUE(waitUntil([&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                if (auto* found = qobject_cast<QDialog*>(window); found && found->isVisible() && found->windowTitle() == title)
                    dialog = found;
            }
            return dialog != nullptr;
        })) << title.toStdString();
        shoot(dialog, name, {.atBothWidths = false});
        // Ends the dialog with the Rejected result; running the events then lets whatever waits on
        // that result finish before the scene's next step.
        dialog->reject();
        test::processEvents();
    }

    // Order ids in the sequence seedGalleryDay returns them, empty until showDay has run. Scenes
    // pick orders by position: 0 is pending, 2 preparing, 3 ready and 7 completed with a split
    // payment, as the names in DetailOfEachStage have it.
    QStringList ids;
};

TEST_F(OrdersScenes, ListOfADay)
{
    showDay();
    shoot(tab.get(), QStringLiteral("orders/list"), {.height = 1700});
}

// Leaves out showDay, so no gallery orders or owners are seeded and the list has its empty look.
TEST_F(OrdersScenes, ListWithoutOrders)
{
    showTab(QStringLiteral("manager"));
    settle();
    shoot(tab.get(), QStringLiteral("orders/list-empty"));
}

// Opens the orders of the day one by one and names each picture after its stage.
TEST_F(OrdersScenes, DetailOfEachStage)
{
    OrdersTabState& state = showDay();
    // Paired with ids by position, so this list has to keep the sequence of the seeded day. A
    // stage added in the middle of the seed shifts the later names onto the wrong orders unless it
    // is added here at the same place.
    const QStringList names{QStringLiteral("pending"), QStringLiteral("accepted"), QStringLiteral("preparing"),
                            QStringLiteral("ready"), QStringLiteral("served"), QStringLiteral("tabbed"),
                            QStringLiteral("cancelled"), QStringLiteral("completed-split-payment"), QStringLiteral("paid")};
    // For i = 3 this opens the order at ids[3] and saves it as orders/detail-ready.
    for (int i = 0; i < names.size(); ++i) {
        state.openDetail(loaded(i));
        settle();
        shoot(tab.get(), QStringLiteral("orders/detail-") + names[i], {.height = 1500});
        // Leaves the detail through the same back step the shell uses, so the next round opens its
        // order from the list.
        state.handleShellBackButton();
        test::processEvents();
    }
}

// An order stored before every amount was rounded (5 % of 269.50 kept as
// 13.475, the total as 289.505), and one placed with GST: both in paise.
TEST_F(OrdersScenes, DetailInPaise)
{
    OrdersTabState& state = showDay();
    // Stores an order with one item and returns the order's id. The columns and line arguments
    // carry what differs between the two bills; the rest is shared. The order goes in first
    // because its item has to carry the id that the insert gives back.
    const auto seedOrder = [&](qint64 number, const Row& columns, const Row& line) {
        // created_at comes from the manual clock, which puts the order on the day that
        // resetOrdersToToday loads.
        Row row{{"restaurant_id", restaurantId}, {"order_number", number}, {"order_type", "dine_in"}, {"status", "served"},
                {"customer_note", "Table 8"}, {"order_completed", true}, {"created_at", manualClock->nowUtc().toString(Qt::ISODateWithMs)}};
        row.insert(columns);
        const QString id = seedOne(QStringLiteral("orders"), row).value("id").toString();
        Row item{{"restaurant_id", restaurantId}, {"order_id", id}, {"quantity", 1}};
        item.insert(line);
        seedOne(QStringLiteral("order_items"), item);
        return id;
    };
    // The stored total adds up unrounded: 269.50 + 33.48 packing - 13.475 discount = 289.505.
    // Rounding a column here would take away the half paisa this picture is about.
    const QString stored = seedOrder(201,
                                     {{"subtotal", 269.5}, {"charges", QVariantList{QVariantMap{{"id", "p"}, {"label", "Packing"}, {"amount", 33.48}}}},
                                      {"charges_total", 33.48}, {"discount_percent", 5.0}, {"discount_percent_amount", 13.475},
                                      {"discount_percent_label", "Festival"}, {"grand_total", 289.505}},
                                     {{"item_name", "Festive Thali"}, {"unit_price", 269.5}});
    // Each amount here is already in whole paise: 12.5 % of 845.75 is 105.71875, kept as 105.72,
    // and each 2.5 % half of the GST is 21.14375, or 21.14, giving 42.28. The total is 845.75 +
    // 42.28 - 105.72 = 782.31.
    const QString taxed = seedOrder(202,
                                    {{"subtotal", 845.75}, {"charges", QVariantList{QVariantMap{{"id", "kobu-auto-gst"}, {"label", "GST Amount"}, {"amount", 42.28}}}},
                                     {"charges_total", 42.28}, {"discount_percent", 12.5}, {"discount_percent_amount", 105.72},
                                     {"discount_percent_label", "Happy hour"}, {"grand_total", 782.31}},
                                    {{"item_name", "Party Platter"}, {"unit_price", 845.75}, {"sac_code_snapshot", "996331"},
                                     {"gst_percent_snapshot", 5.0}, {"cgst_percent_snapshot", 2.5}, {"sgst_percent_snapshot", 2.5}});
    // Both orders were stored after the tab had loaded, so the list is read again; without this
    // the loop below would find neither and open no detail.
    test::await(state.resetOrdersToToday());
    settle();
    // These two orders are not in ids, so loaded cannot find them and they are looked up by the
    // ids seedOrder returned.
    for (const auto& [id, name] : {std::pair{stored, QStringLiteral("orders/detail-stored-with-fractions")},
                                   std::pair{taxed, QStringLiteral("orders/detail-gst-in-paise")}}) {
        for (const OrderSummary& order : state.orders()) {
            if (order.id == id)
                state.openDetail(order);
        }
        settle();
        shoot(tab.get(), name, {.height = 1500});
        state.handleShellBackButton();
        test::processEvents();
    }
}

// Goes through the dialogs from the view each one belongs to: the list first, then the detail of a
// pending order, then that of a completed one. shootDialog closes each before the next opens.
TEST_F(OrdersScenes, Dialogs)
{
    OrdersTabState& state = showDay();
    shootDialog(buttonWithText(tab->listView(), QStringLiteral("Show Orders")), QStringLiteral("Show Orders"),
                QStringLiteral("orders/dialog-show-orders"));
    // Looks for the card of the ready order, since the row of stage buttons clicked below is taken
    // from that card. The first card stands in only when no card carries that id.
    OrdersListCard* first = tab->listView()->cards().value(0);
    for (OrdersListCard* card : tab->listView()->cards()) {
        if (card->order().id == ids.value(3))
            first = card;
    }
    // The stage buttons share one widget, so there is no child button to click. The click goes to
    // the row itself, at the centre of the rectangle it reports for Owner Tab.
    KobuDrawnButtonRow* stages = first->statusButtons();
    shootDialog(stages, QStringLiteral("Select Owner"), QStringLiteral("orders/dialog-owner-tab"),
                stages->buttonRect(stages->indexOf(QStringLiteral("Owner Tab"))).center());

    // The Cancel button meant here is the one in the pending order's detail, so that detail has to
    // be open and settled before the button is looked up.
    state.openDetail(loaded(0));
    settle();
    shootDialog(buttonWithText(tab->detailView(), QStringLiteral("Cancel")), QStringLiteral("Admin Passcode"),
                QStringLiteral("orders/dialog-cancel-passcode"));
    state.handleShellBackButton();
    test::processEvents();

    state.openDetail(loaded(7));
    settle();
    shootDialog(buttonWithText(tab->detailView(), QStringLiteral("Half UPI + Cash")), QStringLiteral("UPI amount"),
                QStringLiteral("orders/dialog-upi-amount"));
}

// The UPI amount dialog keeping an amount above the bill, with its message.
TEST_F(OrdersScenes, UpiAmountRefused)
{
    // Opens the dialog by hand and not through shootDialog, because the field has to be filled and
    // refused between opening and picture.
    OrdersTabState& state = showDay();
    state.openDetail(loaded(7));
    settle();
    QTest::mouseClick(buttonWithText(tab->detailView(), QStringLiteral("Half UPI + Cash")), Qt::LeftButton);
    QDialog* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<QDialog*>(window); found && found->isVisible() && found->windowTitle() == QStringLiteral("UPI amount"))
                dialog = found;
        }
        return dialog != nullptr;
    }));
    auto* field = dialog->findChild<QLineEdit*>();
    field->setText(QStringLiteral("99999"));
    // Runs the dialog's own acceptance with the text just set. The refusal leaves the dialog open,
    // so the same pointer can still be pictured and then rejected.
    dialog->accept();
    test::processEvents();
    shoot(dialog, QStringLiteral("orders/dialog-upi-amount-refused"), {.atBothWidths = false});
    dialog->reject();
    test::processEvents();
}

// The editor refusing a percent discount above 100, its message over the page.
TEST_F(OrdersScenes, EditorRefusingADiscount)
{
    // Changes the editor through its state, not by typing into its fields, and pictures the
    // refusal that the save brings up.
    OrdersTabState& state = showDay();
    state.openDetail(loaded(2));
    state.openEdit(loaded(2));
    settle();
    // Works on a copy, changing the one field and handing the whole set back, so the other fields
    // keep what openEdit filled in.
    OrderEditFields fields = state.editFields();
    fields.percentDiscount = QStringLiteral("150");
    state.setEditFields(fields, true);
    // Awaited so that the check has run and its message is up when the picture is taken.
    test::await(state.saveEditedOrder());
    test::processEvents();
    shoot(tab.get(), QStringLiteral("orders/edit-refused-discount"), {.height = 1300});
    // Taken down after the picture, since here the message is part of the scene; MergedBills hides
    // it before the shot instead.
    hideKobuTopActivitySnack();
}

// Stops at the selection: two orders are marked, the pending and the preparing one, and nothing is
// merged. Each toggle flips its row, so a second call with the same id would unmark it.
TEST_F(OrdersScenes, MergeWithRowsSelected)
{
    OrdersTabState& state = showDay();
    state.openMergeView();
    state.toggleMergeOrder(ids.value(0));
    state.toggleMergeOrder(ids.value(2));
    settle();
    shoot(tab.get(), QStringLiteral("orders/merge"), {.height = 1500});
}

// The same order as in EditorRefusingADiscount, here with its fields untouched and no save.
TEST_F(OrdersScenes, Editor)
{
    OrdersTabState& state = showDay();
    state.openDetail(loaded(2));
    state.openEdit(loaded(2));
    settle();
    shoot(tab.get(), QStringLiteral("orders/edit"), {.height = 1300});
}

// Merges the two orders for real, then moves to the list of merged bills.
TEST_F(OrdersScenes, MergedBills)
{
    OrdersTabState& state = showDay();
    state.openMergeView();
    state.toggleMergeOrder(ids.value(0));
    state.toggleMergeOrder(ids.value(2));
    // The merged bill has to be stored before the view that lists it opens.
    test::await(state.mergeSelectedOrdersIntoOne());
    settle();
    state.openMergedOrdersView();
    settle();
    hideKobuTopActivitySnack();
    shoot(tab.get(), QStringLiteral("orders/merged-bills"));
}

// A merged bill one of whose orders was edited and paid on its own since:
// its card says so, and printing it asks first.
TEST_F(OrdersScenes, MergedBillWhoseOrderChanged)
{
    // First makes a merged bill of orders 0 and 2, then changes order 0 behind it, so the bill and
    // its order no longer agree.
    OrdersTabState& state = showDay();
    state.openMergeView();
    state.toggleMergeOrder(ids.value(0));
    state.toggleMergeOrder(ids.value(2));
    test::await(state.mergeSelectedOrdersIntoOne());
    // Writes to the tables directly, past the editor, so nothing works out the totals again. That
    // is why the next update sets subtotal and grand total to 370 by hand to go with the quantity
    // of 3.
    test::await(service(QStringLiteral("order_items"))
                    .eq(QStringLiteral("order_id"), ids.value(0))
                    .eq(QStringLiteral("item_name"), QStringLiteral("Filter Coffee"))
                    .update({{QStringLiteral("quantity"), 3}}));
    test::await(service(QStringLiteral("orders"))
                    .eq(QStringLiteral("id"), ids.value(0))
                    .update({{QStringLiteral("subtotal"), 370.0}, {QStringLiteral("grand_total"), 370.0},
                             {QStringLiteral("payment_method"), QStringLiteral("Cash")}, {QStringLiteral("payment_completed"), true}}));
    // Brings the direct changes into the state; the view opened next would otherwise be built on
    // the orders as they were at the merge.
    test::await(state.resetOrdersToToday());
    state.openMergedOrdersView();
    settle();
    hideKobuTopActivitySnack();
    shoot(tab.get(), QStringLiteral("orders/merged-bills-changed"));

    // Menu buttons of other pages are found too, so only one that shows within the tab and is
    // labelled Print counts.
    OrderDocumentMenuButton* print = nullptr;
    for (auto* menu : tab->findChildren<OrderDocumentMenuButton*>()) {
        if (menu->isVisibleTo(tab.get()) && menu->label() == QStringLiteral("Print"))
            print = menu;
    }
    ASSERT_NE(print, nullptr);
    ASSERT_TRUE(print->choose(QStringLiteral("Receipt")));
    QDialog* dialog = awaitDialog(QStringLiteral("Merged Bill Changed"));
    ASSERT_NE(dialog, nullptr);
    shoot(dialog, QStringLiteral("orders/dialog-merged-bill-changed"), {.atBothWidths = false});
    dialog->reject();
    test::processEvents();
}

// The editor of an order placed with GST: its GST line follows the items
// and offers no removal.
TEST_F(OrdersScenes, EditorWithGst)
{
    // GST is switched on before the tab is shown, so the page starts with that setting.
    enableGst();
    OrdersTabState& state = showDay();
    // Filters by order alone, so every item of the order gets the same 5 % snapshot, split 2.5 and
    // 2.5.
    test::await(service(QStringLiteral("order_items"))
                    .eq(QStringLiteral("order_id"), ids.value(2))
                    .update({{QStringLiteral("sac_code_snapshot"), QStringLiteral("996331")}, {QStringLiteral("gst_percent_snapshot"), 5.0},
                             {QStringLiteral("cgst_percent_snapshot"), 2.5}, {QStringLiteral("sgst_percent_snapshot"), 2.5}}));
    // The two charges add up to the charges_total written below: 20.00 + 30.25 = 50.25. The grand
    // total of 625.25 is 575.00 plus that.
    const QVariantList charges{QVariantMap{{QStringLiteral("id"), QStringLiteral("packing")}, {QStringLiteral("label"), QStringLiteral("Packing")},
                                           {QStringLiteral("amount"), 20.0}},
                               QVariantMap{{QStringLiteral("id"), QStringLiteral("kobu-auto-gst")},
                                           {QStringLiteral("label"), QStringLiteral("GST Amount")}, {QStringLiteral("amount"), 30.25}}};
    test::await(service(QStringLiteral("orders"))
                    .eq(QStringLiteral("id"), ids.value(2))
                    .update({{QStringLiteral("charges"), charges}, {QStringLiteral("charges_total"), 50.25}, {QStringLiteral("grand_total"), 625.25}}));
    // Has to come before loaded(2), which would otherwise hand the editor the summary from before
    // the GST was written.
    test::await(state.resetOrdersToToday());
    state.openDetail(loaded(2));
    state.openEdit(loaded(2));
    settle();
    shoot(tab.get(), QStringLiteral("orders/edit-gst"), {.height = 1300});
}

// Pictures the pulled state on the list, a detail, the merge view and the merged bills, going back
// to the list between them.
TEST_F(OrdersScenes, PullToRefreshOnEachView)
{
    OrdersTabState& state = showDay();
    // Looked up afresh at each call, because the current page changes with the view. Searching
    // direct children only gives the page's own scroll area and not one nested deeper inside it.
    const auto area = [this] { return tab->currentPage()->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly); };
    shootPulled(tab.get(), area(), QStringLiteral("orders/pull-list"), {.height = 700});
    state.openDetail(loaded(2));
    settle();
    shootPulled(tab.get(), area(), QStringLiteral("orders/pull-detail"), {.height = 700});
    state.handleShellBackButton();
    state.openMergeView();
    settle();
    shootPulled(tab.get(), area(), QStringLiteral("orders/pull-merge"), {.height = 700});
    state.handleShellBackButton();
    state.openMergedOrdersView();
    settle();
    shootPulled(tab.get(), area(), QStringLiteral("orders/pull-merged-bills"), {.height = 700});
}

} // namespace
} // namespace kobu::gallery
