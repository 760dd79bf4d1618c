/*
 * Lays out one area's audit entries as a paged A4 report and builds the name of its file. The
 * content arrives ready made: rows are neither fetched nor filtered here, only turned into header,
 * summary grid and activity table, in that order, before the document adds the footer page by
 * page.
 */
#include "app/features/audit_log/audit_log_pdf.h"

#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/audit_writer.h"

#include <QLocale>

namespace kobu {

namespace {

// Pins month names and AM/PM to English, whatever locale the machine runs in.
QLocale usLocale()
{
    return QLocale(QLocale::English, QLocale::UnitedStates);
}

// Trims before testing, so text made only of spaces also gets the fallback.
QString orText(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

} // namespace

// The action label doubles as the fallback for an entry without a sentence, so its What Happened
// cell repeats the Action cell instead of staying blank. The order of the cells must match the
// headings given to the table below.
QStringList auditAccessPdfRow(const AuditLogSummary& entry)
{
    const QString label = auditHumanActionLabel(entry.action);
    return {formatAuditTime(entry.createdAt), orText(entry.actorLabel, QStringLiteral("Unknown user")), label,
            orText(entry.whatText, label), orText(entry.whyText, QStringLiteral("-"))};
}

// Joins the parts with underscores and leaves the clean-up to pdfSafeFileName; the extension is
// added afterwards, so it stays out of that clean-up. A report made at 14:05 ends in 1405.
QString auditAccessLogsFileName(const QString& restaurantName, const QString& areaTitle, const QDate& from, const QDate& to,
                                const QDateTime& now)
{
    const QString stem = restaurantName + QLatin1Char('_') + areaTitle + QStringLiteral("_audit_logs_") +
                         from.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("_to_") + to.toString(QStringLiteral("yyyyMMdd")) +
                         QLatin1Char('_') + now.toString(QStringLiteral("HHmm"));
    return pdfSafeFileName(stem) + QStringLiteral(".pdf");
}

// Takes the content by value because a coroutine outlives the call that starts it; a reference
// could dangle after the first wait.
QCoro::Task<QByteArray> buildAuditAccessLogsPdf(AuditAccessPdfContent content)
{
    PdfDocument document = co_await createPdfDocument();
    const QLocale us = usLocale();
    const QString area = content.areaTitle;
    const QString count = QString::number(content.rows.size());
    const QString day = us.toString(content.generatedAt, QStringLiteral("dd MMM yyyy"));
    const QString time = us.toString(content.generatedAt, QStringLiteral("h:mm AP"));

    PdfElements pdf;
    pdf.push_back(pdfHeader(content.logo,
                            content.restaurantName + QStringLiteral(" • ") + content.rangeLabel + QStringLiteral(" • ") + count +
                                QStringLiteral(" direct user action(s) • Generated ") + day + QStringLiteral(", ") + time,
                            area + QStringLiteral(" Audit Logs")));
    pdf.push_back(pdfSectionTitle(QStringLiteral("Summary")));
    pdf.push_back(pdfSummaryGrid({
        {QStringLiteral("Page"), area, QStringLiteral("Only logs related to this Kobu page")},
        {QStringLiteral("Date range"), content.rangeLabel, QStringLiteral("Future dates locked")},
        {QStringLiteral("Records"), count, QStringLiteral("Full selected date range")},
        {QStringLiteral("Generated"), day, time},
    }));
    pdf.push_back(pdfElement(PdfSpacer {0, 8}));
    QList<QStringList> rows;
    for (const AuditLogSummary& entry : content.rows)
        rows << auditAccessPdfRow(entry);
    const PdfElements table = pdfTableSections(
        QStringLiteral("No direct human-action logs found for ") + area + QStringLiteral(" in the selected date range."),
        {QStringLiteral("When"), QStringLiteral("Who"), QStringLiteral("Action"), QStringLiteral("What Happened"),
         QStringLiteral("Why / Note")},
        rows, QStringLiteral("Activity Table"), 12);
    pdf.insert(pdf.end(), table.begin(), table.end());

    const PdfPageFormat format {595.28, 841.89, QMarginsF(28, 28, 28, 28)};
    // A copy for the footer callback, so it does not refer back into content.
    const QImage appLogo = content.appLogo;
    document.addMultiPage(format, std::move(pdf),
                          [appLogo](const PdfPageContext& context) { return pdfPageFooter(context, appLogo); });
    co_return document.save();
}

} // namespace kobu
