// Times the custom sales report with every section over 90 days of 300
// orders a day (times the scale; three lines each, a stock ledger and audit entries) in a
// file store: the reads, the figures and the whole A4 PDF. With "report" as
// an argument, a profiler counts only the report's runs.
#include "app/features/audit_log/sales_report_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/bill/orders_day.h"
#include "bench/bench_screens.h"
#include "platform/share/document_share.h"

#include <QFile>

namespace {

using namespace kobu;
using namespace kobu::bench;

// Keeps the size of the last document; opens no dialog.
class KeepingShare : public DocumentShare {
public:
    // Stays 0 until a document is shared, which main uses to tell whether the report came out at
    // all.
    qsizetype lastSize = 0;
    QByteArray last;
    // Answers true as if the user had saved the document, so the report's work runs to its end
    // without waiting for anyone.
    QCoro::Task<bool> share(QByteArray bytes, QString) override
    {
        lastSize = bytes.size();
        last = bytes;
        co_return true;
    }
    QCoro::Task<> print(QByteArray, QString) override { co_return; }
};

// Writes the dishes and stock items once, then one day at a time: the orders first, then the lines
// and stock movements made from the order rows that the insert returned.
void seed(BenchStore& bench, const QDate& first, int days, int ordersPerDay)
{
    const QString restaurantId = bench.restaurant.id;
    Rows menu;
    for (int i = 0; i < 40; ++i)
        menu << Row {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("name"), QStringLiteral("Dish %1").arg(i)},
                     {QStringLiteral("base_price"), 100.0 + i}};
    const Rows dishes = bench.insert(QStringLiteral("menu_items"), menu);
    Rows stock;
    for (int i = 0; i < 20; ++i)
        stock << Row {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("name"), QStringLiteral("Stock %1").arg(i)},
                      {QStringLiteral("base_unit"), QStringLiteral("kg")}, {QStringLiteral("current_quantity"), 50.0},
                      {QStringLiteral("average_unit_cost"), 40.0}};
    const Rows items = bench.insert(QStringLiteral("inventory_items"), stock);
    static const char* const types[] = {"dine_in", "pickup", "delivery"};
    for (int day = 0; day < days; ++day) {
        const QDateTime open = QDateTime(first.addDays(day), QTime(9, 0));
        // Of 300 orders, 60 are unpaid with a null payment method (each fifth) and 10 are
        // cancelled (each thirtieth). As 30 is a multiple of 5, a cancelled order is never a paid
        // one. Totals are the same for each order and don't follow the dish prices. Times start at
        // 9:00 and spread over 45,000 seconds whatever the count: 300 orders come 150 seconds
        // apart, 600 come 75 apart, so the last falls before 21:30 on the same day.
        Rows orders;
        for (int i = 0; i < ordersPerDay; ++i)
            orders << Row {{QStringLiteral("restaurant_id"), restaurantId},
                           {QStringLiteral("order_number"), day * ordersPerDay + i + 1},
                           {QStringLiteral("order_type"), QLatin1String(types[i % 3])},
                           {QStringLiteral("status"), i % 30 == 0 ? QStringLiteral("cancelled") : QStringLiteral("completed")},
                           {QStringLiteral("subtotal"), 360.0},
                           {QStringLiteral("grand_total"), 380.0},
                           {QStringLiteral("charges_total"), 20.0},
                           {QStringLiteral("payment_completed"), i % 5 != 0},
                           {QStringLiteral("payment_method"), i % 5 != 0 ? QVariant(QStringLiteral("Cash")) : QVariant()},
                           {QStringLiteral("order_completed"), i % 30 != 0},
                           {QStringLiteral("created_at"), isoUtc(open.addSecs(i * 150 * 300 / ordersPerDay))}};
        const Rows written = bench.insert(QStringLiteral("orders"), orders);
        Rows movements;
        // Starts at the same offset that linesEach gets below, so the picks shift from day to day.
        int next = day * 7;
        for (const Row& order : written) {
            // Past the order's three lines.
            next += 3;
            // On day 0 the orders take stock items 3, 6, 9 and so on, wrapping at 20. Since 3 and
            // 20 share no factor, 20 orders in a row touch each item once.
            const Row& item = items.at(next % items.size());
            // The same amount is written twice, unsigned and as a signed change, and the order's
            // own time keeps the movement on the order's day.
            movements << Row {{QStringLiteral("restaurant_id"), restaurantId},
                              {QStringLiteral("inventory_item_id"), item.value(QStringLiteral("id"))},
                              {QStringLiteral("movement_type"), QStringLiteral("reduce")},
                              {QStringLiteral("base_quantity_abs"), 0.2},
                              {QStringLiteral("quantity_delta_base"), -0.2},
                              {QStringLiteral("inventory_item_name_snapshot"), item.value(QStringLiteral("name"))},
                              {QStringLiteral("created_at"), order.value(QStringLiteral("created_at"))}};
        }
        bench.insert(QStringLiteral("order_items"), linesEach(3, written, dishes, restaurantId, day * 7));
        bench.insert(QStringLiteral("inventory_movements"), movements);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const ScreenBench start(argc, argv);
    const int ordersPerDay = 300 * start.scale;
    BenchStore bench;
    // The 90 seeded days end yesterday, so today holds no orders. The end date set below is first
    // plus 89 days because both ends count: adding 90 would take in the empty today.
    const QDate first = QDate::currentDate().addDays(-90);
    seed(bench, first, 90, ordersPerDay);
    bench.signIn();
    KeepingShare share;
    // Has to be in place before the first run, since lastSize and last are filled only through it.
    setDocumentShare(&share);

    SettingsTabState state(bench.restaurant, bench.access);
    auto* report = state.tool<SettingsSalesReportWork>();
    report->setStartDate(first.toString(QStringLiteral("yyyy-MM-dd")));
    report->setEndDate(first.addDays(89).toString(QStringLiteral("yyyy-MM-dd")));
    const PeakMemory peak;
    const auto generate = [&] { QCoro::waitFor(report->generatePdfReport()); };
    const Timings timings = benchPart(argc, argv).isEmpty() ? timeRuns(5, generate) : timeProfiledRuns(5, generate);
    // Built after the runs, so the size in the label is that of the last document shared.
    printTimings(qPrintable(QStringLiteral("custom sales report, every section, 90 days of %1 orders, %2 bytes")
                                .arg(ordersPerDay)
                                .arg(share.lastSize)),
                 timings);
    peak.print(qPrintable(QStringLiteral("custom sales report, 90 days of %1 orders").arg(ordersPerDay)), 200);
    // The share is a local of main, so it is unregistered before it goes out of scope.
    setDocumentShare(nullptr);
    // KOBU_BENCH_PDF names a file for the last document, to compare builds.
    if (const QString out = qEnvironmentVariable("KOBU_BENCH_PDF"); !out.isEmpty()) {
        // A file that can't be opened is passed over, and the exit code still depends on the
        // report alone.
        QFile file(out);
        if (file.open(QIODevice::WriteOnly))
            file.write(share.last);
    }
    return share.lastSize > 0 ? 0 : 1;
}
