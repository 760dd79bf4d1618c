// Times a report PDF of 600 table rows from elements to bytes and prints the
// median of several runs.
#include "app/shared/pdf/pdf_toolkit.h"

#include <QCoro/QCoroTask>
#include <QBuffer>
#include <QGuiApplication>
#include <QPdfDocument>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

QByteArray renderReport(const kobu::PdfTheme& theme)
{
    using namespace kobu;
    QList<QStringList> rows;
    for (int i = 1; i <= 600; ++i)
        rows << QStringList{QStringLiteral("#%1").arg(1000 + i), QStringLiteral("Jan %1, 2026 7:%2 PM").arg(1 + i % 28).arg(i % 60, 2, 10, QLatin1Char('0')),
            QStringLiteral("Completed"), QStringLiteral("Dine in"), QStringLiteral("UPI"), QStringLiteral("INR %1.00").arg(100 + i)};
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
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const kobu::PdfTheme theme = QCoro::waitFor(kobu::loadPdfThemeData());

    const QByteArray first = renderReport(theme);
    std::vector<double> milliseconds;
    for (int run = 0; run < 9; ++run) {
        const auto start = std::chrono::steady_clock::now();
        renderReport(theme);
        milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    QBuffer buffer;
    buffer.setData(first);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument pages;
    pages.load(&buffer);
    std::printf("pdf report, 600 table rows, %d pages, %lld bytes: median %.1f ms (min %.1f, max %.1f, %zu runs)\n",
        pages.pageCount(), static_cast<long long>(first.size()), milliseconds[milliseconds.size() / 2], milliseconds.front(),
        milliseconds.back(), milliseconds.size());
    return 0;
}
