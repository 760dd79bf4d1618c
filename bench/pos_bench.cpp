// Times the POS tab's work that users wait for: the menu filtered as a
// search text is typed over 2,000 items, and a 10-line order placed end to
// end through the tab state (re-check, store procedure, audit, reload), and
// prints the medians.
#include "app/features/pos/pos_tab_state.h"
#include "bench/bench_support.h"

#include <QApplication>

namespace {

using namespace kobu;
using namespace kobu::bench;

constexpr int kCategories = 40;
constexpr int kItems = 2000;

void seedMenu(BenchStore& bench)
{
    const QString restaurantId = bench.restaurant.id;
    Rows categories;
    for (int i = 0; i < kCategories; ++i)
        categories << Row{{QStringLiteral("restaurant_id"), restaurantId},
                          {QStringLiteral("name"), QStringLiteral("Category %1").arg(i + 1, 2, 10, QLatin1Char('0'))},
                          {QStringLiteral("sort_order"), i + 1}};
    const Rows storedCategories = bench.insert(QStringLiteral("menu_categories"), categories);
    Rows items;
    for (int i = 0; i < kItems; ++i)
        items << Row{{QStringLiteral("restaurant_id"), restaurantId},
                     {QStringLiteral("category_id"), storedCategories.at(i % kCategories).value(QStringLiteral("id"))},
                     {QStringLiteral("name"), QStringLiteral("Dish %1 Masala").arg(i + 1)},
                     {QStringLiteral("base_price"), 100.0 + i % 300},
                     {QStringLiteral("stock_count"), 1000000},
                     {QStringLiteral("sort_order"), i + 1}};
    bench.insert(QStringLiteral("menu_items"), items);
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QApplication application(argc, argv);
    BenchStore bench;
    seedMenu(bench);
    bench.signIn();

    POSTabState state(bench.restaurant, bench.access, true);
    QCoro::waitFor(state.loadMenu());
    const bool loaded = state.menuItems().size() == kItems;

    // One keystroke: the text changes and the shown list is read again.
    const QString typed = QStringLiteral("dish 1 masala");
    int keystroke = 0;
    const Timings filtering = timeRuns(60, [&] {
        state.setSearchText(typed.left(keystroke % typed.size() + 1));
        volatile qsizetype shown = state.filteredItems().size();
        (void)shown;
        ++keystroke;
    });

    const Timings placing = timeRuns(15, [&] {
        for (int line = 0; line < 10; ++line)
            QCoro::waitFor(state.addMenuItemToCart(state.menuItems().at(line * 7)));
        state.setOrderName(QStringLiteral("Table 9"));
        QCoro::waitFor(state.submitOrder());
    });
    const bool placed = state.cartItems().isEmpty() && state.statusMessage().contains(QLatin1String("successfully"));

    printTimings(qPrintable(QStringLiteral("pos search keystroke over %1 items").arg(state.menuItems().size())), filtering,
                 loaded ? "" : " (failed)");
    printTimings("pos order of 10 lines placed end to end", placing, placed ? "" : " (failed)");
    return loaded && placed ? 0 : 1;
}
