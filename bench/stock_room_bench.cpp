// Times the stock room's load for a large stock room (500 items and 50,000
// ledger entries, times the scale, spread over the 90 days of the longest
// report range, in a file store) and prints the median. The pages read at most the 1,000 newest
// entries of the range; the report PDFs read all of theirs. A profiler runs
// one part alone with "load", "ledger" or "full" as an argument.
#include "app/features/settings/settings_tab_state.h"
#include "app/features/stock_room/stock_report_work.h"
#include "app/features/stock_room/stock_room_work.h"
#include "bench/bench_screens.h"
#include "platform/clock.h"

#include <QFile>

namespace {

using namespace kobu;
using namespace kobu::bench;

constexpr int kItems = 500;

// Stores the items first because each ledger entry needs the id and name of a stored row, taken
// from what the insert gives back. Entries go round the items in turn: entry 0 and entry 500 both
// belong to the first item.
void seedStockRoom(BenchStore& bench, int movementCount)
{
    const QString restaurantId = bench.restaurant.id;
    Rows items;
    for (int i = 0; i < kItems; ++i)
        items << Row{{QStringLiteral("restaurant_id"), restaurantId},
                     {QStringLiteral("name"), QStringLiteral("Ingredient %1").arg(i + 1, 3, 10, QLatin1Char('0'))},
                     {QStringLiteral("category"), QStringLiteral("ingredients")},
                     {QStringLiteral("unit_type"), QStringLiteral("weight")},
                     {QStringLiteral("base_unit"), QStringLiteral("kg")},
                     {QStringLiteral("current_quantity"), 50.0 + i % 40},
                     {QStringLiteral("low_stock_quantity"), 10.0},
                     {QStringLiteral("average_unit_cost"), 20.0 + i % 90}};
    const Rows stored = bench.insert(QStringLiteral("inventory_items"), items);
    const QDateTime now = kobu::clock().nowUtc();
    // Since 500 is a multiple of 4, an item meets the same type in each round: the first item gets
    // purchases, the second reductions.
    static const char* types[] = {"purchase", "reduce", "wastage", "adjustment"};
    Rows movements;
    for (int i = 0; i < movementCount; ++i) {
        // Steps back from now in even parts of 89 days, so entry 0 is the newest. With 50,000
        // entries, 7,689,600 seconds give about 153 per step, and the last entry lies just short
        // of 89 days back, inside a range of 90 calendar days. The product passes 32 bits, hence
        // the qint64.
        const QDateTime at = now.addSecs(-qint64(i) * (89LL * 24 * 3600) / movementCount);
        movements << Row{{QStringLiteral("restaurant_id"), restaurantId},
                         {QStringLiteral("inventory_item_id"), stored.at(i % kItems).value(QStringLiteral("id"))},
                         {QStringLiteral("source_type"), QStringLiteral("manual")},
                         {QStringLiteral("movement_type"), QLatin1String(types[i % 4])},
                         {QStringLiteral("entered_quantity"), 1.0 + i % 5},
                         {QStringLiteral("entered_unit"), QStringLiteral("kg")},
                         {QStringLiteral("previous_quantity"), 50.0},
                         {QStringLiteral("new_quantity"), 49.0},
                         {QStringLiteral("reason"), QStringLiteral("Bench entry")},
                         {QStringLiteral("inventory_item_name_snapshot"), stored.at(i % kItems).value(QStringLiteral("name"))},
                         {QStringLiteral("inventory_item_unit_snapshot"), QStringLiteral("kg")},
                         {QStringLiteral("created_at"), at.toString(Qt::ISODateWithMs)}};
        // Entries go in by batches of 5000, so the rows held in memory stay bounded however large
        // the scale is.
        if (movements.size() == 5000) {
            bench.insert(QStringLiteral("inventory_movements"), movements);
            movements.clear();
        }
    }
    // Takes the remainder when the count is no multiple of 5000: 12,000 entries would leave 2,000
    // here.
    if (!movements.isEmpty())
        bench.insert(QStringLiteral("inventory_movements"), movements);
}

} // namespace

int main(int argc, char** argv)
{
    const ScreenBench start(argc, argv);
    const QString part = benchPart(argc, argv);
    // With no part named, each test passes and the whole bench runs; otherwise just the named part
    // does.
    const auto runs = [&part](const char* name) { return part.isEmpty() || part == QLatin1String(name); };
    // A part run alone goes through timeProfiledRuns, a full bench through timeRuns, with the same
    // count and action.
    const auto timePart = [&part](int count, const auto& action) {
        return part.isEmpty() ? timeRuns(count, action) : timeProfiledRuns(count, action);
    };
    const int movementCount = 50000 * start.scale;
    BenchStore bench;
    seedStockRoom(bench, movementCount);
    bench.signIn();

    SettingsTabState state(bench.restaurant, bench.access);
    auto* work = state.tool<SettingsStockRoomWork>();
    // The range is reckoned from the work's own today. Going back 89 days and counting today gives
    // 90 days, and the range has to be picked before the load that reads it.
    const QDate today = work->today();
    QCoro::waitFor(work->pickReportDate(true, today.addDays(-89)));
    const auto load = [&] { QCoro::waitFor(work->loadStockRoomData()); };
    // The load happens once even when another part was asked for: the full export takes its items
    // from it, and the exit status rests on its result.
    const Timings loads = runs("load") ? timePart(15, load) : timeRuns(1, load);
    // The ledger side is expected to stop at 1000 entries although far more are stored, so a load
    // that read too few or too many counts as failed.
    const bool loaded = work->items().size() == kItems && work->movements().size() == 1000;
    if (runs("load"))
        printTimings(qPrintable(QStringLiteral("stock room load, %1 items, newest %2 of %3 entries in 90 days")
                                    .arg(work->items().size())
                                    .arg(work->movements().size())
                                    .arg(movementCount)),
                     loads, loaded ? "" : " (failed)");

    // The report PDFs read the whole range again: about 20,000 entries (times
    // the scale) in the last 36 days, and the progress line tells how far the
    // reading is.
    QCoro::waitFor(work->pickReportDate(true, today.addDays(-35)));
    StockRoomReportsWork& reports = work->reports();
    // Counts the change signals of the reports. The ledger part prints as failed if none came,
    // even when the PDF itself was built.
    int progressNews = 0;
    QObject::connect(&reports, &StockRoomReportsWork::changed, [&] { ++progressNews; });
    // Read once outside the timed runs, just to put the number of entries in the printed labels.
    // At 50,000 entries over 89 days, about 562 fall on a day.
    const qsizetype inRange =
        QCoro::waitFor(fetchFullStockLedgerMovementHistory(bench.restaurant.id, work->rangeStartUtcIso(), work->rangeEndExclusiveUtcIso())).size();
    QByteArray pdf;
    const PeakMemory ledgerPeak;
    if (runs("ledger")) {
        // Each run overwrites pdf, so the check below looks at the last run's document.
        const Timings ledger = timePart(5, [&] { pdf = QCoro::waitFor(reports.reportPdfBytes(StockReportKind::StockLedger)); });
        printTimings(qPrintable(QStringLiteral("Stock Ledger report PDF over %1 entries (read in pages of 1000 and built)").arg(inRange)),
                     ledger, pdf.startsWith("%PDF") && progressNews > 0 ? "" : " (failed)");
        ledgerPeak.print("Stock Ledger report PDF");
    }
    // A run of "load" or "ledger" alone ends here.
    if (!runs("full"))
        return loaded ? 0 : 1;
    // Drops the ledger report's bytes, so that the %PDF check below cannot pass on the earlier
    // document and they are gone before fullPeak is made.
    pdf = QByteArray();
    const PeakMemory fullPeak;
    // The timing covers reading the range as well as building the document, since the entries are
    // fetched anew in each run.
    const Timings full = timePart(3, [&] {
        const QList<InventoryMovementSummary> movements =
            QCoro::waitFor(fetchFullStockLedgerMovementHistory(bench.restaurant.id, work->rangeStartUtcIso(), work->rangeEndExclusiveUtcIso()));
        pdf = QCoro::waitFor(buildFullStockLedgerPdfBytes({}, movements, work->items(), true));
    });
    printTimings(qPrintable(QStringLiteral("full ledger export PDF, one row per entry, %1 entries").arg(inRange)), full,
                 pdf.startsWith("%PDF") ? "" : " (failed)");
    fullPeak.print("full ledger export PDF");
    // KOBU_BENCH_PDF names a file for the full ledger document, to compare builds.
    if (const QString out = qEnvironmentVariable("KOBU_BENCH_PDF"); !out.isEmpty()) {
        QFile file(out);
        if (file.open(QIODevice::WriteOnly))
            file.write(pdf);
    }
    // The status tells whether the load was right; the PDF checks show in their printed lines.
    return loaded ? 0 : 1;
}
