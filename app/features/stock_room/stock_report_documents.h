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

// What the head of every stock report PDF shows.
struct StockReportPdfFrame {
    QString restaurantLabel;
    QString rangeLabel;
    QDateTime generatedAt;
    QImage headerLogo;
    QImage footerLogo;
};

// The stock report PDFs, on the shared document fonts (embedded).
QCoro::Task<QByteArray> buildStockLedgerPdfBytes(StockReportPdfFrame frame, QList<InventoryMovementSummary> movements,
                                                 QList<InventoryItemSummary> items);
QCoro::Task<QByteArray> buildFullStockLedgerPdfBytes(StockReportPdfFrame frame, QList<InventoryMovementSummary> movements,
                                                     QList<InventoryItemSummary> items, bool withComplianceCodes);
QCoro::Task<QByteArray> buildStockRoomComparisonPdfBytes(StockReportPdfFrame frame, QList<InventoryMovementSummary> movements,
                                                         QList<InventoryItemSummary> items);
QCoro::Task<QByteArray> buildVelorPdfBytes(StockReportPdfFrame frame, QList<InventoryMovementSummary> movements,
                                           QList<InventoryItemSummary> items, QList<MenuInventoryRecipeSummary> recipes);

} // namespace kobu
