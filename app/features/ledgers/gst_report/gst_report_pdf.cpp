/*
 * Lays out a GST report as a PDF from rows that were built beforehand, finding each section by the
 * text of its title row instead of by a fixed position. One coroutine gathers the header, the
 * summary grid, the rate note and the section tables into a single content list, in reading order,
 * and gives it to a multi-page document. Each section goes from title to row positions, then to
 * chunks whose cell texts are made late from shared state. The two public entry points build the
 * same document and differ in where its bytes go.
 */
#include "app/features/ledgers/gst_report/gst_report_pdf.h"

#include "app/shared/pdf/pdf_toolkit.h"

#include <QLocale>

namespace kobu {

namespace {

using TextRows = QList<QStringList>;

void append(PdfElements& content, const PdfElements& more)
{
    content.insert(content.end(), more.begin(), more.end());
}

// Trimmed and uppercased so that it compares with titles treated the same way; value(0) keeps an
// empty row from being read out of range.
QString firstCell(const QVariantList& row)
{
    return tavinSpreadsheetCellText(row.value(0)).trimmed().toUpper();
}

// Gives one text for each cell, in order, so column numbers counted on the report row still hold
// for the result; summaryValue relies on that.
QStringList pdfCells(const QVariantList& row)
{
    QStringList cells;
    cells.reserve(row.size());
    for (const QVariant& cell : row)
        cells.append(tavinPdfSafeText(tavinSpreadsheetCellText(cell), 220));
    return cells;
}

// The same from the row's texts (`texts` is reused from row to row).
QStringList pdfCells(const TavinGstReportRows& table, qsizetype row, QStringList& texts)
{
    table.texts(row, texts);
    QStringList cells;
    cells.reserve(texts.size());
    // as_const keeps the loop from detaching the list, which is not const here.
    for (const QString& text : std::as_const(texts))
        cells.append(tavinPdfSafeText(text, 220));
    return cells;
}

// A section's rows, as places in the report: the sales details are most of
// a quarter's report, and their texts are made only for the page that
// shows them (a detail row is never a title, so it is not made to look).
QList<qsizetype> sectionRowIndexes(const TavinGstReportRows& table, const QString& title)
{
    const QString wanted = title.trimmed().toUpper();
    QList<qsizetype> rows;
    bool inside = false;
    for (qsizetype index = 0; index < table.size(); ++index) {
        // Detail rows count only once the title has been met, and they never end a section.
        if (table.isDetail(index)) {
            if (inside)
                rows.append(index);
            continue;
        }
        const QVariantList row = table.at(index);
        // Until the title is met every other row is passed over. The title must stand alone in its
        // row, and it is not itself part of the result.
        if (!inside) {
            if (row.size() == 1 && firstCell(row) == wanted)
                inside = true;
            continue;
        }
        // An empty row closes the section, so one directly after the title gives an empty list.
        if (row.isEmpty())
            break;
        // A one-cell row closes the section only when it opens another section or ends the report.
        // Any other, such as a note, stays in as data, and tableSection can show it as a message.
        if (row.size() == 1) {
            const QString first = firstCell(row);
            if (first.startsWith(QLatin1String("SECTION ")) || first == QLatin1String("END OF REPORT"))
                break;
        }
        rows.append(index);
    }
    return rows;
}

TextRows sectionRows(const TavinGstReportRows& table, const QString& title)
{
    TextRows rows;
    for (const qsizetype index : sectionRowIndexes(table, title))
        rows.append(pdfCells(table.at(index)));
    return rows;
}

// Looks a figure up by the label in the first column, ignoring case and outer spaces; the first
// match wins. The answer is "-" both when no row has the label and when the row is too short:
// column 6 needs at least seven cells.
QString summaryValue(const TextRows& summary, const QString& label, int column)
{
    const QString wanted = label.trimmed().toUpper();
    // Starts at 1 because row 0 holds the column headings.
    for (qsizetype i = 1; i < summary.size(); ++i) {
        const QStringList& row = summary.at(i);
        if (!row.isEmpty() && row.first().trimmed().toUpper() == wanted)
            return column < row.size() ? row.at(column) : QStringLiteral("-");
    }
    return QStringLiteral("-");
}

// Shows a section as one block of text instead of a table, with the leading elements kept above
// the text.
PdfElements blockWith(const QString& title, const PdfElements& leading, const QString& text)
{
    PdfElements inner = leading;
    inner.push_back(pdfEmptyBlock(text));
    return pdfBlockSection(title, inner, 140);
}

// Each chunk of a section's table is made from the table's rows when the
// document lays it out, so the PDF never holds a second copy of them.
PdfElements tableSection(const QString& title, const TavinGstReportRows& table, const QString& sectionTitle, const QString& emptyMessage,
                         int rowsPerTable = 12, int skipRowsBeforeHeader = 0, const PdfElements& leading = {})
{
    const QList<qsizetype> section = sectionRowIndexes(table, sectionTitle);
    // No row is left to serve as header. With one row to skip, a section holding just that row has
    // size 1, and 1 <= 1 gives the empty message.
    if (section.size() <= skipRowsBeforeHeader)
        return blockWith(title, leading, emptyMessage);
    const QStringList header = pdfCells(table.at(section.at(skipRowsBeforeHeader)));
    QList<qsizetype> data;
    for (qsizetype i = skipRowsBeforeHeader + 1; i < section.size(); ++i) {
        // Detail rows are taken unseen, so the blank check below makes no texts for them.
        if (table.isDetail(section.at(i))) {
            data.append(section.at(i));
            continue;
        }
        const QStringList row = pdfCells(table.at(section.at(i)));
        // Drops rows whose cells are all blank. Such a row does have cells, so it did not close
        // the section as an empty row would.
        if (std::any_of(row.begin(), row.end(), [](const QString& cell) { return !cell.trimmed().isEmpty(); }))
            data.append(section.at(i));
    }
    // A single row with a single cell is a message, not data, and is shown as text in place of a
    // one-line table.
    if (data.size() == 1) {
        const QStringList only = pdfCells(table.at(data.first()));
        if (only.size() == 1)
            return blockWith(title, leading, only.first());
    }
    if (data.isEmpty())
        return blockWith(title, leading, emptyMessage);
    // A quarter's sales details are thousands of chunks: each holds only
    // its first row and the section they share, and one page break serves
    // them all.
    struct Section {
        TavinGstReportRows table;
        // Positions in the table, not rows; the header and blank rows are already left out.
        QList<qsizetype> data;
        qsizetype chunk;
        QStringList header;
        QString emptyMessage;
        QString title;
        QString continued;
        PdfElements leading;
    };
    // The deferred chunks outlive this call, so each holds a share of this state instead of
    // references to locals. The minimum of 1 matters: a chunk of 0 would keep the loop below from
    // advancing.
    const auto shared = std::make_shared<const Section>(
        Section {table, data, std::max<qsizetype>(rowsPerTable, 1), header, emptyMessage, title, title + QStringLiteral(" (continued)"), leading});
    const PdfElement pageBreak = pdfElement(PdfPageBreak {170});
    PdfElements content;
    // With 32 data rows and 15 per table, first takes 0, 15 and 30, and the last table has two
    // rows.
    for (qsizetype first = 0; first < data.size(); first += shared->chunk) {
        content.push_back(pageBreak);
        content.push_back(pdfElement(PdfDeferred {[shared, first] {
            const Section& section = *shared;
            const qsizetype end = std::min(first + section.chunk, section.data.size());
            TextRows rows;
            rows.reserve(end - first);
            QStringList texts;
            for (qsizetype i = first; i < end; ++i)
                rows.append(pdfCells(section.table, section.data[i], texts));
            // Only the first chunk carries the plain title and the leading elements; the later
            // ones are marked as continued.
            PdfElements kept {pdfSectionTitle(first == 0 ? section.title : section.continued)};
            if (first == 0)
                append(kept, section.leading);
            kept.push_back(pdfRawTable(section.emptyMessage, section.header, rows));
            return pdfKeepTogether(kept);
        }}));
    }
    return content;
}

} // namespace

namespace {

// Parameters are taken by value because the coroutine suspends: its frame then owns them until it
// ends, whatever the caller does with its own.
QCoro::Task<PdfDocument> reportDocument(TavinGstReportRows rows, TavinGstCalculatorData data, QString workspaceName, QImage logo,
                                        QDateTime generatedAt)
{
    PdfDocument document = co_await createPdfDocument();
    const QImage appLogo = co_await loadPdfAssetImageProvider();
    const QString name = tavinGstReportRestaurantName(data, workspaceName);
    const QString gstin = tavinGstReportGstin(data);
    // A fixed locale keeps the month name and AM/PM in English whatever the machine is set to.
    const QLocale us(QLocale::English, QLocale::UnitedStates);

    // The section titles here must match the title rows of the report, apart from case and outer
    // spaces. A title that differs raises no error: the section just shows its empty message.
    const QString s1Title = QStringLiteral("SECTION 1 - FINAL GST SUMMARY");
    const TextRows s1 = sectionRows(rows, s1Title);
    const QString s6Title = QStringLiteral("SECTION 6 - MENU AND STOCK TAX SETUP CHECKLIST");
    const QList<qsizetype> s6Rows = sectionRowIndexes(rows, s6Title);
    const QStringList s6First = s6Rows.isEmpty() ? QStringList() : pdfCells(rows.at(s6Rows.first()));

    PdfElements content;
    content.push_back(pdfHeader(logo,
                                QStringLiteral("For Accountant / CA Review Only\nGSTIN: ") + gstin + QStringLiteral("\nPeriod: ")
                                    + tavinAuditDateText(data.from) + QStringLiteral(" to ") + tavinAuditDateText(data.to)
                                    + QStringLiteral("\nGenerated: ") + us.toString(generatedAt, QStringLiteral("dd MMM yyyy, h:mm AP")),
                                name + QStringLiteral(" GST-Ready Report")));
    content.push_back(pdfElement(PdfSpacer {0, 12}));
    const QString sales = QStringLiteral("SALES / OUTWARD SUPPLY");
    // The numbers are zero-based columns of section 1, so moving a column there means changing
    // them here. Nothing is calculated: the net figure is read from its own row, not subtracted.
    content.push_back(pdfSummaryGrid({
        {QStringLiteral("Sales Gross"), summaryValue(s1, sales, 2), QStringLiteral("Order item snapshots")},
        {QStringLiteral("Sales GST"), summaryValue(s1, sales, 6), QStringLiteral("Estimated GST amount")},
        {QStringLiteral("Sales CGST"), summaryValue(s1, sales, 4), QStringLiteral("Central GST split")},
        {QStringLiteral("Sales SGST"), summaryValue(s1, sales, 5), QStringLiteral("State GST split")},
        {QStringLiteral("Purchase GST"), summaryValue(s1, QStringLiteral("STOCK PURCHASE / INWARD REVIEW"), 6),
         QStringLiteral("Purchase review estimate")},
        {QStringLiteral("Net GST Review"), summaryValue(s1, QStringLiteral("NET REVIEW ESTIMATE"), 6),
         QStringLiteral("Sales minus purchase estimate")},
    }));
    append(content, pdfBlockSection(QStringLiteral("GST Rate Basis and CA Review Note"),
                                    {pdfEmptyBlock(tavinGstPdfRateNote(data))},
                                    118));
    append(content, tableSection(QStringLiteral("Final GST Summary"), rows, s1Title,
                                 QStringLiteral("No GST summary rows were found for this report."), 6));
    append(content, tableSection(QStringLiteral("GST Rate Used for Each SAC / HSN Code"), rows,
                                 QStringLiteral("SECTION 2 - GST RATE USED FOR EACH SAC / HSN CODE"),
                                 QStringLiteral("No SAC/HSN GST rate rows were found for this report."), 16));
    append(content, tableSection(QStringLiteral("SAC / HSN Wise Totals"), rows, QStringLiteral("SECTION 3 - SAC / HSN WISE TOTALS"),
                                 QStringLiteral("No SAC/HSN wise totals were found for this report."), 14));
    append(content, tableSection(QStringLiteral("Sales / Outward Supply Details"), rows,
                                 QStringLiteral("SECTION 4 - SALES / OUTWARD SUPPLY DETAILS"),
                                 QStringLiteral("No sales/order item rows found for the selected period."), 15));
    append(content, tableSection(QStringLiteral("Stock Purchase / Inward Review Details"), rows,
                                 QStringLiteral("SECTION 5 - STOCK PURCHASE / INWARD REVIEW DETAILS"),
                                 QStringLiteral("No stock purchase-like rows found for the selected period."), 12));
    PdfElements purpose;
    int skip = 0;
    // Section 6 may open with a "Purpose" row ahead of its column headings. Its second cell
    // becomes the text above the table, and skip = 1 makes the following row the header; without
    // the skip the purpose row itself would be the header.
    if (!s6First.isEmpty() && s6First.value(0).trimmed().toLower() == QLatin1String("purpose")) {
        const QStringList& row = s6First;
        purpose.push_back(pdfEmptyBlock(row.size() > 1 ? row.at(1) : row.join(QLatin1Char(' '))));
        purpose.push_back(pdfElement(PdfSpacer {0, 8}));
        skip = 1;
    }
    append(content, tableSection(QStringLiteral("Menu and Stock Tax Setup Checklist"), rows, s6Title,
                                 QStringLiteral("No menu or stock master tax setup rows were found for this report."), 12, skip, purpose));

    // The size is in points, 72 to the inch. The footer holds its own copy of the image, so it
    // does not depend on this coroutine's locals.
    document.addMultiPage({841.89, 595.28, QMarginsF(22, 22, 22, 22)}, content,
                          [appLogo](const PdfPageContext& context) { return pdfPageFooter(context, appLogo); });
    co_return document;
}

} // namespace

QCoro::Task<QByteArray> buildTavinGstReportPdfBytes(TavinGstReportRows rows, TavinGstCalculatorData data, QString workspaceName, QImage logo,
                                                    QDateTime generatedAt)
{
    const PdfDocument document = co_await reportDocument(std::move(rows), std::move(data), std::move(workspaceName), std::move(logo),
                                                         std::move(generatedAt));
    co_return document.save();
}

// The document is put together before `out` is touched, so a failure in reportDocument leaves
// `out` unwritten.
QCoro::Task<> writeTavinGstReportPdf(TavinGstReportRows rows, TavinGstCalculatorData data, QString workspaceName, QImage logo,
                                     QDateTime generatedAt, QIODevice* out)
{
    const PdfDocument document = co_await reportDocument(std::move(rows), std::move(data), std::move(workspaceName), std::move(logo),
                                                         std::move(generatedAt));
    document.save(*out);
}

} // namespace kobu
