// Times the GST-ready report over a quarter (91 days) of 300 orders a day
// (times the scale), four lines each, with stock purchases, in a file store: the period's
// reads, the row table and the CSV, XLSX and landscape PDF files.
#include "app/features/ledgers/gst_report/gst_report_pdf.h"
#include "app/features/ledgers/gst_report/gst_report_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/bill/orders_day.h"
#include "bench/bench_screens.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryFile>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

namespace {

using namespace kobu;
using namespace kobu::bench;

// Fills a store with a period of orders, order lines and stock movements, then measures the
// GST-ready report made from it. Each pass loads the period's data, confirms every rate candidate,
// builds the row table from both and hands that table to the file builders, so each stage needs
// the result of the one before. Given a part name, main goes through this once, counts that part
// and ends. Otherwise it times repeated passes with a split per stage, then makes one export per
// format to report its peak memory. The store is seeded before sign-in and before any load.
void seed(BenchStore& bench, const QDate& first, int days, int ordersPerDay)
{
    const QString restaurantId = bench.restaurant.id;
    bench.insert(QStringLiteral("restaurant_branding"),
                 {Row {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("restaurant_name"), QStringLiteral("Bench Kitchen")},
                       {QStringLiteral("gstin"), QStringLiteral("29ABCDE1234F1Z5")}}});
    // The restaurant bills GST, so every sales line's tax comes from its bill.
    bench.insert(QStringLiteral("restaurant_order_settings"),
                 {Row {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("gst_enabled"), true},
                       {QStringLiteral("cgst_split_percent"), 50.0}, {QStringLiteral("sgst_split_percent"), 50.0}}});
    // Codes and rates are read with the same index, so a code has one rate throughout: dish 4
    // takes index 1, which is 996332 at 12 percent. Both arrays must keep the same length, and the
    // % 3 below must match it.
    static const char* const sacCodes[] = {"996331", "996332", "996334"};
    static const double rates[] = {5, 12, 18};
    Rows menu;
    for (int i = 0; i < 40; ++i)
        menu << Row {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("name"), QStringLiteral("Dish %1").arg(i)},
                     {QStringLiteral("base_price"), 100.0 + i}, {QStringLiteral("sac_code"), QLatin1String(sacCodes[i % 3])},
                     {QStringLiteral("gst_percent"), rates[i % 3]}};
    // The rows handed back by the insert are kept, since the order lines are made from stored
    // dishes.
    const Rows dishes = bench.insert(QStringLiteral("menu_items"), menu);
    Rows stock;
    // Four HSN codes, 10060 to 10063, shared by twenty items at one rate, so several items fall
    // under each code.
    for (int i = 0; i < 20; ++i)
        stock << Row {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("name"), QStringLiteral("Stock %1").arg(i)},
                      {QStringLiteral("base_unit"), QStringLiteral("kg")}, {QStringLiteral("current_quantity"), 50.0},
                      {QStringLiteral("average_unit_cost"), 40.0}, {QStringLiteral("hsn_code"), QStringLiteral("1006%1").arg(i % 4)},
                      {QStringLiteral("gst_percent"), 5.0}};
    // Movements below read each item's id from these returned rows; the rows in stock were built
    // without one.
    const Rows items = bench.insert(QStringLiteral("inventory_items"), stock);
    for (int day = 0; day < days; ++day) {
        const QDateTime open = QDateTime(first.addDays(day), QTime(9, 0));
        Rows orders;
        // Order numbers run on across days: at 300 a day, day 1 starts at 301. Every thirtieth
        // order is cancelled (10 of 300) and every fifth is unpaid with a null payment method (60
        // of 300). The cancelled ones are all among the unpaid, as 30 is a multiple of 5. Times
        // are spread over the same hours at any scale: 150 seconds apart at 300 orders, 75 at 600,
        // so the last order of a day falls shortly before 21:30.
        for (int i = 0; i < ordersPerDay; ++i)
            orders << Row {{QStringLiteral("restaurant_id"), restaurantId},
                           {QStringLiteral("order_number"), day * ordersPerDay + i + 1},
                           {QStringLiteral("status"), i % 30 == 0 ? QStringLiteral("cancelled") : QStringLiteral("completed")},
                           {QStringLiteral("subtotal"), 480.0},
                           {QStringLiteral("grand_total"), 504.0},
                           {QStringLiteral("payment_completed"), i % 5 != 0},
                           {QStringLiteral("payment_method"), i % 5 != 0 ? QVariant(QStringLiteral("Cash")) : QVariant()},
                           {QStringLiteral("created_at"), isoUtc(open.addSecs(i * 150 * 300 / ordersPerDay))}};
        const Rows written = bench.insert(QStringLiteral("orders"), orders);
        // Lines are made from the orders as written, not from the rows built above. The callback
        // copies the dish's code and rate onto the line, so each line carries its own tax values.
        const Rows lines = fourLinesEach(written, dishes, restaurantId, day * 7, [](Row& line, const Row& dish) {
            line.insert(QStringLiteral("sac_code_snapshot"), dish.value(QStringLiteral("sac_code")));
            line.insert(QStringLiteral("gst_percent_snapshot"), dish.value(QStringLiteral("gst_percent")));
        });
        bench.insert(QStringLiteral("order_items"), lines);
        Rows movements;
        // Odd steps are purchases and even ones reductions without a cost, so five purchases a
        // day, 455 over 91 days. A purchase's 840 is 800 plus 5 percent GST.
        for (int i = 0; i < 10; ++i) {
            // The window of ten items moves on by one each day and wraps at the end: day 0 uses
            // items 0 to 9, day 19 uses item 19 and then 0 to 8. The item list must not be empty,
            // as its size is the divisor.
            const Row& item = items.at((day + i) % items.size());
            movements << Row {{QStringLiteral("restaurant_id"), restaurantId},
                              {QStringLiteral("inventory_item_id"), item.value(QStringLiteral("id"))},
                              {QStringLiteral("movement_type"), i % 2 ? QStringLiteral("purchase") : QStringLiteral("reduce")},
                              {QStringLiteral("entered_quantity"), 2.0},
                              {QStringLiteral("entered_unit"), QStringLiteral("kg")},
                              {QStringLiteral("total_cost"), i % 2 ? 840.0 : 0.0},
                              {QStringLiteral("hsn_code_snapshot"), item.value(QStringLiteral("hsn_code"))},
                              {QStringLiteral("gst_percent_snapshot"), 5.0},
                              {QStringLiteral("inventory_item_name_snapshot"), item.value(QStringLiteral("name"))},
                              {QStringLiteral("created_at"), isoUtc(open.addSecs(i * 600))}};
        }
        bench.insert(QStringLiteral("inventory_movements"), movements);
    }
}

} // namespace

// Returns 1 when the run produced nothing to measure or a scratch file could not be opened,
// otherwise 0.
int main(int argc, char** argv)
{
    const ScreenBench start(argc, argv);
    // The part a profiler runs alone: "data", "csv", "xlsx" or "pdf" as the
    // first argument that is not an option; every part without one. Under
    // valgrind --tool=callgrind --instr-atstart=no only that part, run once
    // after the store is seeded, is counted.
    const QString part = benchPart(argc, argv);
    const int ordersPerDay = 300 * start.scale;
    BenchStore bench;
    constexpr int kDays = 91;
    // The period ends yesterday, so it holds whole days only: run on 1 July, it goes from 1 April
    // to 30 June. Both ends are included, hence the kDays - 1 for the last day.
    const QDate first = QDate::currentDate().addDays(-kDays);
    const QDate last = first.addDays(kDays - 1);
    seed(bench, first, kDays, ordersPerDay);
    bench.signIn();

    SettingsTabState state(bench.restaurant, bench.access);
    auto* gst = state.tool<SettingsTavinGstReportWork>();
    // Taken once and passed to every build, so the generation time does not differ between the
    // files of one process.
    const QDateTime generatedAt = QDateTime::currentDateTime();
    std::vector<double> loads, tables, csvs, xlsxs, pdfs;
    qsizetype rows = 0, lines = 0, bytes = 0;
    QByteArray lastCsv, lastXlsx, lastPdf;
    if (!part.isEmpty()) {
        // Runs a stage and counts it only if it is the part asked for. The other stages still run,
        // uncounted, because later ones may need their result. The result is held in a local so
        // that counting stops before it is returned. Without the valgrind header both macros are
        // empty and this is a plain call.
        const auto counted = [&part](const char* name, const auto& action) {
            if (part != QLatin1String(name))
                return action();
            CALLGRIND_START_INSTRUMENTATION;
            auto result = action();
            CALLGRIND_STOP_INSTRUMENTATION;
            return result;
        };
        // Loaded whatever the part is, since the table and all three files are built from it.
        const TavinGstCalculatorData data = counted("data", [&] { return QCoro::waitFor(gst->loadTavinGstCalculatorData(first, last)); });
        TavinGstConfirmedRates confirmed;
        // Each candidate is confirmed at the rate it already has, in place of a person doing so
        // before the export.
        for (const TavinGstRateCandidate& candidate : data.rateCandidates)
            confirmed.insert(candidate.key(), candidate.gstPercent);
        const TavinGstReportRows table = buildTavinGstReportRows(data, confirmed, bench.restaurant.name, generatedAt);
        // The part is tested again inside the action because counted runs it for other parts too.
        // Without the test, asking for one file would build all three.
        const QByteArray csv = counted("csv", [&] { return part == QLatin1String("csv") ? buildTavinGstReportCsvBytes(table) : QByteArray(); });
        const QByteArray xlsx = counted("xlsx", [&] { return part == QLatin1String("xlsx") ? buildTavinGstReportXlsxBytes(table) : QByteArray(); });
        const QByteArray pdf = counted("pdf", [&] {
            return part == QLatin1String("pdf")
                ? QCoro::waitFor(buildTavinGstReportPdfBytes(table, data, bench.restaurant.name, QImage(), generatedAt))
                : QByteArray();
        });
        // For "data" all three files are empty, so the number of sales lines has to be part of the
        // sum for that run to succeed.
        return csv.size() + xlsx.size() + pdf.size() + data.sales.lines.size() > 0 ? 0 : 1;
    }
    // Records the milliseconds since the last split (2,500,000 ns becomes 2.5) and restarts the
    // timer. The restart comes last, so growing the vector is charged to no stage.
    const auto split = [](QElapsedTimer& timer, std::vector<double>& into) {
        into.push_back(double(timer.nsecsElapsed()) / 1e6);
        timer.restart();
    };
    const Timings timings = timeRuns(5, [&] {
        QElapsedTimer timer;
        timer.start();
        const TavinGstCalculatorData data = QCoro::waitFor(gst->loadTavinGstCalculatorData(first, last));
        split(timer, loads);
        // Confirming the rates comes after the first split, so its time counts towards the table.
        TavinGstConfirmedRates confirmed;
        for (const TavinGstRateCandidate& candidate : data.rateCandidates)
            confirmed.insert(candidate.key(), candidate.gstPercent);
        const TavinGstReportRows table = buildTavinGstReportRows(data, confirmed, bench.restaurant.name, generatedAt);
        split(timer, tables);
        const QByteArray csv = buildTavinGstReportCsvBytes(table);
        split(timer, csvs);
        const QByteArray xlsx = buildTavinGstReportXlsxBytes(table);
        split(timer, xlsxs);
        const QByteArray pdf = QCoro::waitFor(buildTavinGstReportPdfBytes(table, data, bench.restaurant.name, QImage(), generatedAt));
        split(timer, pdfs);
        // These follow the last split, so no stage includes them. Each run overwrites the values,
        // which leaves those of the last run for the report line, the saved files and the exit
        // code.
        rows = table.size();
        lines = data.sales.lines.size();
        bytes = csv.size() + xlsx.size() + pdf.size();
        lastCsv = csv;
        lastXlsx = xlsx;
        lastPdf = pdf;
    });
    // The files of the last run, to compare a change's output with the one before.
    if (const QString out = qEnvironmentVariable("KOBU_BENCH_FILES"); !out.isEmpty()) {
        // The pairs point to the bytes rather than copy them. A file that can't be opened is
        // skipped and does not change the exit code.
        for (const auto& [name, content] : {std::pair {"gst_report.csv", &lastCsv}, std::pair {"gst_report.xlsx", &lastXlsx},
                                                  std::pair {"gst_report.pdf", &lastPdf}}) {
            QFile file(QDir(out).filePath(QLatin1String(name)));
            if (file.open(QIODevice::WriteOnly))
                file.write(*content);
        }
    }
    // Takes its values by copy, so the stage vectors stay in run order. After sorting, the same
    // position in two stages need not belong to the same run.
    const auto sorted = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return Timings {values};
    };
    printTimings(qPrintable(QStringLiteral("GST-ready report, data, table, CSV, XLSX and PDF, %1 days of %2 orders (%3 lines), "
                                           "%4 table rows, %5 bytes")
                                .arg(kDays)
                                .arg(ordersPerDay)
                                .arg(lines)
                                .arg(rows)
                                .arg(bytes)),
                 timings, Target {5000, 2});
    printTimings("  its data read", sorted(loads));
    printTimings("  its table", sorted(tables));
    printTimings("  its CSV", sorted(csvs));
    printTimings("  its XLSX", sorted(xlsxs));
    printTimings("  its PDF", sorted(pdfs));
    // The peak of one export as the page makes it: the period's data, the
    // table and one file, written to a scratch file as it is made.
    lastCsv = lastXlsx = lastPdf = QByteArray();
    // The last run's files were let go just above, so they don't add to the memory in use here.
    for (const TavinGstReportExportFormat format :
         {TavinGstReportExportFormat::Csv, TavinGstReportExportFormat::Xlsx, TavinGstReportExportFormat::Pdf}) {
        // Made before the load and printed after the inner block, so its life spans the whole
        // export. The size is declared out here because the file is gone by then.
        const PeakMemory peak;
        qsizetype size = 0;
        {
            // Loaded and built anew for each format, so that each peak belongs to a full export
            // and not to the writing alone.
            const TavinGstCalculatorData data = QCoro::waitFor(gst->loadTavinGstCalculatorData(first, last));
            TavinGstConfirmedRates confirmed;
            for (const TavinGstRateCandidate& candidate : data.rateCandidates)
                confirmed.insert(candidate.key(), candidate.gstPercent);
            const TavinGstReportRows table = buildTavinGstReportRows(data, confirmed, bench.restaurant.name, generatedAt);
            QTemporaryFile file;
            if (!file.open())
                return 1;
            // The PDF writer is awaited here, which keeps the table, data and file alive until it
            // has finished with them.
            if (format == TavinGstReportExportFormat::Csv)
                writeTavinGstReportCsv(table, file);
            else if (format == TavinGstReportExportFormat::Xlsx)
                writeTavinGstReportXlsx(table, file);
            else
                QCoro::waitFor(writeTavinGstReportPdf(table, data, bench.restaurant.name, QImage(), generatedAt, &file));
            // Buffered bytes go out before the size is read. The scratch file is removed when the
            // block ends.
            file.flush();
            size = file.size();
        }
        peak.print(qPrintable(QStringLiteral("GST-ready report %1, %2 days of %3 orders, one export, %4 bytes")
                                  .arg(tavinGstFormatExtension(format).toUpper())
                                  .arg(kDays)
                                  .arg(ordersPerDay)
                                  .arg(size)),
                   300);
    }
    // Rests on the timed runs' files; the sizes from the peak loop are only printed.
    return bytes > 0 ? 0 : 1;
}
