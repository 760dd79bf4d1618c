/*
 * Turns stock movements and ingredient lists into PDF reports. Movements are read from the backend
 * page by page, newest first, and are either handed on one at a time or collected into one list.
 * StockReportFigures takes them singly through add and serves the three summary reports, while the
 * full export works on the whole list. The builders share one shape: a head, a summary grid and a
 * table, after which finish lays out the pages and returns the bytes. They are coroutines and take
 * their data by value, because it must stay alive across the waits.
 */
#include "app/features/stock_room/stock_report_documents.h"

#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "backend/client/money.h"

#include <QLocale>
#include <QSet>

#include <cmath>
#include <utility>
#include <vector>

namespace kobu {

namespace {

// Also used by readStockCorrectedEntries, so an entry fetched on its own has the same fields as
// one from the history. The paging needs id and created_at in this list.
const QString kHistoryColumns = QStringLiteral(
    "id, restaurant_id, inventory_item_id, movement_type, source_type, entered_quantity, entered_unit, previous_quantity, "
    "new_quantity, unit_cost, total_cost, supplier_name, reason, inventory_item_name_snapshot, inventory_item_category_snapshot, "
    "inventory_item_unit_snapshot, hsn_code_snapshot, gst_percent_snapshot, order_id, order_item_id, menu_item_id, "
    "menu_variant_id, corrects_movement_id, created_at");
// Serves twice: as the number of new rows asked for per request, and as the size of the chunks
// that fetchFullStockLedgerMovementHistory collects.
constexpr qsizetype kHistoryPage = 1000;

// A4 portrait with the stock reports' margins.
PdfPageFormat stockReportPageFormat()
{
    // The sizes are in points. QMarginsF takes left, top, right and bottom, so the wider 36 is at
    // the foot, and 595.28 - 28 - 28 = 539.28 is left across for the content.
    return {595.28, 841.89, QMarginsF(28, 28, 28, 36)};
}

QString quantityWithUnit(double quantity, const QString& unit)
{
    return kobuCompactQuantity(quantity) + QLatin1Char(' ') + unit;
}

// One row per item: its actual or its expected usage and value.
PdfElements usageTable(const QList<StockRoomUsageComparisonRow>& rows, bool expected, const QString& emptyMessage, const QString& title)
{
    QList<QStringList> table;
    for (const StockRoomUsageComparisonRow& row : rows) {
        table << QStringList{row.name, kobuCompactQuantity(expected ? row.expectedQty : row.actualQty), row.unit,
                             formatCurrency(expected ? row.expectedValue : row.actualValue)};
    }
    return pdfTableSections(emptyMessage, {QStringLiteral("Ingredient"), QStringLiteral("Quantity"), QStringLiteral("Unit"), QStringLiteral("Value")},
                            table, title);
}

QString signOf(double difference)
{
    // Goes in front of an absolute value, so a minus is not printed twice. No difference counts as
    // plus.
    return difference >= 0 ? QStringLiteral("+") : QStringLiteral("-");
}

// The report's head: the header with its three subtitle lines and the
// summary's title.
PdfElements reportHead(const StockReportPdfFrame& frame, const QString& title)
{
    // The fixed locale keeps English month names and AM or PM whatever the system language. With
    // AP in the pattern h counts to twelve, so 14:05 reads 2:05 PM.
    const QString generated = QLocale(QLocale::English, QLocale::UnitedStates).toString(frame.generatedAt, QStringLiteral("dd MMM yyyy, h:mm AP"));
    const QString subtitle = frame.restaurantLabel + QStringLiteral("\nReport range: ") + frame.rangeLabel + QStringLiteral("\nGenerated ") + generated;
    return {pdfHeader(frame.headerLogo, subtitle, title), pdfSectionTitle(QStringLiteral("Summary"))};
}

// The parameters are taken by value since the coroutine may pause for the new document before it
// uses them, and a reference could be dangling by then.
QCoro::Task<QByteArray> finish(StockReportPdfFrame frame, PdfElements content)
{
    PdfDocument document = co_await createPdfDocument();
    const QImage footerLogo = frame.footerLogo;
    document.addMultiPage(stockReportPageFormat(), std::move(content),
                          [footerLogo](const PdfPageContext& context) { return pdfPageFooter(context, footerLogo); });
    co_return document.save();
}

void append(PdfElements& content, const PdfElements& more)
{
    content.insert(content.end(), more.begin(), more.end());
}

} // namespace

// Reads the entries from startUtcIso up to but not including endUtcIso and calls each once per
// entry. Later pages are found by time and not by row offset, so entries added meanwhile do not
// shift rows between pages. The result is the number of entries handed on. The callback each must
// be set, while progress may be empty.
QCoro::Task<qsizetype> readStockLedgerMovementHistory(QString restaurantId, QString startUtcIso, QString endUtcIso,
                                                      std::function<void(const InventoryMovementSummary&)> each,
                                                      std::function<void(qsizetype)> progress)
{
    qsizetype read = 0;
    // The time of the last row read, and the ids read at exactly that time:
    // the next page starts there and leaves those out.
    QString cursor;
    std::optional<QDateTime> cursorTime;
    QSet<QString> readAtCursor;
    for (;;) {
        Query query = backend().from(QStringLiteral("inventory_movements"));
        query.select(kHistoryColumns).eq(QStringLiteral("restaurant_id"), restaurantId).gte(QStringLiteral("created_at"), startUtcIso);
        // Once there is a cursor it replaces the end bound, as it already lies before it. It
        // includes its own moment, because a page may have ended in the middle of several entries
        // with the same time.
        if (cursor.isEmpty())
            query.lt(QStringLiteral("created_at"), endUtcIso);
        else
            query.lte(QStringLiteral("created_at"), cursor);
        // Rows already read at the cursor come back and are skipped, so the limit makes room for
        // them. If a page ended with 3 entries of one time, the next asks for 1003 and can still
        // bring 1000 new ones. Even 2500 entries of one time get through, as the limit grows from
        // 1000 to 2000 to 3000.
        const qsizetype limit = kHistoryPage + readAtCursor.size();
        // The id settles the order among equal times; without it, which of them fall on a page
        // would be up to the server.
        query.order(QStringLiteral("created_at"), false).order(QStringLiteral("id"), false).limit(limit);
        // As a table: no map of its columns per entry.
        const RowTable page = co_await query.executeTable();
        const qsizetype timeColumn = page.columnIndex(u"created_at");
        const QList<InventoryMovementSummary> movements =
            page.columnIndex(u"id") < 0 ? QList<InventoryMovementSummary>() : InventoryMovementSummary::fromTable(page);
        for (qsizetype row = 0; row < movements.size(); ++row) {
            const InventoryMovementSummary& movement = movements[row];
            if (readAtCursor.contains(movement.id))
                continue;
            ++read;
            each(movement);
            // QDateTime counts in milliseconds, so entries closer together than that share one
            // moment here. The cursor then stays at the first and newest of them while the set
            // gathers their ids, so the next page can skip them. The cursor is kept as the row's
            // text, with any finer digits the parsed time has lost.
            if (movement.created_at != cursorTime) {
                cursorTime = movement.created_at;
                cursor = timeColumn < 0 ? QString() : page.at(row, timeColumn).toString();
                readAtCursor.clear();
            }
            readAtCursor.insert(movement.id);
        }
        if (progress)
            progress(read);
        // Fewer rows than asked for is taken as the end of the range. An empty cursor ends the
        // loop as well, since the next request would be the first one over again.
        if (page.rowCount < limit || cursor.isEmpty())
            break;
    }
    co_return read;
}

QCoro::Task<QList<InventoryMovementSummary>> fetchFullStockLedgerMovementHistory(QString restaurantId, QString startUtcIso,
                                                                                 QString endUtcIso, std::function<void(qsizetype)> progress)
{
    // Page by page, then into one list of the known size: a list grown entry
    // by entry is held twice while it grows.
    std::vector<QList<InventoryMovementSummary>> pages(1);
    qsizetype count = 0;
    // Most texts of a ledger repeat (items, units, kinds): each is kept once.
    QSet<QString> texts;
    const auto shared = [&texts](QString& text) {
        if (text.isEmpty())
            return;
        // Copies of a QString share one buffer, so handing back the stored text lets go of the
        // duplicate that this entry brought along.
        const auto known = texts.constFind(text);
        text = known == texts.constEnd() ? *texts.insert(text) : *known;
    };
    auto read = readStockLedgerMovementHistory(
        std::move(restaurantId), std::move(startUtcIso), std::move(endUtcIso),
        [&](const InventoryMovementSummary& movement) {
            InventoryMovementSummary kept = movement;
            for (QString* text : {&kept.inventory_item_id, &kept.inventory_item_name_snapshot, &kept.inventory_item_category_snapshot,
                                  &kept.inventory_item_unit_snapshot, &kept.hsn_code_snapshot, &kept.source_type, &kept.movement_type,
                                  &kept.entered_unit, &kept.reason, &kept.supplier_name, &kept.menu_item_id, &kept.menu_variant_id})
                shared(*text);
            // With 2500 entries this makes chunks of 1000, 1000 and 500. The vector starts with
            // one empty list, so back() is valid from the first entry on.
            if (pages.back().size() >= kHistoryPage)
                pages.emplace_back();
            pages.back() << std::move(kept);
            ++count;
        },
        std::move(progress));
    // The callback refers to locals of this coroutine, so the read has to be finished before they
    // are used or go out of scope.
    co_await std::move(read);
    QList<InventoryMovementSummary> all;
    all.reserve(count);
    for (QList<InventoryMovementSummary>& page : pages) {
        for (InventoryMovementSummary& movement : page)
            all << std::move(movement);
        // Each chunk's memory is freed once its entries have moved, not all of it at the end.
        page = {};
    }
    co_return all;
}

QString stockCorrectionColumns()
{
    return QStringLiteral("id, movement_type, corrects_movement_id, previous_quantity, new_quantity, unit_cost, created_at");
}

// m_usage is built from the member because the parameter has been moved from by then. This needs
// m_items declared ahead of m_usage, as members are set up in the order of declaration.
// Corrections handed in here join those that arrive through add.
StockReportFigures::StockReportFigures(QList<InventoryItemSummary> items, const Rows& laterCorrections)
    : m_items(std::move(items))
    , m_usage(m_items)
{
    m_corrections.addRows(laterCorrections);
}

void StockReportFigures::add(const InventoryMovementSummary& movement)
{
    ++m_count;
    m_usage.add(movement);
    m_corrections.addEntry(movement);
    // The stored costs of the hand-made entries, by type as stored; the
    // purchases by the one rule of purchases.
    const QString type = movement.movement_type.trimmed();
    const bool manual = type == QLatin1String("purchase") ? isStockPurchaseMovement(type, movement.source_type)
                                                          : movement.source_type.trimmed() != QLatin1String("velor");
    // An entry without a cost would add nothing to a sum, so it is not kept. The effect is signed:
    // a purchase from 2 to 7 has +5, a reduction from 7 to 4 has -3.
    if (manual && movement.total_cost > 0)
        m_costed.append({movement.id, type, movement.new_quantity - movement.previous_quantity, movement.total_cost});
}

// Worked out on request and not in add, so that corrections added after the entry they concern are
// included; ask for it once all entries are in. The type must match exactly, and one without
// entries gives 0. Rounding happens once, on the sum, so that rounding errors do not pile up entry
// by entry.
double StockReportFigures::manualValue(const QString& movementType) const
{
    double sum = 0;
    for (const CostedEntry& entry : m_costed) {
        if (entry.type == movementType)
            sum += m_corrections.standingValue(entry.id, entry.type, entry.effect, entry.cost);
    }
    return roundToPaisa(sum);
}

QCoro::Task<QByteArray> buildStockLedgerPdfBytes(StockReportPdfFrame frame, StockReportFigures figures)
{
    // Refers into the coroutine's own copy of the figures, so it stays valid across the wait at
    // the end.
    const QList<InventoryItemSummary>& items = figures.items();
    const QList<StockRoomUsageComparisonRow> rows = usageRowsWithActual(figures.usageRows());
    PdfElements content = reportHead(frame, QStringLiteral("Stock Ledger Report"));
    content.push_back(pdfSummaryGrid(
        {{QStringLiteral("Current Stock Value"), formatCurrency(stockRoomInventoryValue(items)),
          QStringLiteral("Value of active ingredients using average/last unit cost")},
         {QStringLiteral("Purchase Value"), formatCurrency(figures.manualValue(QStringLiteral("purchase"))),
          QStringLiteral("Manual stock purchases recorded in Stock Ledger")},
         {QStringLiteral("Reduction Value"), formatCurrency(figures.manualValue(QStringLiteral("reduce"))),
          QStringLiteral("Manual stock reductions")},
         {QStringLiteral("Wastage Value"), formatCurrency(figures.manualValue(QStringLiteral("wastage"))),
          QStringLiteral("Manual wastage entries")},
         {QStringLiteral("Adjustment Value"), formatCurrency(figures.manualValue(QStringLiteral("adjustment"))),
          QStringLiteral("Manual stock count adjustments")}}));
    append(content, usageTable(rows, false, QStringLiteral("No manual Stock Ledger usage found for this report."), QStringLiteral("Manual Usage")));
    co_return co_await finish(std::move(frame), std::move(content));
}

// Looks in the given list first and asks the server only for the rest: a correction inside the
// report's range can concern an entry made before its start. An id the server does not return
// stays out of the map.
QCoro::Task<StockEntriesById> readStockCorrectedEntries(QString restaurantId, QList<InventoryMovementSummary> movements)
{
    StockEntriesById found = stockCorrectedEntriesIn(movements);
    const QStringList missing = stockCorrectedIdsMissing(movements);
    if (missing.isEmpty())
        co_return found;
    auto read = readStockEntriesById(restaurantId, missing, kHistoryColumns);
    const Rows rows = co_await std::move(read);
    for (const Row& row : rows) {
        const InventoryMovementSummary entry = InventoryMovementSummary::fromRow(row);
        found.insert(entry.id.trimmed(), entry);
    }
    co_return found;
}

QCoro::Task<QByteArray> buildFullStockLedgerPdfBytes(StockReportPdfFrame frame, QList<InventoryMovementSummary> movements,
                                                     QList<InventoryItemSummary> items, bool withComplianceCodes,
                                                     StockEntriesById corrected)
{
    const StockItemsById byId = stockRoomInventoryItemsById(items);
    int manual = 0;
    int velor = 0;
    // Read as const: the caller shares the list, and a detached copy would
    // double it for the whole build.
    for (const InventoryMovementSummary& movement : std::as_const(movements)) {
        const QString source = stockLedgerMovementSourceLabel(movement);
        // A comparison adds 1 or 0. An entry whose label is neither of the two counts only in the
        // total.
        manual += source == QLatin1String("Manual");
        velor += source == QLatin1String("Velor");
    }
    PdfElements content = reportHead(frame, QStringLiteral("Full Stock Ledger Export"));
    content.push_back(pdfSummaryGrid(
        {{QStringLiteral("Total Movements"), QString::number(movements.size()), QStringLiteral("Selected report date range loaded from secure records")},
         {QStringLiteral("Manual Entries"), QString::number(manual), QStringLiteral("Purchases, reductions, wastage, adjustments and corrections")},
         {QStringLiteral("Velor Entries"), QString::number(velor), QStringLiteral("Automatic ingredient deductions from completed orders")},
         {QStringLiteral("Current Stock Value"), formatCurrency(stockRoomInventoryValue(items)), QStringLiteral("Current active inventory value")}}));
    // Eight columns, or ten with the codes. Each row built in rowsAt must list its cells in this
    // same order.
    QStringList headers{QStringLiteral("Date"), QStringLiteral("Item")};
    if (withComplianceCodes)
        headers << QStringLiteral("HSN") << QStringLiteral("GST");
    headers << QStringLiteral("Type") << QStringLiteral("Source") << QStringLiteral("Qty") << QStringLiteral("Previous") << QStringLiteral("New")
            << QStringLiteral("Value");
    // A page's rows are worded when the page is drawn: the ledger's texts
    // are never all held at once.
    const auto rowsAt = [movements, byId, withComplianceCodes, corrected](qsizetype first, qsizetype count) {
        QList<QStringList> table;
        table.reserve(count);
        for (qsizetype i = first; i < first + count; ++i) {
            const InventoryMovementSummary& movement = movements[i];
            const QString baseUnit = stockLedgerMovementBaseUnit(movement, byId);
            QStringList row{stockLedgerMovementDateTimeLabel(movement), stockLedgerMovementItemName(movement, byId)};
            if (withComplianceCodes)
                row << stockMovementHsnCode(movement, byId) << kobuPercentDisplayText(stockMovementGstPercent(movement, byId));
            // A correction's value is what it takes back (signed); any
            // other entry's its stored cost.
            const bool correction = !stockEntryCorrectedId(movement).isEmpty();
            const double value = stockLedgerEntryValue(movement, corrected);
            row << stockLedgerEntryTypeText(movement, corrected) << stockLedgerMovementSourceLabel(movement)
                << stockLedgerSignedQuantityLabel(movement, byId) << quantityWithUnit(movement.previous_quantity, baseUnit)
                << quantityWithUnit(movement.new_quantity, baseUnit)
                << (correction ? formatSignedCurrency(value) : formatCurrency(std::abs(value)));
            table << row;
        }
        return table;
    };
    append(content, pdfDeferredTableSections(QStringLiteral("No stock ledger movement history found."), headers, movements.size(), rowsAt,
                                             QStringLiteral("Movement History")));
    co_return co_await finish(std::move(frame), std::move(content));
}

QCoro::Task<QByteArray> buildStockRoomComparisonPdfBytes(StockReportPdfFrame frame, StockReportFigures figures)
{
    // Not filtered as in the other two summary reports, since an item with only actual or only
    // expected usage belongs in the comparison too.
    const QList<StockRoomUsageComparisonRow> rows = figures.usageRows();
    const StockUsageTotals totals = stockUsageTotals(rows);
    const double difference = totals.variance();
    PdfElements content = reportHead(frame, QStringLiteral("Stockroom Comparison Report"));
    content.push_back(pdfSummaryGrid(
        {{QStringLiteral("Stock Ledger Actual"), formatCurrency(totals.actual), QStringLiteral("Manual reductions, wastage and downward adjustments")},
         {QStringLiteral("Velor Expected"), formatCurrency(totals.expected), QStringLiteral("Automatic recipe deductions from completed orders")},
         {QStringLiteral("Difference"), formatCurrency(std::abs(difference)),
          difference >= 0 ? QStringLiteral("Actual usage is higher") : QStringLiteral("Expected usage is higher")},
         {QStringLiteral("Compared Items"), QString::number(rows.size()), QStringLiteral("Items with manual or automatic usage")}}));
    QList<QStringList> table;
    for (const StockRoomUsageComparisonRow& row : rows) {
        // Both differences are actual minus expected: 3 used against 5 expected gives -2, printed
        // as a minus sign and the absolute 2 with its unit.
        const double qtyDiff = row.actualQty - row.expectedQty;
        const double valueDiff = row.actualValue - row.expectedValue;
        table << QStringList{row.name,
                             quantityWithUnit(row.actualQty, row.unit),
                             quantityWithUnit(row.expectedQty, row.unit),
                             signOf(qtyDiff) + quantityWithUnit(std::abs(qtyDiff), row.unit),
                             formatCurrency(row.actualValue),
                             formatCurrency(row.expectedValue),
                             signOf(valueDiff) + formatCurrency(std::abs(valueDiff))};
    }
    append(content, pdfTableSections(QStringLiteral("No Stock Ledger or Velor usage data found for this report."),
                                     {QStringLiteral("Item"), QStringLiteral("Actual Qty"), QStringLiteral("Expected Qty"), QStringLiteral("Qty Diff"),
                                      QStringLiteral("Actual Value"), QStringLiteral("Expected Value"), QStringLiteral("Value Diff")},
                                     table, QStringLiteral("Actual vs Expected Usage")));
    co_return co_await finish(std::move(frame), std::move(content));
}

// The list holds one entry per ingredient line, so a dish with three ingredients counts as three
// recipe lines but one mapped recipe.
QCoro::Task<QByteArray> buildVelorPdfBytes(StockReportPdfFrame frame, StockReportFigures figures, QList<MenuInventoryRecipeSummary> recipes)
{
    const QList<StockRoomUsageComparisonRow> rows = usageRowsWithExpected(figures.usageRows());
    const StockUsageTotals totals = stockUsageTotals(rows);
    PdfElements content = reportHead(frame, QStringLiteral("Velor Report"));
    content.push_back(pdfSummaryGrid(
        {{QStringLiteral("Expected Usage Value"), formatCurrency(totals.expected), QStringLiteral("Recipe-based automatic deductions from completed orders")},
         {QStringLiteral("Mapped Recipes"), QString::number(velorMappedRecipeCount(recipes)), QStringLiteral("Menu items or variants with Velor ingredients")},
         {QStringLiteral("Recipe Lines"), QString::number(recipes.size()), QStringLiteral("Ingredient lines across mapped recipes")},
         {QStringLiteral("Usage Rows"), QString::number(rows.size()), QStringLiteral("Ingredients deducted by Velor")}}));
    append(content, usageTable(rows, true, QStringLiteral("No Velor deductions found for this report."), QStringLiteral("Expected Usage")));
    // The frame is given away only in this last call, since reportHead has to read it first.
    co_return co_await finish(std::move(frame), std::move(content));
}

} // namespace kobu
