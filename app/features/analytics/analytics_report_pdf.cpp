/*
 * Lays out an analytics calculation as a PDF and returns its bytes with a file name. The builder
 * coroutine waits for a document, gathers header, summary grids and tables into one element list,
 * then hands that list over to be split into pages and saved. The figures come from the
 * calculation passed in, so nothing is queried here. The small helpers fix the date language, join
 * element lists and cap how many rows a table prints.
 */
#include "app/features/analytics/analytics_report_pdf.h"

#include "app/features/analytics/analytics_tables.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"

#include <QLocale>

namespace kobu {

namespace {

// A fixed locale keeps month names and AM/PM in English whatever the machine is set to.
QLocale usLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

void append(PdfElements& content, const PdfElements& more)
{
    content.insert(content.end(), more.begin(), more.end());
}

// Keeps the first limit rows in the table's own order: with the default, 45 rows print as 30,
// while a table of 12 prints whole.
PdfElements tableSection(const QString& title, const AnalyticsTableData& table, int limit = 30)
{
    return pdfTableSections(table.emptyMessage, table.columnLabels(), table.rows.mid(0, limit), title);
}

} // namespace

// For 14 May 2026 at 18:30 the stem handed on ends in "_analytics_20260514_1830"; the extension is
// added after the name is made safe.
QString analyticsReportFileName(const QString& restaurantName, const QDateTime& generatedAt)
{
    return pdfSafeFileName(restaurantName + QStringLiteral("_analytics_") +
                           usLocale().toString(generatedAt, QStringLiteral("yyyyMMdd_HHmm"))) +
           QStringLiteral(".pdf");
}

// The report is taken by value so that it lives in the coroutine's frame: the reference to its
// calculation below stays valid across the wait.
QCoro::Task<AnalyticsReportPdf> buildAnalyticsReportPdf(AnalyticsReportContent report)
{
    PdfDocument document = co_await createPdfDocument();
    const AnalyticsCalculation& c = report.calculation;
    // A blank name falls back to "Restaurant", in the heading and the file name alike.
    const QString name = report.restaurantName.trimmed().isEmpty() ? QStringLiteral("Restaurant")
                                                                   : report.restaurantName.trimmed();

    PdfElements content;
    content.push_back(pdfHeader(report.logo,
                                report.range.label + QStringLiteral("\nGenerated: ") +
                                    usLocale().toString(report.generatedAt, QStringLiteral("dd MMM yyyy, h:mm AP")),
                                name + QStringLiteral(" Analytics")));
    QList<QStringList> cards;
    for (const AnalyticsKpiCard& card : analyticsKpiCards(c))
        cards << QStringList {card.title, card.value, card.caption};
    append(content, pdfBlockSection(QStringLiteral("Summary"), {pdfSummaryGrid(cards)}));
    // Highlights share the three-part card shape of the KPI grid; having no caption, they fill the
    // third part with an empty string.
    QList<QStringList> highlights;
    for (const AnalyticsSummaryHighlight& highlight : analyticsSummaryHighlights(c))
        highlights << QStringList {highlight.metric, highlight.result, QString()};
    append(content, pdfBlockSection(QStringLiteral("Highlights"), {pdfSummaryGrid(highlights)}));

    append(content, tableSection(QStringLiteral("Payment Breakdown"), analyticsPaymentTable(c)));
    append(content, tableSection(QStringLiteral("Charges & Deductions"), analyticsChargeTable(c), 40));
    append(content, tableSection(QStringLiteral("Top Items"), analyticsTopItemsTable(c)));
    append(content, tableSection(QStringLiteral("Menu Performance"), analyticsMenuPerformanceTable(c), 40));
    append(content, tableSection(QStringLiteral("Category Performance"), analyticsCategoryTable(c), 40));
    append(content, tableSection(QStringLiteral("Channel Profitability"), analyticsChannelTable(c), 40));
    append(content, tableSection(QStringLiteral("Recent Orders"), analyticsRecentOrdersTable(c), 40));

    // A4 in points: 210 mm / 25.4 * 72 = 595.28. Margins of 28 on both sides leave 539.28 across
    // for content.
    const PdfPageFormat format {595.28, 841.89, QMarginsF(28, 28, 28, 28)};
    document.addMultiPage(format, std::move(content),
                          [](const PdfPageContext& context) { return pdfPageFooter(context, QImage()); });
    co_return AnalyticsReportPdf {document.save(), analyticsReportFileName(name, report.generatedAt)};
}

} // namespace kobu
