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

QString firstCell(const QVariantList& row)
{
    return tavinSpreadsheetCellText(row.value(0)).trimmed().toUpper();
}

TextRows sectionRows(const TavinGstTable& table, const QString& title)
{
    const QString wanted = title.trimmed().toUpper();
    TextRows rows;
    bool inside = false;
    for (const QVariantList& row : table) {
        if (!inside) {
            if (row.size() == 1 && firstCell(row) == wanted)
                inside = true;
            continue;
        }
        if (row.isEmpty())
            break;
        if (row.size() == 1) {
            const QString first = firstCell(row);
            if (first.startsWith(QLatin1String("SECTION ")) || first == QLatin1String("END OF REPORT"))
                break;
        }
        QStringList cells;
        cells.reserve(row.size());
        for (const QVariant& cell : row)
            cells.append(tavinPdfSafeText(tavinSpreadsheetCellText(cell), 220));
        rows.append(cells);
    }
    return rows;
}

QString summaryValue(const TextRows& summary, const QString& label, int column)
{
    const QString wanted = label.trimmed().toUpper();
    for (qsizetype i = 1; i < summary.size(); ++i) {
        const QStringList& row = summary.at(i);
        if (!row.isEmpty() && row.first().trimmed().toUpper() == wanted)
            return column < row.size() ? row.at(column) : QStringLiteral("-");
    }
    return QStringLiteral("-");
}

PdfElements blockWith(const QString& title, const PdfElements& leading, const QString& text)
{
    PdfElements inner = leading;
    inner.push_back(pdfEmptyBlock(text));
    return pdfBlockSection(title, inner, 140);
}

PdfElements tableSection(const QString& title, const TextRows& section, const QString& emptyMessage, int rowsPerTable = 12,
                         int skipRowsBeforeHeader = 0, const PdfElements& leading = {})
{
    if (section.size() <= skipRowsBeforeHeader)
        return blockWith(title, leading, emptyMessage);
    const QStringList header = section.at(skipRowsBeforeHeader);
    TextRows data;
    for (qsizetype i = skipRowsBeforeHeader + 1; i < section.size(); ++i) {
        const QStringList& row = section.at(i);
        if (std::any_of(row.begin(), row.end(), [](const QString& cell) { return !cell.trimmed().isEmpty(); }))
            data.append(row);
    }
    if (data.size() == 1 && data.first().size() == 1)
        return blockWith(title, leading, data.first().first());
    if (data.isEmpty())
        return blockWith(title, leading, emptyMessage);
    const PdfElements tables = pdfRawTables(emptyMessage, header, data, rowsPerTable);
    PdfElements content;
    for (size_t i = 0; i < tables.size(); ++i) {
        content.push_back(pdfElement(PdfPageBreak {170}));
        PdfElements kept {pdfSectionTitle(i == 0 ? title : title + QStringLiteral(" (continued)"))};
        if (i == 0)
            append(kept, leading);
        kept.push_back(tables[i]);
        content.push_back(pdfKeepTogether(kept));
    }
    return content;
}

} // namespace

QCoro::Task<QByteArray> buildTavinGstReportPdfBytes(TavinGstTable rows, TavinGstCalculatorData data, QString workspaceName, QImage logo,
                                                    QDateTime generatedAt)
{
    PdfDocument document = co_await createPdfDocument();
    const QImage appLogo = co_await loadPdfAssetImageProvider();
    const QString name = tavinGstReportRestaurantName(data, workspaceName);
    const QString gstin = tavinGstReportGstin(data);
    const QLocale us(QLocale::English, QLocale::UnitedStates);

    const TextRows s1 = sectionRows(rows, QStringLiteral("SECTION 1 - FINAL GST SUMMARY"));
    const TextRows s2 = sectionRows(rows, QStringLiteral("SECTION 2 - GST RATE USED FOR EACH SAC / HSN CODE"));
    const TextRows s3 = sectionRows(rows, QStringLiteral("SECTION 3 - SAC / HSN WISE TOTALS"));
    const TextRows s4 = sectionRows(rows, QStringLiteral("SECTION 4 - SALES / OUTWARD SUPPLY DETAILS"));
    const TextRows s5 = sectionRows(rows, QStringLiteral("SECTION 5 - STOCK PURCHASE / INWARD REVIEW DETAILS"));
    const TextRows s6 = sectionRows(rows, QStringLiteral("SECTION 6 - MENU AND STOCK TAX SETUP CHECKLIST"));

    PdfElements content;
    content.push_back(pdfHeader(logo,
                                QStringLiteral("For Accountant / CA Review Only\nGSTIN: ") + gstin + QStringLiteral("\nPeriod: ")
                                    + tavinAuditDateText(data.from) + QStringLiteral(" to ") + tavinAuditDateText(data.to)
                                    + QStringLiteral("\nGenerated: ") + us.toString(generatedAt, QStringLiteral("dd MMM yyyy, h:mm AP")),
                                name + QStringLiteral(" GST-Ready Report")));
    content.push_back(pdfElement(PdfSpacer {0, 12}));
    const QString sales = QStringLiteral("SALES / OUTWARD SUPPLY");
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
    append(content, tableSection(QStringLiteral("Final GST Summary"), s1, QStringLiteral("No GST summary rows were found for this report."), 6));
    append(content, tableSection(QStringLiteral("GST Rate Used for Each SAC / HSN Code"), s2,
                                 QStringLiteral("No SAC/HSN GST rate rows were found for this report."), 16));
    append(content,
           tableSection(QStringLiteral("SAC / HSN Wise Totals"), s3, QStringLiteral("No SAC/HSN wise totals were found for this report."), 14));
    append(content, tableSection(QStringLiteral("Sales / Outward Supply Details"), s4,
                                 QStringLiteral("No sales/order item rows found for the selected period."), 15));
    append(content, tableSection(QStringLiteral("Stock Purchase / Inward Review Details"), s5,
                                 QStringLiteral("No stock purchase-like rows found for the selected period."), 12));
    PdfElements purpose;
    int skip = 0;
    if (!s6.isEmpty() && s6.first().value(0).trimmed().toLower() == QLatin1String("purpose")) {
        const QStringList& row = s6.first();
        purpose.push_back(pdfEmptyBlock(row.size() > 1 ? row.at(1) : row.join(QLatin1Char(' '))));
        purpose.push_back(pdfElement(PdfSpacer {0, 8}));
        skip = 1;
    }
    append(content, tableSection(QStringLiteral("Menu and Stock Tax Setup Checklist"), s6,
                                 QStringLiteral("No menu or stock master tax setup rows were found for this report."), 12, skip, purpose));

    document.addMultiPage({841.89, 595.28, QMarginsF(22, 22, 22, 22)}, content,
                          [appLogo](const PdfPageContext& context) { return pdfPageFooter(context, appLogo); });
    co_return document.save();
}

} // namespace kobu
