#pragma once

#include "app/features/stock_room/stock_report_rules.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>

#include <QCoro/QCoroTask>

#include <functional>

namespace kobu {

// Every ledger entry of the restaurant in [startUtcIso, endUtcIso), newest
// first, read in pages of 1000. Pages follow the last row read (time, then
// id) rather than an offset, so entries written meanwhile are neither
// doubled nor skipped; a failed page fails the whole read. `progress` hears
// the number of entries read after each page.
QCoro::Task<QList<InventoryMovementSummary>> fetchFullStockLedgerMovementHistory(QString restaurantId, QString startUtcIso,
                                                                                 QString endUtcIso,
                                                                                 std::function<void(qsizetype)> progress = {});
// The same entries handed to `each` as they are read, none kept; the
// number read.
QCoro::Task<qsizetype> readStockLedgerMovementHistory(QString restaurantId, QString startUtcIso, QString endUtcIso,
                                                      std::function<void(const InventoryMovementSummary&)> each,
                                                      std::function<void(qsizetype)> progress = {});

// What the Stock Ledger, Comparison and Velor PDFs show of the entries,
// tallied entry by entry. Corrections entered after the range (`later`)
// take their part out of the range's entries, as those in it do.
class StockReportFigures {
public:
    explicit StockReportFigures(QList<InventoryItemSummary> items, const Rows& laterCorrections = {});
    void add(const InventoryMovementSummary& movement);

    const QList<InventoryItemSummary>& items() const { return m_items; }
    qsizetype movementCount() const { return m_count; }
    // As stockLedgerManualValueSum() for that type.
    double manualValue(const QString& movementType) const;
    // After the corrections read with the entries and apart.
    QList<StockRoomUsageComparisonRow> usageRows() const { return m_usage.rows(m_corrections); }

private:
    // A hand-made entry with a stored cost, kept until the corrections
    // read after it are known.
    struct CostedEntry {
        QString id;
        QString type;
        double effect = 0;
        double cost = 0;
    };
    QList<InventoryItemSummary> m_items;
    StockUsageTally m_usage;
    QList<CostedEntry> m_costed;
    StockEntryCorrections m_corrections;
    qsizetype m_count = 0;
};

// The columns a read of corrections gives the figures.
QString stockCorrectionColumns();
// The entries the list's corrections name: those in it, and the others
// read from the restaurant's ledger.
QCoro::Task<StockEntriesById> readStockCorrectedEntries(QString restaurantId, QList<InventoryMovementSummary> movements);

// What the head of every stock report PDF shows.
struct StockReportPdfFrame {
    QString restaurantLabel;
    QString rangeLabel;
    QDateTime generatedAt;
    QImage headerLogo;
    QImage footerLogo;
};

// The stock report PDFs, on the shared document fonts (embedded).
QCoro::Task<QByteArray> buildStockLedgerPdfBytes(StockReportPdfFrame frame, StockReportFigures figures);
// A correction's row names the entry it takes back and its signed value.
QCoro::Task<QByteArray> buildFullStockLedgerPdfBytes(StockReportPdfFrame frame, QList<InventoryMovementSummary> movements,
                                                     QList<InventoryItemSummary> items, bool withComplianceCodes,
                                                     StockEntriesById corrected = {});
QCoro::Task<QByteArray> buildStockRoomComparisonPdfBytes(StockReportPdfFrame frame, StockReportFigures figures);
QCoro::Task<QByteArray> buildVelorPdfBytes(StockReportPdfFrame frame, StockReportFigures figures, QList<MenuInventoryRecipeSummary> recipes);

} // namespace kobu
