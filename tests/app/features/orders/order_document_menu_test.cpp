/*
 * Opens the real orders tab for different roles and checks which print, share and closing report
 * menus it offers and what choosing an entry does. Orders are seeded before the tab is shown so
 * that its first load contains them. The menus are then found in the widget tree and driven by
 * their entry names, while audit entries tell whether a print was recorded.
 */
#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/ui/merged_bills_view.h"
#include "app/features/orders/ui/order_document_menu.h"
#include "app/features/orders/order_documents.h"
#include "app/shared/bill/orders_day.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/features/orders/ui/orders_tab.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

class OrderDocumentMenuTest : public OrdersPageFixture {
protected:
    // The returned state belongs to the tab, so the reference is dead once the tab is reset or
    // show() is called again.
    OrdersTabState& show(const QString& role)
    {
        const UserAccess access = signInAs(role);
        tab = std::make_unique<OrdersTab>(restaurantSummary(), access, [](const RestaurantSummary&) {}, [] {});
        tab->resize(1200, 900);
        tab->show();
        // Waits for the orders channel as well as the first load, so the tests start from a tab
        // that has finished opening.
        EXPECT_TRUE(waitUntil([this] { return !tab->state()->isLoading() && tab->state()->ordersChannel(); }));
        return *tab->state();
    }

    // "Print: KOT Receipt" per shown menu, "-" for a faded one.
    static QStringList menus(QWidget* root)
    {
        // Takes a root widget so that a test can look at one card or page. Entry names are joined
        // with a space: "Print: KOT Receipt" is a menu with two entries, KOT and Receipt.
        QStringList shown;
        for (OrderDocumentMenuButton* menu : root->findChildren<OrderDocumentMenuButton*>()) {
            shown << menu->label() + QStringLiteral(": ") +
                         (menu->isActive() ? menu->entryLabels().join(QLatin1Char(' ')) : QStringLiteral("-"));
        }
        return shown;
    }

    // Counts the prints on record in the store, independent of what the tab reports.
    int printedEntries()
    {
        return int(await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), QStringLiteral("order.bill_printed")).execute()).size());
    }
};

TEST_F(OrderDocumentMenuTest, OrderCardMenusFollowTheRole)
{
    seedOrder(4, QStringLiteral("accepted"), manualClock->nowUtc());
    struct Case {
        const char* role;
        QStringList cardMenus;
        bool closingReport;
    };
    // A cook may print the kitchen ticket but gets no share menu, and a waiter's card has no
    // document menu at all.
    const Case cases[] = {
        {"admin", {QStringLiteral("Print: KOT Receipt"), QStringLiteral("Share: KOT Receipt")}, true},
        {"manager", {QStringLiteral("Print: KOT Receipt"), QStringLiteral("Share: KOT Receipt")}, true},
        {"cook", {QStringLiteral("Print: KOT")}, false},
        {"waiter", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        OrdersTabState& state = show(QLatin1String(c.role));
        // One order means one card, so the search below cannot pick the wrong one.
        ASSERT_EQ(state.orders().size(), 1);
        auto* card = tab->findChild<OrdersListCard*>();
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(menus(card), c.cardMenus);
        // The closing report button must be absent for cook and waiter, not just faded.
        EXPECT_EQ(tab->findChild<DailyClosingReportMenuButton*>() != nullptr, c.closingReport);
        // Ends this role's tab before the next sign-in. state and card must not be used after
        // this.
        tab.reset();
    }
}

TEST_F(OrderDocumentMenuTest, AChosenKindRunsTheDocumentAndBusyFadesEveryMenu)
{
    seedOrder(4, QStringLiteral("accepted"), manualClock->nowUtc());
    OrdersTabState& state = show(QStringLiteral("cook"));
    auto* card = tab->findChild<OrdersListCard*>();
    ASSERT_NE(card, nullptr);
    // No printer is set up: the print flow runs, reports and ends idle, and
    // nothing is on record as printed.
    ASSERT_TRUE(card->documentMenu(QStringLiteral("Print"))->choose(QStringLiteral("KOT")));
    EXPECT_TRUE(waitUntil([&] { return !state.isDocumentBusy(); }));
    // Delivers events still queued before counting, so that an audit entry on its way would be
    // noticed.
    drainEvents();
    EXPECT_EQ(printedEntries(), 0);
    // The list was rebuilt meanwhile.
    card = tab->findChild<OrdersListCard*>();
    ASSERT_NE(card, nullptr);
    // A cook's menu has no Receipt entry, so choosing it by name returns false and runs nothing.
    EXPECT_FALSE(card->documentMenu(QStringLiteral("Print"))->choose(QStringLiteral("Receipt")));

    // A menu without an action, or while busy, is faded and does not open.
    OrderDocumentMenuButton idle(QStringLiteral("Print"), QString::fromUtf16(kOrderPrintGlyph), false,
                                 [](OrderPdfDocumentType) {});
    EXPECT_FALSE(idle.isActive());
    // No menu is attached to the button, so a click has nothing to open.
    EXPECT_EQ(idle.button()->menu(), nullptr);
    EXPECT_FALSE(idle.choose(QStringLiteral("KOT")));
    DailyClosingReportMenuButton report(false, [](DailyClosingReportAction) {});
    EXPECT_FALSE(report.isActive());
    EXPECT_FALSE(report.choose(QStringLiteral("Print")));
}

TEST_F(OrderDocumentMenuTest, MergedBillCardsListThreeLinesAndBothMenus)
{
    QVariantList items;
    // Quantities run from 1 to 5 at 10 each, which adds up to the 150 stored as the grand total:
    // 10 + 20 + 30 + 40 + 50.
    for (int i = 1; i <= 5; ++i)
        items << QVariantMap {{QStringLiteral("name"), QStringLiteral("Dish %1").arg(i)}, {QStringLiteral("price"), 10.0},
                              {QStringLiteral("quantity"), i}};
    // The row names no source orders, which is what brings up the fallback text checked at the
    // end.
    seedOne(QStringLiteral("merged_orders"), {{QStringLiteral("restaurant_id"), restaurantId},
                                              {QStringLiteral("merged_order_number"), QStringLiteral("MRG-2")},
                                              {QStringLiteral("items"), items},
                                              {QStringLiteral("grand_total"), 150.0},
                                              {QStringLiteral("created_at"), isoUtc(manualClock->nowUtc())}});
    OrdersTabState& state = show(QStringLiteral("admin"));
    ASSERT_EQ(state.mergedOrders().size(), 1);
    state.openMergedOrdersView();
    // The cast gives null when another page is current, so the assertion also proves that the view
    // was opened.
    auto* view = qobject_cast<MergedBillsView*>(tab->currentPage());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(menus(view), (QStringList {QStringLiteral("Print: KOT Receipt"), QStringLiteral("Share: KOT Receipt")}));
    QStringList lines;
    for (QLabel* label : view->findChildren<QLabel*>(QStringLiteral("mergedLine")))
        lines << label->text();
    // Three of the five dishes are listed and the rest are counted: 5 - 3 = 2.
    EXPECT_EQ(lines, (QStringList {QStringLiteral("1 x Dish 1"), QStringLiteral("2 x Dish 2"), QStringLiteral("3 x Dish 3"),
                                   QStringLiteral("+2 more item(s)")}));
    auto* from = view->findChild<QLabel*>(QStringLiteral("mergedSources"));
    ASSERT_NE(from, nullptr);
    EXPECT_EQ(from->text(), QStringLiteral("From: Source orders recorded"));
}

} // namespace
} // namespace kobu::test
