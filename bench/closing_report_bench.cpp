// Times the daily closing report of a busy day (1,000 orders of five lines
// and 40 merged bills, both times the scale, GST on, a mix of payments,
// cancellations and types, in a file store): the figures read afresh from the store, and the whole A4 PDF.
#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/order_documents.h"
#include "app/shared/bill/orders_day.h"
#include "app/shared/utils/row_values.h"
#include "bench/bench_screens.h"

namespace {

using namespace kobu;
using namespace kobu::bench;

// The amounts are fixed rather than worked out from the dishes: the subtotal of 600 matches the
// five lines at 120 that linesEach writes for each order, so changing the lines per order means
// changing it too.
void seedDay(BenchStore& bench, QDate day, int scale)
{
    const QString restaurantId = bench.restaurant.id;
    bench.insert(QStringLiteral("restaurant_order_settings"), Rows{Row{{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("gst_enabled"), true}}});
    Rows menu;
    // Prices run from 90 to 200 in steps of 10, and every third dish carries 18 percent GST, the
    // others 5.
    for (int i = 0; i < 60; ++i)
        menu << Row{{QStringLiteral("restaurant_id"), restaurantId},
                    {QStringLiteral("name"), QStringLiteral("Dish %1").arg(i)},
                    {QStringLiteral("base_price"), 90.0 + 10 * (i % 12)},
                    {QStringLiteral("gst_percent"), i % 3 == 0 ? 18.0 : 5.0}};
    const Rows dishes = bench.insert(QStringLiteral("menu_items"), menu);

    static const char* const types[] = {"dine_in", "pickup", "delivery"};
    static const char* const methods[] = {"UPI", "Cash", "Half UPI and Half Cash", "Card"};
    const QDateTime start = day.startOfDay();
    Rows orders;
    Rows merged;
    // Multiplying before dividing keeps the orders evenly spread: a minute apart at scale 1, 15
    // seconds apart at scale 4. The last one falls less than 60,000 seconds (16 h 40 min) after
    // the day starts, so none slips into the next date.
    for (int i = 0; i < 1000 * scale; ++i) {
        // Within the same hours of the day whatever the scale.
        const QString created = isoUtc(start.addSecs(60 * i / scale));
        // Of every 100 orders, 4 are cancelled, 24 are completed but unpaid and 72 are paid. Order
        // index 6, for example, is paid half and half, and its two parts of 325 add up to the
        // grand total of 650.
        const bool cancelled = i % 25 == 0;
        const bool paid = !cancelled && i % 4 != 0;
        orders << Row{{QStringLiteral("restaurant_id"), restaurantId},
                      {QStringLiteral("order_number"), i + 1},
                      {QStringLiteral("order_type"), QLatin1String(types[i % 3])},
                      {QStringLiteral("status"), cancelled ? QStringLiteral("cancelled") : QStringLiteral("completed")},
                      {QStringLiteral("subtotal"), 600.0},
                      {QStringLiteral("charges"), QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("c-1")},
                                                                           {QStringLiteral("label"), QStringLiteral("Packing")},
                                                                           {QStringLiteral("amount"), 20.0}}}},
                      {QStringLiteral("charges_total"), 20.0},
                      {QStringLiteral("flat_discount"), i % 7 == 0 ? 30.0 : 0.0},
                      {QStringLiteral("grand_total"), 650.0},
                      {QStringLiteral("payment_completed"), paid},
                      {QStringLiteral("payment_method"), paid ? QVariant(QLatin1String(methods[i % 4])) : QVariant()},
                      {QStringLiteral("payment_upi_amount"), i % 4 == 2 ? 325.0 : 0.0},
                      {QStringLiteral("payment_cash_amount"), i % 4 == 2 ? 325.0 : 0.0},
                      {QStringLiteral("order_completed"), !cancelled},
                      {QStringLiteral("created_at"), created}};
        // The first orders of the day each bring a merged bill with the same time; its 1300 is two
        // orders' grand totals.
        if (i < 40 * scale)
            merged << Row{{QStringLiteral("restaurant_id"), restaurantId},
                          {QStringLiteral("merged_order_number"), QStringLiteral("MO-%1").arg(i + 1)},
                          {QStringLiteral("grand_total"), 1300.0},
                          {QStringLiteral("created_at"), created}};
    }
    // The orders are stored before their lines because linesEach takes the order ids from the
    // returned rows. Twelve orders use up the 60 dishes, and the thirteenth starts again at the
    // first.
    const Rows written = bench.insert(QStringLiteral("orders"), orders);
    bench.insert(QStringLiteral("order_items"), linesEach(5, written, dishes, restaurantId, 0));
    bench.insert(QStringLiteral("merged_orders"), merged);
}

} // namespace

int main(int argc, char** argv)
{
    // Comes first because it creates the application and sets the scale that the seeding and the
    // printing use.
    const ScreenBench start(argc, argv);
    BenchStore bench;
    // Taken once, so that seeding and reading agree on the date even if the run passes midnight.
    const QDate day = QDate::currentDate();
    seedDay(bench, day, start.scale);
    // From here on the reads run as the manager, so the timings include the access rules.
    bench.signIn();
    const QString restaurantId = bench.restaurant.id;
    const QString name = bench.restaurant.name;

    // "figures" or "pdf" runs only that part's timed runs (for a profiler).
    const QString part = benchPart(argc, argv);
    // Any other part name leaves both flags false and gives the full run.
    const bool onlyFigures = part == QLatin1String("figures");
    const bool onlyPdf = part == QLatin1String("pdf");
    // An untimed read first, which also fills summary when only the PDF is timed and the loop
    // below runs zero times.
    DailyClosingReportSummary summary = QCoro::waitFor(loadDailyClosingReportSummary(restaurantId, day));
    const Timings figures =
        timeRuns(onlyPdf ? 0 : 15, [&] { summary = QCoro::waitFor(loadDailyClosingReportSummary(restaurantId, day)); });
    // The builder gets the restaurant and day, not summary, so its time covers gathering the
    // figures as well.
    GeneratedOrderPdf pdf = onlyFigures ? GeneratedOrderPdf{} : QCoro::waitFor(buildDailyClosingReportPdf(restaurantId, name, day));
    const Timings document =
        timeRuns(onlyFigures ? 0 : 9, [&] { pdf = QCoro::waitFor(buildDailyClosingReportPdf(restaurantId, name, day)); });
    // One of the two timings is empty here, and median() needs at least one run, so this returns
    // before any printing.
    if (onlyFigures || onlyPdf) {
        // The exit code is 0 only if the report counted every seeded order, cancelled ones
        // included.
        const bool figuresRead = summary.activeOrderCount + summary.cancelledOrderCount == 1000 * start.scale;
        return figuresRead && (onlyFigures || !pdf.bytes.isEmpty()) ? 0 : 1;
    }

    // The target is compared at scales 1 and 2 only; above that the figure is printed without it.
    printTimings(qPrintable(QStringLiteral("closing report figures, %1 orders, %2 merged bills")
                                .arg(summary.activeOrderCount + summary.cancelledOrderCount)
                                .arg(summary.mergedBillCount)),
                 figures, Target {150, 2});
    printTimings(qPrintable(QStringLiteral("closing report figures and A4 PDF, %1 bytes").arg(pdf.bytes.size())), document, Target {150, 2});
    return summary.activeOrderCount + summary.cancelledOrderCount == 1000 * start.scale && !pdf.bytes.isEmpty() ? 0 : 1;
}
