/*
 * Seeds an order with a long request, a merged order with forty sources and a restaurant with a
 * long UPI ID, then checks how narrow windows draw those texts. One test walks a single tab from
 * the list to the merged orders page, back, and into an order's detail page, so its steps depend
 * on their order. At each stop a label is found by the start of its full text on the current page,
 * and its drawn lines are measured.
 */
#include "app/shared/bill/orders_day.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/features/orders/ui/order_detail_view.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/shared/widgets/elided_label.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/support/test_support.h"

#include <QFontMetrics>
#include <QPushButton>

namespace kobu::test {
namespace {

// Long customer texts on the Orders views, as a narrow window shows them:
// each stops at its lines with an ellipsis, inside its box.
class OrdersLongTextsTest : public OrdersPageFixture {
protected:
    // The shown cut label whose whole text starts so, or null.
    KobuElidedLabel* shownLabel(const QString& start) const
    {
        // Matching uses fullText(), since text() holds the lines as cut. Visibility is judged
        // relative to the tab, which passes over labels hidden inside it.
        for (auto* label : tab->currentPage()->findChildren<KobuElidedLabel*>()) {
            if (label->fullText().startsWith(start) && label->isVisibleTo(tab.get()))
                return label;
        }
        return nullptr;
    }
    static void expectCut(KobuElidedLabel* label, int maxLines)
    {
        ASSERT_NE(label, nullptr);
        EXPECT_TRUE(label->isCut());
        // text() carries its own line breaks, so splitting on them gives the drawn lines.
        // Splitting an empty text still yields one element, so last() below is valid.
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        EXPECT_LE(lines.size(), maxLines);
        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
        // Each line is measured in the label's own font against its contents rectangle, which
        // leaves out the margins, so a line running into them fails too.
        const QFontMetrics metrics(label->font());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
        EXPECT_EQ(label->toolTip(), label->fullText());
    }
};

TEST_F(OrdersLongTextsTest, RequestSourcesAndUpiIdEndInAnEllipsis)
{
    const QString request = QStringLiteral("Please make it less spicy, no onion or garlic, extra lemon on the side, chutney in a "
                                           "separate cup, and call before delivering because the bell does not work at all; the "
                                           "gate is the second one after the temple, opposite the pharmacy with the green sign");
    seedOrder(1, QStringLiteral("pending"), manualClock->nowUtc(), {{QStringLiteral("customer_request"), request}});
    seedOne(QStringLiteral("restaurant_branding"),
            {{QStringLiteral("restaurant_id"), restaurantId},
             {QStringLiteral("upi_id"), QStringLiteral("lotus.kitchen.and.bar.on.the.long.old.harbour.road.payments@okhdfcbank")}});
    seedOrder(2, QStringLiteral("served"), manualClock->nowUtc(),
              {{QStringLiteral("order_completed"), true}, {QStringLiteral("grand_total"), 500.0}});
    QVariantList sources;
    // Counts from ORD-101 to ORD-140, which is why the label looked up later starts with ORD-101,
    // ORD-102.
    for (int i = 1; i <= 40; ++i)
        sources << QVariantMap{{QStringLiteral("order_number"), QStringLiteral("ORD-%1").arg(100 + i)}};
    seedOne(QStringLiteral("merged_orders"), {{QStringLiteral("restaurant_id"), restaurantId},
                                              {QStringLiteral("merged_order_number"), QStringLiteral("MRG-1")},
                                              {QStringLiteral("source_orders"), sources},
                                              {QStringLiteral("grand_total"), 150.0},
                                              {QStringLiteral("created_at"), isoUtc(manualClock->nowUtc())}});
    OrdersTabState& state = showTab(QStringLiteral("admin"));
    // showTab leaves the tab 1200 wide. Narrowing it and then running the events lets the labels
    // lay out again before they are measured.
    tab->resize(800, 900);
    processEvents();

    expectCut(shownLabel(QStringLiteral("Request: ")), 2);
    EXPECT_EQ(shownLabel(QStringLiteral("Request: "))->fullText(), QStringLiteral("Request: ") + request);

    click(visibleButton(QStringLiteral("Merged Orders (1)")));
    processEvents();
    expectCut(shownLabel(QStringLiteral("From: ORD-101, ORD-102")), 2);
    // Leaves the merged orders page, so that the card of ORD-2 can be clicked in the list.
    state.handleShellBackButton();
    processEvents();

    for (OrdersListCard* card : tab->listView()->cards()) {
        if (card->order().order_number == QStringLiteral("ORD-2"))
            click(card, QPoint(20, 10));
    }
    ASSERT_EQ(tab->currentPage(), tab->detailView());
    // The UPI ID may appear some time after the page opens, so the label is awaited before the
    // window shrinks to 420.
    ASSERT_TRUE(waitUntil([this] { return shownLabel(QStringLiteral("UPI ID: ")) != nullptr; }));
    tab->resize(420, 900);
    processEvents();
    expectCut(shownLabel(QStringLiteral("UPI ID: ")), 1);
}

} // namespace
} // namespace kobu::test
