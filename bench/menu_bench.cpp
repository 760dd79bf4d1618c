// Times the Menu tab's full load of a large menu (2,000 items, times the
// scale, with three variants each in 40 categories, in a file store) and the rebuild of its
// lists (shown, laid out and painted): the category overview and one
// category's items, with every card new (to the first frame, and until the
// cards below the first screen exist) and with every card kept, and prints
// the medians.
#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/ui/admin_menu_tab.h"
#include "app/features/menu/ui/menu_category_items_page.h"
#include "app/features/menu/ui/menu_page.h"
#include "app/shared/utils/menu_image_compression.h"
#include "bench/bench_menu.h"
#include "bench/bench_screens.h"

#include <QBuffer>
#include <QImage>

namespace {

using namespace kobu;
using namespace kobu::bench;

// Until the page has made the cards below its first screen, then painted.
void fillCards(AdminMenuTab& tab)
{
    auto* page = dynamic_cast<MenuCategoryItemsPage*>(tab.currentPage());
    while (page && page->isFillingCards())
        QCoreApplication::processEvents();
    tab.repaint();
}

} // namespace

int main(int argc, char** argv)
{
    const ScreenBench start(argc, argv);
    BenchStore bench;
    BenchMenuOptions menu;
    menu.stock = [](int i) { return qint64(i % 17); };
    menu.descriptions = true;
    menu.variants = true;
    seedBenchMenu(bench, menu);
    bench.signIn();

    AdminMenuTabState state(bench.restaurant, bench.access, true);
    QCoro::waitFor(state.loadMenu());
    // "cards" runs only the category rebuilds with every card made and painted (for a profiler).
    const bool onlyCards = QCoreApplication::arguments().contains(QStringLiteral("cards"));
    const Timings loads = onlyCards ? Timings{} : timeRuns(15, [&] { QCoro::waitFor(state.loadMenu()); });
    const bool loaded = state.menuItems().size() == benchMenuItems() && !state.statusText().startsWith(QLatin1String("Could not"));
    const auto printLoads = [&] {
        printTimings(qPrintable(QStringLiteral("menu full load, %1 items with %2 variants in %3 categories")
                                    .arg(state.menuItems().size())
                                    .arg(state.menuItems().size() * 3)
                                    .arg(state.categories().size())),
                     loads, Target {30, 2}, loaded ? "" : " (failed)");
    };
    // "load" runs only the full loads (for a profiler).
    if (QCoreApplication::arguments().contains(QStringLiteral("load"))) {
        printLoads();
        return loaded ? 0 : 1;
    }

    AdminMenuTab tab(bench.restaurant, bench.access, [](const RestaurantSummary&) {}, true, [] {});
    tab.resize(1440, 900);
    tab.show();
    QCoro::waitFor(tab.state()->loadMenu());
    settleFrame(tab);
    AdminMenuTabState& shown = *tab.state();

    shown.openExistingMenuCategoriesView();
    settleFrame(tab);
    const Timings categories = timeRuns(onlyCards ? 0 : 15, [&] {
        tab.currentPage()->rebuild();
        settleFrame(tab);
    });

    const QString category = QStringLiteral("Category 07");
    shown.openExistingMenuCategoryItemsView(category);
    settleFrame(tab);
    // Every card new: the page comes back from another category.
    std::vector<double> fresh;
    for (int run = 0; run < (onlyCards ? 0 : benchRuns(15)); ++run) {
        shown.openExistingMenuCategoryItemsView(QStringLiteral("Category 08"));
        settleFrame(tab);
        fresh.push_back(timeRuns(1, [&] {
                            shown.openExistingMenuCategoryItemsView(category);
                            settleFrame(tab);
                        }).median());
    }
    std::sort(fresh.begin(), fresh.end());
    // The same, until the cards below the first screen exist too.
    std::vector<double> whole;
    for (int run = 0; run < benchRuns(15); ++run) {
        shown.openExistingMenuCategoryItemsView(QStringLiteral("Category 08"));
        settleFrame(tab);
        fillCards(tab);
        whole.push_back(timeRuns(1, [&] {
                            shown.openExistingMenuCategoryItemsView(category);
                            settleFrame(tab);
                            fillCards(tab);
                        }).median());
    }
    std::sort(whole.begin(), whole.end());
    const auto printWhole = [&] {
        printTimings(qPrintable(QStringLiteral("menu category items rebuild, %1 new cards, all made and painted").arg(benchMenuItems() / kMenuCategories)),
                     Timings{whole}, Target {100});
    };
    if (onlyCards) {
        printWhole();
        return loaded ? 0 : 1;
    }
    // Nothing changed, as after a live event that touched no shown item.
    const Timings kept = timeRuns(15, [&] {
        tab.currentPage()->rebuild();
        settleFrame(tab);
    });

    printLoads();
    printTimings(qPrintable(QStringLiteral("menu category overview rebuild, %1 cards").arg(kMenuCategories)), categories);
    printTimings(qPrintable(QStringLiteral("menu category items rebuild, %1 new cards").arg(benchMenuItems() / kMenuCategories)), Timings{fresh});
    printWhole();
    printTimings(qPrintable(QStringLiteral("menu category items rebuild, %1 cards kept").arg(benchMenuItems() / kMenuCategories)), kept);

    // A 12-megapixel photo as a phone takes it: a JPEG with detail everywhere.
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x)
            line[x] = qRgb((x * 7 + y) & 0xff, (y * 5 + x / 3) & 0xff, ((x ^ y) * 3) & 0xff);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 92);
    const Timings compressions = timeRuns(9, [&] { compressMenuImageBytesNow(jpeg); });
    printTimings(qPrintable(QStringLiteral("menu photo compression, 12 MP JPEG of %1 KB").arg(jpeg.size() / 1024)), compressions);
    return loaded ? 0 : 1;
}
