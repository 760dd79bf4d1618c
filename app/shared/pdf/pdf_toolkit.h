#pragma once

#include "app/shared/pdf/pdf_layout.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QMap>
#include <QStringList>

#include <functional>

// The pieces every PDF report of the application is built from, so that
// they all look alike. An image that is null stands for "no image".
namespace kobu {

// Fails when the bundled fonts cannot be loaded.
QCoro::Task<PdfTheme> loadPdfThemeData();
QCoro::Task<PdfDocument> createPdfDocument();

// Each subtitle line wraps to at most subtitleLineLimit lines (0: no limit).
PdfElement pdfHeader(const QImage& logo, const QString& subtitle, const QString& title, int subtitleLineLimit = 2);
PdfElement pdfSectionTitle(const QString& title);
// Entries are [label, value, caption]; missing items count as empty.
PdfElement pdfSummaryGrid(const QList<QStringList>& entries);
PdfElement pdfEmptyBlock(const QString& message);
PdfElements pdfBlockSection(const QString& title, const PdfElements& elements, double minFreeSpace = 126);
PdfElements pdfTableSections(const QString& emptyMessage, const QStringList& headers, const QList<QStringList>& rows,
    const QString& title, int rowsPerTable = 14);
// A long table's rows, asked for a chunk at a time: rows first .. first +
// count - 1. Called on any thread, possibly more than once for a chunk.
using PdfRowSource = std::function<QList<QStringList>(qsizetype first, qsizetype count)>;
// As pdfTableSections, with each chunk's table made only when the document
// lays it out, and freed after: a long report holds its rows, not a table
// element for each of them. The pages come out the same.
PdfElements pdfDeferredTableSections(const QString& emptyMessage, const QStringList& headers, qsizetype rowCount,
    PdfRowSource rowsAt, const QString& title, int rowsPerTable = 14);
PdfElements pdfDeferredTableSections(const QString& emptyMessage, const QStringList& headers, const QList<QStringList>& rows,
    const QString& title, int rowsPerTable = 14);
PdfElement pdfRawTable(const QString& emptyMessage, const QStringList& headers, const QList<QStringList>& rows);
// The table with the reports' thin inner rules, in their rounded white frame.
PdfElement pdfFramedTable(PdfTable table);
// The rows cut into raw tables of rowsPerTable rows, in order (long tables
// are made on several threads).
PdfElements pdfRawTables(const QString& emptyMessage, const QStringList& headers, const QList<QStringList>& rows,
    int rowsPerTable);
QMap<int, double> pdfColumnWidthsForHeaders(const QStringList& headers);
PdfElement pdfKeepTogether(const PdfElements& elements);
PdfElement pdfKeepSingle(const PdfElement& element);
PdfElement pdfPageFooter(const PdfPageContext& context, const QImage& logo);

// How a table column's text sits, from its header.
PdfAlign pdfColumnAlignment(const QString& header, bool lastColumn);

struct PdfTableTextSizes {
    double header;
    double body;
    int bodyLines;
};
PdfTableTextSizes pdfTableTextSizes(int columnCount);

// Images for documents: a null image when the address is not an http(s)
// address or anything fails.
QCoro::Task<QImage> loadPdfImageProvider(QString address);
QCoro::Task<QImage> loadPdfAssetImageProvider();

} // namespace kobu
