/*
 * Turns a finished payout summary into a multi-page PDF and its file name. The builder coroutine
 * waits for the app logo and a new document, then collects page elements into one list in reading
 * order and lays that list out in a single call. The helpers each return the elements of one
 * section and share no state, so the order of the append calls is the order on paper. Figures come
 * ready from the summary; what is added up here are the totals shown in section headings.
 */
#include "app/features/ledgers/ownership/payout_report.h"

#include "app/shared/pdf/pdf_toolkit.h"
#include "backend/client/money.h"

#include <QLocale>

namespace kobu {

namespace {

// Copies the elements of the second list onto the end of the first, keeping their order. The two
// must be separate lists, because a container should not be inserted into itself while it grows.
void append(PdfElements& content, const PdfElements& more)
{
    content.insert(content.end(), more.begin(), more.end());
}

// The payout card in the Settings tab formats its period with the same function, so the screen and
// the PDF show a day alike.
QString shownDate(const QDate& day)
{
    return tavinAuditDateText(day);
}

// One row per date rather than per record. The heading total is summed from the same lines that
// feed the rows, then rounded to paisa before formatting, so both describe the same records.
PdfElements dateSummaryTable(const QString& title, const QList<TavinPayoutDetailLine>& lines, const QString& emptyMessage)
{
    return pdfTableSections(emptyMessage, {QStringLiteral("Date"), QStringLiteral("Records"), QStringLiteral("Amount")},
                            tavinPayoutDateSummaryRows(lines),
                            title + QStringLiteral(" - ") + tavinPdfCurrency(roundToPaisa(tavinLinesTotal(lines)), true), 18);
}

// Unlike the date summaries, this lists each tab on its own row, because the reader needs the
// owner and order number behind every deduction. The heading with its explanation comes first,
// then the table.
PdfElements ownerTabDetailTable(const QList<TavinPayoutDetailLine>& lines)
{
    PdfElements content = pdfBlockSection(
        QStringLiteral("Owner Tab Orders - ") + tavinPdfCurrency(tavinLinesTotal(lines)),
        {pdfEmptyBlock(QStringLiteral("Owner tabs are shown by date, owner, order number, and amount. They do not change the profit "
                                      "pool. Each tab is deducted from the tab owner and redistributed only to the other owners."))});
    QList<QStringList> rows;
    for (const TavinPayoutDetailLine& detail : lines) {
        // The date is optional and must be tested before it is read. A line without one keeps its
        // row and shows a dash, so its amount in the heading total still has a visible source.
        rows << QStringList {detail.date ? shownDate(detail.date->date()) : QStringLiteral("-"), tavinPdfSafeText(detail.description, 80),
                             tavinPdfSafeText(detail.reference, 48), tavinPdfCurrency(detail.amount)};
    }
    append(content, pdfTableSections(QStringLiteral("No owner tab orders found for this period."),
                                     {QStringLiteral("Date"), QStringLiteral("Owner"), QStringLiteral("Order No."), QStringLiteral("Amount")},
                                     rows, QStringLiteral("Owner Tab Order Details"), 16));
    return content;
}

// Prints the base share, own tabs, recovery share and final payout as the summary holds them. No
// share is worked out here, so a change to the payout formula belongs where the summary is
// computed.
PdfElements ownerShareTable(const TavinPayoutSummary& summary)
{
    PdfElements content = pdfBlockSection(
        QStringLiteral("Owner Profit Sharing"),
        {pdfEmptyBlock(QStringLiteral("Base share is calculated from the profit pool. Own owner tabs are deducted from the owner who created "
                                      "them. That recovered tab value is redistributed only to the other owners according to their "
                                      "ownership ratio. Final payout may be negative."))});
    QList<QStringList> rows;
    for (const TavinOwnerShareLine& share : summary.ownerShareLines) {
        rows << QStringList {tavinPdfSafeText(share.ownerName, 64), tavinCleanNumber(share.appliedPercent) + QStringLiteral("%"),
                             tavinPdfCurrency(share.baseShare, true), tavinPdfCurrency(share.ownOwnerTabs),
                             tavinPdfCurrency(share.recoveryShare), tavinPdfCurrency(share.finalPayout, true)};
    }
    append(content, pdfTableSections(QStringLiteral("No owner share records are available."),
                                     {QStringLiteral("Owner"), QStringLiteral("Applied %"), QStringLiteral("Base Share"),
                                      QStringLiteral("Own Tabs"), QStringLiteral("Recovery Share"), QStringLiteral("Final Payout")},
                                     rows, QStringLiteral("Owner Final Payout"), 16));
    return content;
}

// Has three outcomes: a note that nobody can be settled with, a note that nothing needs settling,
// or the table of who pays whom.
PdfElements settlementTable(const TavinPayoutSummary& summary)
{
    const QList<TavinOwnerSettlementLine>& lines = summary.settlementLines;
    // An empty list has two meanings. Negative payouts may exist with no owner in profit to
    // receive the money, and without this distinction the report would claim that there were none.
    if (lines.isEmpty()) {
        return pdfBlockSection(QStringLiteral("Settlement Statement"),
                               {pdfEmptyBlock(tavinNobodyToSettleWith(summary)
                                                  ? QStringLiteral("No owner has a positive payout to settle with for this period, so the "
                                                                   "negative final payouts are not settled between owners.")
                                                  : QStringLiteral("No negative owner settlement is present for this period."))});
    }
    PdfElements content = pdfBlockSection(
        QStringLiteral("Settlement Statement"),
        {pdfEmptyBlock(QStringLiteral("Negative final payouts are treated as owner receivables. The owner with a negative settlement should "
                                      "pay the listed amount to the other owners shown below."))});
    // The total grows in the loop that builds the rows, so the heading matches them: rows of
    // 120.50 and 79.50 give 200.00.
    double total = 0;
    QList<QStringList> rows;
    for (const TavinOwnerSettlementLine& settlement : lines) {
        total += settlement.amount;
        rows << QStringList {tavinPdfSafeText(settlement.fromOwnerName, 72), tavinPdfSafeText(settlement.toOwnerName, 72),
                             tavinPdfCurrency(settlement.amount)};
    }
    // The empty message can stay blank because the early return above guarantees at least one row.
    append(content, pdfTableSections(QString(), {QStringLiteral("From Owner"), QStringLiteral("To Owner"), QStringLiteral("Amount")}, rows,
                                     QStringLiteral("Owner Receivable Settlement - ") + tavinPdfCurrency(total), 18));
    return content;
}

} // namespace

// The arguments are taken by value because the coroutine suspends below; references to a caller's
// temporaries could be gone when it resumes.
QCoro::Task<TavinPdfFile> buildTavinPayoutReport(QString restaurantName, QImage logo, TavinPayoutSummary summary, QDateTime generatedAt)
{
    const QImage appLogo = co_await loadPdfAssetImageProvider();
    PdfDocument document = co_await createPdfDocument();
    // A fixed locale keeps month names and the AM/PM mark in English whatever the system language
    // is. A time of 14:07 prints as 02:07 PM.
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    PdfElements content;
    content.push_back(pdfHeader(logo,
                                QStringLiteral("Payout Calculation Report\n") + summary.deductionLabel + QStringLiteral("\nPeriod: ")
                                    + shownDate(summary.from) + QStringLiteral(" to ") + shownDate(summary.to)
                                    + QStringLiteral("\nGenerated: ") + us.toString(generatedAt, QStringLiteral("dd MMM yyyy, hh:mm AP")),
                                restaurantName));
    content.push_back(pdfElement(PdfSpacer {0, 12}));
    // These captions swap between two cards on one flag. When stock purchases were taken off, that
    // card says so and the deduction card is marked as reference; otherwise the roles are
    // reversed. Exactly one of the two therefore reads as taken off.
    const QString takenOff = QStringLiteral("Taken off the profit pool");
    const QString reference = QStringLiteral("For reference, not taken off");
    content.push_back(pdfSummaryGrid({
        {QStringLiteral("Sales Revenue"), tavinPdfCurrency(summary.salesTotal), tavinSalesRevenueCaption(summary)},
        {QStringLiteral("Salary Paid"), tavinPdfCurrency(summary.salaryPaidTotal), QStringLiteral("Staff payments")},
        {QStringLiteral("Stock Purchases"), tavinPdfCurrency(summary.stockPurchaseTotal),
         summary.stockPurchasesTakenOff ? takenOff : reference},
        {summary.deductionLabel, tavinPdfCurrency(summary.stockDeductionTotal), summary.stockPurchasesTakenOff ? reference : takenOff},
        {QStringLiteral("Owner Tabs"), tavinPdfCurrency(summary.ownerTabTotal), QStringLiteral("Recorded separately by owner")},
        {QStringLiteral("Profit Pool"), tavinPdfCurrency(summary.profitPool, true),
         QStringLiteral("Owner tabs are not added to or subtracted from this pool")},
    }));
    append(content, pdfBlockSection(QStringLiteral("Calculation Method"),
                                    {pdfEmptyBlock(QStringLiteral(
                                        "Owner Tab orders are not added to the profit pool and are not subtracted from the profit pool. Each "
                                        "owner tab is deducted from the owner who created it, then redistributed only to the other owners "
                                        "according to their ownership ratio.")),
                                     pdfEmptyBlock(tavinStockCostNote(summary))}));
    append(content, dateSummaryTable(QStringLiteral("Salary Paid Records"), summary.salaryLines,
                                     QStringLiteral("No salary payments found for this period.")));
    append(content, dateSummaryTable(QStringLiteral("Stock Purchase Value"), summary.stockPurchaseLines,
                                     QStringLiteral("No stock purchases found for this period.")));
    // The section title is the label of the chosen method, so it agrees with the header and the
    // summary card.
    append(content, dateSummaryTable(summary.deductionLabel, summary.stockDeductionLines,
                                     QStringLiteral("No selected stock deduction records found for this period.")));
    append(content, ownerTabDetailTable(summary.ownerTabLines));
    append(content, ownerShareTable(summary));
    append(content, settlementTable(summary));
    // The page size is A4 in points. With 28 taken from each side, 539.28 by 785.89 remains for
    // content. The footer callback holds its own copy of the logo, which is cheap because QImage
    // shares its pixels.
    document.addMultiPage({595.28, 841.89, QMarginsF(28, 28, 28, 28)}, content,
                          [appLogo](const PdfPageContext& context) { return pdfPageFooter(context, appLogo); });
    co_return TavinPdfFile {document.save(), QStringLiteral("payout-calculation-") + tavinFileDate(summary.from) + QStringLiteral("-")
                                                 + tavinFileDate(summary.to) + QStringLiteral(".pdf")};
}

} // namespace kobu
