/*
 * Builds the staff salary and attendance PDFs in memory and hands a finished one to the share
 * service. A builder is a coroutine that gathers page elements into one list, lays them out on A4
 * through a document it has awaited, and returns the saved bytes with a file name. The three
 * history reports total their records in the same loop that makes the table rows, so the summary
 * and the table cannot disagree about which records were read. Wording for dates, money, roles and
 * statuses comes from the workforce value helpers. The small functions at the top are shared
 * layout pieces.
 */
#include "app/features/ledgers/workforce/workforce_documents.h"

#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"

#include <QLocale>

namespace kobu {

namespace {

const QColor kDark(0xFF212121);
const QColor kLabelFill(0xFFF5F5F5);

// A4 in PDF points of 1/72 inch: 210 mm / 25.4 * 72 gives 595.28, and 297 mm gives 841.89. Margins
// below are in the same unit.
constexpr double kA4Width = 595.28;
constexpr double kA4Height = 841.89;

// Vertical space for a column: the width is zero, so a gap inside a row needs its own PdfSpacer
// with the numbers the other way round, as the signature row does.
PdfElement gap(double height)
{
    return pdfElement(PdfSpacer {0, height});
}

// Lets a report begin as a brace list and then take in the list that pdfTableSections returns,
// keeping its order. The two lists must be different objects, because a container's own range may
// not be inserted into itself.
void append(PdfElements& content, const PdfElements& more)
{
    content.insert(content.end(), more.begin(), more.end());
}

// One flag sets both looks: a label is bold on light grey, a value is regular on white. The text
// is cleaned here, so callers can pass raw names and amounts.
PdfElement keyValueCell(const QString& text, bool label)
{
    PdfBox cell;
    PdfText shown {tavinPdfSafeText(text), {8, label, kDark}};
    cell.child = pdfElement(shown);
    cell.fullWidth = true;
    // The same 26 is given to the row in tavinPdfKeyValueTable, so change the two together.
    cell.minHeight = 26;
    cell.padding = QMarginsF(7, 6, 7, 6);
    cell.fill = label ? kLabelFill : QColor(Qt::white);
    cell.alignY = PdfAlign::Center;
    return pdfElement(cell);
}

// The locale is fixed, so month names and AM/PM stay English whatever the machine uses: 14:07 on 5
// March 2024 gives "05 Mar 2024, 02:07 PM". The time is written in the zone the value already
// carries.
QString timeText(const QDateTime& when)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(when, QStringLiteral("dd MMM yyyy, hh:mm AP"));
}

// Table cells join the two days with a hyphen, "01 Mar 2024 - 31 Mar 2024", while the heading
// lines use the " to " form of tavinAuditDateRangeText.
QString periodText(const QDate& from, const QDate& to)
{
    return tavinAuditDateText(from) + QStringLiteral(" - ") + tavinAuditDateText(to);
}

// Supplies the last four cells of a row in both salary history tables, so this order must match
// their Base, Additions, Deductions and Paid headings. The base is the figure kept with the
// payment, not the member's present salary.
QStringList paymentAmounts(const TavinSalaryPaymentRecord& record)
{
    return {tavinPdfCurrency(record.baseSalarySnapshot), tavinPdfCurrency(record.additionsTotal),
            tavinPdfCurrency(record.deductionsTotal), tavinPdfCurrency(record.finalPaidAmount)};
}

} // namespace

// Text beyond 240 characters is cut and given "...", so a very long name cannot fill a page.
// Characters outside printable ASCII are replaced before layout.
PdfElement tavinPdfText(const QString& text, bool bold, double fontSize)
{
    return pdfElement(PdfText {tavinPdfSafeText(text, 240), {fontSize, bold, kDark}});
}

// The two flex weights belong to the two cells of a row by position, so a further column needs
// both a weight and a cell.
PdfElement tavinPdfKeyValueTable(const QList<QPair<QString, QString>>& rows)
{
    PdfTable table;
    table.columnFlex = {1.5, 2};
    for (const auto& [label, value] : rows)
        table.rows.push_back(PdfTableRow {{keyValueCell(label, true), keyValueCell(value, false)}, QColor(), 26, {}});
    return pdfFramedTable(std::move(table));
}

// Serves the attendance and all-staff reports. The two documents about one member write their own
// opening lines, because they also name the member and the role.
PdfElement tavinPdfReportHeader(const QString& restaurantName, const QString& title, const QDate& from, const QDate& to,
                                const QDateTime& generatedAt)
{
    PdfColumn column;
    column.children = {tavinPdfText(restaurantName, true, 20),
                       gap(6),
                       tavinPdfText(title, true, 16),
                       gap(8),
                       tavinPdfText(QStringLiteral("Report period: ") + tavinAuditDateRangeText(from, to)),
                       tavinPdfText(QStringLiteral("Generated: ") + timeText(generatedAt))};
    return pdfElement(column);
}

// The receipt is taken by value because a coroutine keeps its parameters in its own frame: the
// copy outlives the co_await, where a reference could outlive the caller's object. The amounts are
// printed as given, with no check that they add up.
QCoro::Task<TavinPdfFile> buildTavinSalaryReceipt(TavinSalaryReceipt receipt)
{
    PdfDocument document = co_await createPdfDocument();
    // Refers to the frame's own copy, so it stays valid after the await.
    const TavinStaffMember& member = receipt.member;
    PdfElements content {
        tavinPdfText(receipt.restaurantName, true, 20),
        gap(6),
        tavinPdfText(QStringLiteral("Salary Payment Record"), true, 16),
        gap(18),
        tavinPdfText(QStringLiteral("Staff: ") + member.name),
        tavinPdfText(QStringLiteral("Category: ") + tavinRoleLabel(member.roleCategory)),
        tavinPdfText(QStringLiteral("Period: ") + tavinAuditDateRangeText(receipt.from, receipt.to)),
        gap(14),
        tavinPdfKeyValueTable({{QStringLiteral("Base salary"), tavinPdfCurrency(member.salaryAmount)},
                               {QStringLiteral("Additions"), tavinPdfCurrency(receipt.additions)},
                               {QStringLiteral("Deductions"), tavinPdfCurrency(receipt.deductions)},
                               {QStringLiteral("Final paid amount"), tavinPdfCurrency(receipt.finalAmount)}}),
    };
    // The signature lines sit at the foot of the one page.
    const auto signatures = [](const PdfPageContext&) {
        PdfRow row;
        row.crossAlign = PdfAlign::Start;
        // The 24 between the two expanded halves is a width, with zero height, which keeps the two
        // signature lines apart.
        row.children = {pdfElement(PdfExpanded {tavinPdfText(QStringLiteral("Staff Signature: __________________________"))}),
                        pdfElement(PdfSpacer {24, 0}),
                        pdfElement(PdfExpanded {tavinPdfText(QStringLiteral("Authorized Signature: __________________________"))})};
        return pdfElement(row);
    };
    // Comes to 80.69 on each side, leaving 595.28 - 161.38 = 433.90 points for the text, against
    // 547.28 in the reports with margins of 24.
    const double margin = 56.69 + 24;
    document.addMultiPage({kA4Width, kA4Height, QMarginsF(margin, margin, margin, margin)}, content, signatures);
    // The date in the name is the day the record was made, not the paid period: one made on 5
    // March 2024 ends in "-20240305.pdf".
    co_return TavinPdfFile {document.save(), QStringLiteral("salary-payment-record-") + member.name + QStringLiteral("-")
                                                 + tavinFileDate(receipt.today) + QStringLiteral(".pdf")};
}

// Counts the statuses and makes the rows in one loop, then lays out the header, the summary and
// the table in that order.
QCoro::Task<TavinPdfFile> buildTavinAttendanceHistoryReport(QString restaurantName, QDate from, QDate to,
                                                            QList<TavinAttendanceHistoryRecord> records,
                                                            QDateTime generatedAt)
{
    int present = 0, absent = 0, halfDay = 0, leave = 0;
    QList<QStringList> rows;
    for (const TavinAttendanceHistoryRecord& record : records) {
        // Trimmed and lowered so that " Half_Day" is counted as half_day. A status outside the
        // four keys still gets a row and is part of "Total records", so the four counts can add up
        // to less than the total.
        const QString status = record.status.trimmed().toLower();
        present += status == QLatin1String("present");
        absent += status == QLatin1String("absent");
        halfDay += status == QLatin1String("half_day");
        leave += status == QLatin1String("leave");
        const QString remarks = record.remarks.trimmed();
        // The five cells follow the order of the five headings below. Empty remarks become "-", so
        // the cell is not left blank.
        rows << QStringList {tavinAuditDateText(record.attendanceDate), record.name, tavinRoleLabel(record.roleCategory),
                             tavinAttendanceLabel(record.status), remarks.isEmpty() ? QStringLiteral("-") : remarks};
    }
    PdfDocument document = co_await createPdfDocument();
    PdfElements content {
        tavinPdfReportHeader(restaurantName, QStringLiteral("Staff Attendance History"), from, to, generatedAt),
        gap(12),
        tavinPdfKeyValueTable({{QStringLiteral("Total records"), QString::number(records.size())},
                               {QStringLiteral("Present"), QString::number(present)},
                               {QStringLiteral("Absent"), QString::number(absent)},
                               {QStringLiteral("Half Day"), QString::number(halfDay)},
                               {QStringLiteral("Leave"), QString::number(leave)}}),
    };
    // The first text is the wording for a range without records; the summary above it then shows
    // zeros.
    append(content, pdfTableSections(QStringLiteral("No staff attendance records were found for the selected date range."),
                                     {QStringLiteral("Date"), QStringLiteral("Staff"), QStringLiteral("Category"),
                                      QStringLiteral("Status"), QStringLiteral("Remarks")},
                                     rows, QStringLiteral("Attendance Records"), 12));
    document.addMultiPage({kA4Width, kA4Height, QMarginsF(24, 24, 24, 24)}, content);
    co_return TavinPdfFile {document.save(), QStringLiteral("staff-attendance-history-") + tavinFileDate(from)
                                                 + QStringLiteral("-") + tavinFileDate(to) + QStringLiteral(".pdf")};
}

// Covers one member, so the table has no staff or role column; both stand in the opening lines
// instead. This report takes no generation time and prints none.
QCoro::Task<TavinPdfFile> buildTavinSalaryHistoryReport(QString restaurantName, TavinStaffMember member, QDate from, QDate to,
                                                        QList<TavinSalaryPaymentRecord> records)
{
    double total = 0;
    QList<QStringList> rows;
    for (const TavinSalaryPaymentRecord& record : records) {
        // Sums the amounts as stored and formats the sum once, so rounding in the printed rows
        // does not build up in the total.
        total += record.finalPaidAmount;
        // Two cells here and four from paymentAmounts make the six that the headings below expect.
        rows << (QStringList {tavinSalaryPaidAtLabel(record.paidAt), periodText(record.paidFrom, record.paidTo)}
                 + paymentAmounts(record));
    }
    PdfDocument document = co_await createPdfDocument();
    PdfElements content {
        tavinPdfText(restaurantName, true, 20),
        gap(6),
        tavinPdfText(QStringLiteral("Salary History Report"), true, 16),
        gap(10),
        tavinPdfText(QStringLiteral("Staff: ") + member.name),
        tavinPdfText(QStringLiteral("Category: ") + tavinRoleLabel(member.roleCategory)),
        tavinPdfText(QStringLiteral("Report period: ") + tavinAuditDateRangeText(from, to)),
        gap(14),
        tavinPdfText(QStringLiteral("Total paid: ") + tavinPdfCurrency(total), true),
    };
    append(content, pdfTableSections(QStringLiteral("No salary payments were found for the selected date range."),
                                     {QStringLiteral("Paid At"), QStringLiteral("Period"), QStringLiteral("Base"),
                                      QStringLiteral("Additions"), QStringLiteral("Deductions"), QStringLiteral("Paid")},
                                     rows, QStringLiteral("Payment Records"), 12));
    document.addMultiPage({kA4Width, kA4Height, QMarginsF(24, 24, 24, 24)}, content);
    co_return TavinPdfFile {document.save(), QStringLiteral("salary-history-") + member.name + QStringLiteral("-")
                                                 + tavinFileDate(from) + QStringLiteral("-") + tavinFileDate(to)
                                                 + QStringLiteral(".pdf")};
}

// Covers the whole staff, so a row carries the member's name and role from the payment record
// itself.
QCoro::Task<TavinPdfFile> buildTavinAllStaffPaymentHistoryReport(QString restaurantName, QDate from, QDate to,
                                                                 QList<TavinSalaryPaymentRecord> records,
                                                                 QDateTime generatedAt)
{
    double base = 0, additions = 0, deductions = 0, paid = 0;
    QList<QStringList> rows;
    for (const TavinSalaryPaymentRecord& record : records) {
        base += record.baseSalarySnapshot;
        additions += record.additionsTotal;
        deductions += record.deductionsTotal;
        // Paid is summed on its own and not worked out from the other three totals. A payment held
        // at zero by tavinFinalPaidAmount breaks that sum: base 1000 with deductions of 1200 paid
        // 0, not -200.
        paid += record.finalPaidAmount;
        // Four cells here and four from paymentAmounts match the eight headings below.
        rows << (QStringList {tavinSalaryPaidAtLabel(record.paidAt), record.name, tavinRoleLabel(record.roleCategory),
                              periodText(record.paidFrom, record.paidTo)}
                 + paymentAmounts(record));
    }
    PdfDocument document = co_await createPdfDocument();
    PdfElements content {
        tavinPdfReportHeader(restaurantName, QStringLiteral("Complete Staff Payment History"), from, to, generatedAt),
        gap(12),
        tavinPdfKeyValueTable({{QStringLiteral("Total records"), QString::number(records.size())},
                               {QStringLiteral("Total base salary"), tavinPdfCurrency(base)},
                               {QStringLiteral("Total additions"), tavinPdfCurrency(additions)},
                               {QStringLiteral("Total deductions"), tavinPdfCurrency(deductions)},
                               {QStringLiteral("Total paid"), tavinPdfCurrency(paid)}}),
    };
    append(content, pdfTableSections(QStringLiteral("No staff salary payments were found for the selected date range."),
                                     {QStringLiteral("Paid At"), QStringLiteral("Staff"), QStringLiteral("Category"),
                                      QStringLiteral("Period"), QStringLiteral("Base"), QStringLiteral("Additions"),
                                      QStringLiteral("Deductions"), QStringLiteral("Paid")},
                                     rows, QStringLiteral("Staff Payment Records"), 8));
    document.addMultiPage({kA4Width, kA4Height, QMarginsF(24, 24, 24, 24)}, content);
    // Both days are written year first, so these files sort by start date and then by end date in
    // a folder listing.
    co_return TavinPdfFile {document.save(), QStringLiteral("complete-staff-payment-history-") + tavinFileDate(from)
                                                 + QStringLiteral("-") + tavinFileDate(to) + QStringLiteral(".pdf")};
}

// The file is held by value in the coroutine's frame, so its bytes and name stay alive until
// sharing has ended.
QCoro::Task<bool> outputTavinPdfDocument(TavinPdfFile file)
{
    co_return co_await shareKobuPdfTemporarily(file.bytes, file.fileName);
}

} // namespace kobu
