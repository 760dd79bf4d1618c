// Times the Smart CSV import of a 5,000-row file with 1,500 items (both
// times the scale; no pictures) in replace mode: the parse alone, and the whole import (both
// parses, the store's one transaction over the old menu and the full
// reload), and prints the medians.
#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/smart_csv_importer.h"
#include "bench/bench_support.h"

#include <QCoreApplication>

namespace {

using namespace kobu;
using namespace kobu::bench;

QString menuFile(int items)
{
    QString text = QStringLiteral("category,item_name,description,base_price,stock_count,is_available,vavu_type,sac_code,"
                                  "gst_percent,image_url,variant_name,variant_price,variant_available,variant_vavu_type\n");
    int rows = 0;
    for (int i = 0; i < items; ++i) {
        // The first two thirds with three sizes, the rest with four: 5,000
        // rows for 1,500 items.
        const int sizes = i < items / 3 * 2 ? 3 : 4;
        for (int size = 0; size < sizes; ++size) {
            text += QStringLiteral("Category %1,Dish %2,\"House special, number %2\",%3,%4,true,veg,996331,5,,Size %5,%6,true,veg\n")
                        .arg(i % 40 + 1)
                        .arg(i + 1)
                        .arg(100 + i % 300)
                        .arg(i % 17)
                        .arg(size + 1)
                        .arg(90 + size * 40 + i % 50);
            ++rows;
        }
    }
    Q_ASSERT(rows == items / 3 * 10);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int items = 1500 * benchScale(argc, argv);
    BenchStore bench;
    bench.signIn();
    AdminMenuTabState state(bench.restaurant, bench.access, true);
    QCoro::waitFor(state.loadMenu());
    const QString text = menuFile(items);

    const Timings parses = timeRuns(15, [&] { state.csvImporter().parseSmartMenuCsv(text, false); });
    const Timings imports = timeRuns(7, [&] {
        state.csvImporter().parseSmartMenuCsv(text, true);
        QCoro::waitFor(state.csvImporter().importSmartMenuCsv(state.csvImporter().parseSmartMenuCsv(text, false), true));
    });
    const bool imported = state.menuItems().size() == items;
    const int rows = items / 3 * 10;
    printTimings(qPrintable(QStringLiteral("menu CSV parse, %1 rows into %2 items").arg(rows).arg(items)), parses);
    printTimings(qPrintable(QStringLiteral("menu CSV import, replace mode, %1 items with %2 variants").arg(items).arg(rows)), imports,
                 imported ? "" : " (failed)");
    return imported ? 0 : 1;
}
