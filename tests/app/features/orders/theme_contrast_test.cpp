/*
 * Checks that the Orders pages stay readable when the theme changes under them. The fixture seeds
 * a few orders and collects whatever is drawn with a contrast below 3.0. The test builds the tab
 * in one theme, opens each page in turn, switches to the other theme and expects that collection
 * to be empty. It does this from light to dark and from dark to light, with a new tab for each
 * direction.
 */
#include "app/features/orders/orders_tab_state.h"
#include "app/features/orders/ui/order_detail_view.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/widgets/directional_view_switcher.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/test_support.h"

#include <QToolButton>

namespace kobu::test {
namespace {

// Every text and icon of the Orders pages stays readable when the theme
// changes while the page is shown: built in one theme, switched, measured
// as drawn.
class OrdersThemeContrastTest : public OrdersPageFixture {
protected:
    void seedDay()
    {
        const QDateTime now = manualClock->nowUtc();
        // Only the first order has a customer, and it is the order the detail and edit pages open.
        const Row phone{{QStringLiteral("customer_name"), QStringLiteral("Asha")},
                        {QStringLiteral("customer_phone"), QStringLiteral("9876543210")}};
        first = seedOrder(1, QStringLiteral("pending"), now.addSecs(-900), phone).value(QStringLiteral("id")).toString();
        second = seedOrder(2, QStringLiteral("preparing"), now.addSecs(-800)).value(QStringLiteral("id")).toString();
        seedOrder(3, QStringLiteral("served"), now.addSecs(-700), {{QStringLiteral("order_completed"), true}});
        seedOrder(4, QStringLiteral("cancelled"), now.addSecs(-600));
    }

    // Gives one entry for each label or customer button under the limit, so an empty list is a
    // pass and a failing one says what to look at.
    QStringList lowContrast()
    {
        QStringList low = belowContrast(drawnLabels(tab.get()), 3.0);
        for (QToolButton* button : tab->findChildren<QToolButton*>()) {
            // Visibility is asked relative to the tab, which leaves out buttons on pages that are
            // hidden inside it.
            if (!button->isVisibleTo(tab.get()) || !button->accessibleName().endsWith(QLatin1String("customer")))
                continue;
            low << belowContrast({drawnBox(tab.get(), button, button->accessibleName())}, 3.0);
        }
        return low;
    }

    QString first;
    QString second;
};

TEST_F(OrdersThemeContrastTest, EveryPageAfterASwitch)
{
    struct Page {
        const char* name;
        std::function<void(OrdersTabState&)> open;
    };
    const auto find = [](OrdersTabState& state, const QString& id) {
        for (const OrderSummary& order : state.orders()) {
            if (order.id == id)
                return order;
        }
        // An unknown id gives a default order instead of stopping the test.
        return OrderSummary();
    };
    const Page pages[] = {
        {"list", [](OrdersTabState&) {}},
        {"detail", [&](OrdersTabState& state) { state.openDetail(find(state, first)); }},
        {"edit", [&](OrdersTabState& state) { state.openEdit(find(state, first)); }},
        {"merge with rows selected",
         [&](OrdersTabState& state) {
             state.openMergeView();
             state.toggleMergeOrder(first);
             state.toggleMergeOrder(second);
         }},
        {"merged bills", [](OrdersTabState& state) { state.openMergedOrdersView(); }},
    };
    seedDay();
    for (const auto& [from, to] : {std::pair{ThemeMode::Light, ThemeMode::Dark}, std::pair{ThemeMode::Dark, ThemeMode::Light}}) {
        // Set before the tab is built, so that its widgets get their first colours from the
        // starting theme.
        koBuThemeModeNotifier().setValue(from);
        OrdersTabState& state = showTab(QStringLiteral("manager"));
        settle();
        for (const Page& page : pages) {
            SCOPED_TRACE(std::string(page.name) + (from == ThemeMode::Light ? " light to dark" : " dark to light"));
            // The round before ended in the other theme and on its own page, so both are put back
            // before the next page opens.
            koBuThemeModeNotifier().setValue(from);
            state.handleShellBackButton();
            processEvents();
            page.open(state);
            settle();
            // A page still sliding in is partly outside the window.
            ASSERT_TRUE(waitUntil([this] { return !tab->switcher()->isSliding(); }));
            // The switch happens with the page already open, and the events are run so that
            // widgets can take the new colours before they are measured.
            koBuThemeModeNotifier().setValue(to);
            processEvents();
            const QStringList low = lowContrast();
            EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
        }
        tab.reset();
    }
}

} // namespace
} // namespace kobu::test
