// Times the GST-ready report's landscape PDF alone, from a table of the
// report's shape: a quarter of 300 orders a day (times the scale), four
// lines each (about 109,000 sales rows at 1x), with purchases and the summaries. No store is seeded,
// so the PDF's own cost is measured quickly.
#include "app/features/ledgers/gst_report/gst_report_pdf.h"
#include "bench/bench_screens.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace {

using namespace kobu;
using namespace kobu::bench;

// Builds a report table by hand, with the sections, headings and row counts of a full quarter, and
// times only the making of its PDF. The amounts are written as text with two decimals, as money
// gives them. main makes the table and a data object holding just the period before timing starts,
// then renders the same input in each run. The bytes of the last run feed the printed size, the
// optional saved file and the exit code.
QString money(double amount)
{
    return QString::number(amount, 'f', 2);
}

// Rows differ in length: a section has a one-cell title, then its headings and its details, and a
// row without cells closes it. Apart from the dates, the content depends only on the number of
// days and orders.
TavinGstTable reportTable(const QDate& first, int days, int ordersPerDay)
{
    // A fixed locale keeps the month names in English on every machine, so the drawn text does not
    // vary with the system's settings.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    static const char* const sacCodes[] = {"996331", "996332", "996334"};
    static const double rates[] = {5, 12, 18};
    const QString cgst = QStringLiteral("CGST (50%)");
    const QString sgst = QStringLiteral("SGST (50%)");
    TavinGstTable table;
    table.append({QStringLiteral("KOBU GST-READY REPORT")});
    table.append(QVariantList {});
    table.append({QStringLiteral("SECTION 1 - FINAL GST SUMMARY")});
    table.append({QStringLiteral("WHAT THIS ROW MEANS"), QStringLiteral("NO. OF LINES"), QStringLiteral("GROSS AMOUNT"),
                  QStringLiteral("TAXABLE VALUE"), cgst, sgst, QStringLiteral("GST AMOUNT"), QStringLiteral("CA NOTE")});
    // Fixed figures, the same for each label and at any scale, not sums of the rows below. They
    // agree with each other: 91 days of 300 orders with four lines make 109,200 lines, and
    // 4,992,000 plus 249,600 GST gives 5,241,600.
    for (const char* label : {"SALES / OUTWARD SUPPLY", "STOCK PURCHASE / INWARD REVIEW", "NET REVIEW ESTIMATE"})
        table.append({QLatin1String(label), 109200, money(5241600), money(4992000), money(124800), money(124800), money(249600),
                      QStringLiteral("Totals for the selected period, for review only.")});
    table.append(QVariantList {});
    table.append({QStringLiteral("SECTION 2 - GST RATE USED FOR EACH SAC / HSN CODE")});
    table.append({QStringLiteral("CODE TYPE"), QStringLiteral("SAC / HSN CODE"), QStringLiteral("GST % USED"), QStringLiteral("EXAMPLE ITEM(S)"),
                  QStringLiteral("WHERE THIS VALUE CAME FROM"), QStringLiteral("CA NOTE")});
    // The two example dishes are three apart, so they share the index that picks the code and
    // rate: dishes 1 and 4 both have 996332 at 12%.
    for (int i = 0; i < 3; ++i)
        table.append({QStringLiteral("SAC"), QLatin1String(sacCodes[i]), QStringLiteral("%1%").arg(rates[i]), QStringLiteral("Dish %1, Dish %2").arg(i).arg(i + 3),
                      QStringLiteral("Saved menu item values"), QStringLiteral("Owner/Manager confirmed this GST percentage before export.")});
    table.append(QVariantList {});
    table.append({QStringLiteral("SECTION 4 - SALES / OUTWARD SUPPLY DETAILS")});
    table.append({QStringLiteral("DATE"), QStringLiteral("ORDER / BILL NO."), QStringLiteral("ITEM NAME"), QStringLiteral("VARIANT"),
                  QStringLiteral("QUANTITY"), QStringLiteral("SAC CODE"), QStringLiteral("GST % USED"), QStringLiteral("GROSS AMOUNT"),
                  QStringLiteral("TAXABLE VALUE"), cgst, sgst, QStringLiteral("GST AMOUNT"), QStringLiteral("ORDER STATUS"),
                  QStringLiteral("PAYMENT STATUS")});
    for (int day = 0; day < days; ++day) {
        const QDateTime open(first.addDays(day), QTime(9, 0));
        for (int order = 0; order < ordersPerDay; ++order) {
            // Made once per order and shared by its four lines. Multiplying before dividing keeps
            // the day's span the same at any scale: orders are 150 seconds apart at 300 a day and
            // 75 at 600.
            const QString when = us.toString(open.addSecs(order * 150 * 300 / ordersPerDay), QStringLiteral("dd MMM yyyy HH:mm"));
            const QString number = QString::number(day * ordersPerDay + order + 1);
            for (int line = 0; line < 4; ++line) {
                const int dish = (day * 7 + order * 4 + line) % 40;
                const double taxable = 100.0 + dish;
                const double gst = taxable * rates[dish % 3] / 100;
                // Quantity alternates between 1 and 2 and does not enter the amounts. Each amount
                // is rounded on its own when turned into text.
                table.append({when, number, QStringLiteral("Dish %1").arg(dish), QString(), qint64(1 + line % 2), QLatin1String(sacCodes[dish % 3]),
                              QStringLiteral("%1%").arg(rates[dish % 3]), money(taxable + gst), money(taxable), money(gst / 2), money(gst / 2),
                              money(gst), QStringLiteral("Completed"), order % 5 ? QStringLiteral("Paid") : QStringLiteral("Unpaid")});
            }
        }
    }
    table.append(QVariantList {});
    table.append({QStringLiteral("SECTION 5 - STOCK PURCHASE / INWARD REVIEW DETAILS")});
    table.append({QStringLiteral("DATE"), QStringLiteral("STOCK RECORD NO."), QStringLiteral("STOCK ITEM"), QStringLiteral("UNIT"),
                  QStringLiteral("QUANTITY"), QStringLiteral("HSN CODE"), QStringLiteral("GST % USED"), QStringLiteral("GROSS AMOUNT"),
                  QStringLiteral("TAXABLE VALUE"), cgst, sgst, QStringLiteral("GST AMOUNT"), QStringLiteral("MOVEMENT TYPE"),
                  QStringLiteral("SOURCE")});
    // Five purchases a day, 455 over 91 days, with i / 5 choosing the day: row 7 falls on day 1,
    // for Stock 7 with code 10063. The gross 840 is 800 plus two halves of 20.
    for (int i = 0; i < days * 5; ++i)
        table.append({us.toString(QDateTime(first.addDays(i / 5), QTime(9, 0)), QStringLiteral("dd MMM yyyy HH:mm")),
                      QStringLiteral("3f2a%1-movement").arg(i), QStringLiteral("Stock %1").arg(i % 20), QStringLiteral("kg"), QStringLiteral("2"),
                      QStringLiteral("1006%1").arg(i % 4), QStringLiteral("5%"), money(840), money(800), money(20), money(20), money(40),
                      QStringLiteral("Purchase"), QString()});
    table.append(QVariantList {});
    table.append({QStringLiteral("SECTION 6 - MENU AND STOCK TAX SETUP CHECKLIST")});
    table.append({QStringLiteral("Purpose"), QStringLiteral("This section is NOT added to GST totals.")});
    table.append({QStringLiteral("MASTER TYPE"), QStringLiteral("NAME"), QStringLiteral("SAC / HSN CODE"), QStringLiteral("GST %")});
    // The first 40 rows are menu items and the other 20 stock items.
    for (int i = 0; i < 60; ++i)
        table.append({i < 40 ? QStringLiteral("Menu item") : QStringLiteral("Stock item"), QStringLiteral("Item %1").arg(i), QStringLiteral("996331"),
                      QStringLiteral("5%")});
    table.append(QVariantList {});
    table.append({QStringLiteral("END OF REPORT")});
    // At 300 orders over 91 days this comes to 109,740 rows, headings and blank rows included.
    return table;
}

} // namespace

int main(int argc, char** argv)
{
    const ScreenBench start(argc, argv);
    const int ordersPerDay = 300 * start.scale;
    constexpr int kDays = 91;
    const QDate first = QDate::currentDate().addDays(-kDays);
    const TavinGstTable table = reportTable(first, kDays, ordersPerDay);
    // Only the period is set; the report's rows reach the PDF through the table.
    TavinGstCalculatorData data;
    data.from = first;
    data.to = first.addDays(kDays - 1);
    const QDateTime generatedAt = QDateTime::currentDateTime();
    QByteArray pdf;
    // The bytes are assigned to a variable outside the timed action, so the last run's PDF is
    // still there afterwards.
    const Timings timings = timeRuns(5, [&] {
        pdf = QCoro::waitFor(buildTavinGstReportPdfBytes(table, data, QStringLiteral("Bench Kitchen"), QImage(), generatedAt));
    });
    printTimings(qPrintable(QStringLiteral("GST-ready report PDF alone, %1 table rows, %2 bytes").arg(table.size()).arg(pdf.size())), timings);
    // The file of the last run, to compare a change's output with the one before.
    if (const QString out = qEnvironmentVariable("KOBU_BENCH_FILES"); !out.isEmpty()) {
        // If the file can't be opened the PDF is not saved, and the exit code stays the same.
        QFile file(QDir(out).filePath(QStringLiteral("gst_report_alone.pdf")));
        if (file.open(QIODevice::WriteOnly))
            file.write(pdf);
    }
    return pdf.isEmpty() ? 1 : 0;
}
