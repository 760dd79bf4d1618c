// Times the POS tab's work that users wait for: the menu filtered as a
// search text is typed over 2,000 items (times the scale), and a 10-line order placed end to
// end through the tab state (re-check, store procedure, audit, reload), and
// a quiet reload of the whole menu, and prints the medians.
#include "app/features/pos/pos_tab_state.h"
#include "bench/bench_menu.h"
#include "bench/bench_screens.h"

namespace {

using namespace kobu;
using namespace kobu::bench;

} // namespace

int main(int argc, char** argv)
{
    const ScreenBench start(argc, argv);
    BenchStore bench;
    BenchMenuOptions menu;
    menu.nameSuffix = QStringLiteral(" Masala");
    seedBenchMenu(bench, menu);
    bench.signIn();

    POSTabState state(bench.restaurant, bench.access, true);
    QCoro::waitFor(state.loadMenu());
    const bool loaded = state.menuItems().size() == benchMenuItems();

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
    // What a live change costs, and what a placement once did twice.
    const Timings reloads = timeRuns(15, [&] { QCoro::waitFor(state.loadMenu(true)); });

    printTimings(qPrintable(QStringLiteral("pos search keystroke over %1 items").arg(state.menuItems().size())), filtering,
                 loaded ? "" : " (failed)");
    printTimings("pos order of 10 lines placed end to end", placing, placed ? "" : " (failed)");
    printTimings(qPrintable(QStringLiteral("pos quiet menu reload of %1 items").arg(state.menuItems().size())), reloads);
    return loaded && placed ? 0 : 1;
}
