// Times a report PDF of 600 table rows (times the scale) from elements to
// bytes and prints the median of several runs.
#include "app/shared/pdf/pdf_toolkit.h"
#include "bench/bench_support.h"

#include <QCoro/QCoroTask>
#include <QBuffer>
#include <QGuiApplication>
#include <QPdfDocument>

namespace {

// Builds the rows, the elements and the document anew on each call, so a timed run covers the
// whole way from elements to bytes. The theme comes from the caller, which keeps its loading out
// of the figure.
QByteArray renderReport(const kobu::PdfTheme& theme, int count)
{
    using namespace kobu;
    QList<QStringList> rows;
    // Row 60, for example, is #1060, Jan 5 (1 + 60 % 28), 7:00 PM with the minute padded to two
    // digits, and INR 160.00.
    for (int i = 1; i <= count; ++i)
        rows << QStringList{QStringLiteral("#%1").arg(1000 + i), QStringLiteral("Jan %1, 2026 7:%2 PM").arg(1 + i % 28).arg(i % 60, 2, 10, QLatin1Char('0')),
            QStringLiteral("Completed"), QStringLiteral("Dine in"), QStringLiteral("UPI"), QStringLiteral("INR %1.00").arg(100 + i)};
    // These figures are fixed text that matches 600 rows: 101 to 700 add up to 240,300, or 400.50
    // each. They stay the same at a larger scale.
    PdfElements content{pdfHeader(QImage(), QStringLiteral("Main Street\nJanuary 2026"), QStringLiteral("Monthly Orders")),
        pdfSummaryGrid({{"Orders", "600", "completed"}, {"Revenue", "INR 240,300.00", "before tax"}, {"Average", "INR 400.50"}})};
    for (const PdfElement& element : pdfTableSections(QStringLiteral("No orders"),
             {"Order", "Time", "Status", "Type", "Payment", "Revenue"}, rows, QStringLiteral("Orders"), 18))
        content.push_back(element);
    PdfDocument document(theme);
    document.addMultiPage(PdfPageFormat::a4(28), std::move(content),
        [](const PdfPageContext& context) { return pdfPageFooter(context, QImage()); });
    return document.save();
}

} // namespace

int main(int argc, char** argv)
{
    kobu::bench::useOffscreenByDefault();
    QGuiApplication application(argc, argv);
    const int count = 600 * kobu::bench::benchScale(argc, argv);
    const kobu::PdfTheme theme = QCoro::waitFor(kobu::loadPdfThemeData());

    // One untimed render supplies the bytes whose size and page count go into the printed label.
    const QByteArray first = renderReport(theme, count);
    const kobu::bench::Timings timings = kobu::bench::timeRuns(9, [&] { renderReport(theme, count); });
    QBuffer buffer;
    buffer.setData(first);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pages;
    pages.load(&buffer);
    kobu::bench::printTimings(
        qPrintable(QStringLiteral("pdf report, %1 table rows, %2 pages, %3 bytes").arg(count).arg(pages.pageCount()).arg(first.size())),
        timings);
    return 0;
}
