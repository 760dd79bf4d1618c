#pragma once

#include "app/features/stock_room/stock_report_documents.h"
#include "app/shared/utils/restaurant_action.h"

#include <QObject>

#include <functional>

#include <QCoro/QCoroTask>

namespace kobu {

class SettingsStockRoomWork;
class SettingsFrame;

// The three stock report PDFs, each printed or shared.
enum class StockReportKind { StockLedger, Comparison, Velor };

// The stock room's reports: the PDFs printed or shared over the whole
// report range, the full ledger export (CSV and PDF), the progress of what
// is being made, and the Velor mirror's filters. The figures themselves are
// computed from the stock room's loaded lists.
class StockRoomReportsWork : public QObject {
    Q_OBJECT
public:
    StockRoomReportsWork(SettingsFrame& frame, SettingsStockRoomWork& stock);

    // ---- PDFs of the report range ----
    QCoro::Task<> printReport(StockReportKind kind);
    QCoro::Task<> shareReport(StockReportKind kind);
    // Reads the whole range and builds the report's bytes.
    QCoro::Task<QByteArray> reportPdfBytes(StockReportKind kind);

    // ---- full ledger export ----
    bool isExportBusy() const { return m_exportBusy; }
    QCoro::Task<> downloadFullStockLedgerCsv();
    QCoro::Task<> downloadFullStockLedgerPdf();

    // What is being read or made now, e.g. "Reading stock movements: 3,000";
    // empty when nothing runs.
    QString progressText() const;

    // ---- figures of the loaded entries ----
    QList<StockRoomUsageComparisonRow> comparisonRows() const;
    QList<StockRoomUsageComparisonRow> velorExpectedUsageRows() const;
    // The expected value of every comparison row.
    double velorExpectedUsageValue() const;

    // ---- Velor ingredient mirror ----
    const QString& velorIngredientsSearch() const { return m_velorSearch; }
    bool velorIngredientsUsedOnly() const { return m_velorUsedOnly; }
    void setVelorIngredientsSearch(const QString& text);
    void setVelorIngredientsUsedOnly(bool on);
    // The mirror's list for the current filters.
    QList<InventoryItemSummary> velorMirrorItems() const;

signals:
    void changed();

private:
    // The export's common path: the role and busy checks, the reading and
    // the message; the step turns the entries into a file and says what
    // became of it.
    using ExportStep = std::function<QCoro::Task<QString>(QList<InventoryMovementSummary>)>;
    QCoro::Task<> runExport(QString failurePrefix, ExportStep step);
    // The reads and the PDF are for the restaurant the action started with;
    // its name, logo and loaded lists are taken before the first read.
    QCoro::Task<QList<InventoryMovementSummary>> fetchHistory(RestaurantAction action);
    // The same entries handed to `each` as they are read, none kept.
    QCoro::Task<> readHistory(RestaurantAction action, std::function<void(const InventoryMovementSummary&)> each);
    // Shows the reading and then how far it got.
    std::function<void(qsizetype)> readingProgress(const RestaurantAction& action);
    StockReportPdfFrame pdfFrameHead() const;
    QString reportLogo() const;
    QCoro::Task<StockReportPdfFrame> pdfFrame(StockReportPdfFrame head, QString logo);
    QString restaurantLabel() const;
    void setProgress(const QString& text);

    SettingsFrame& m_frame;
    SettingsStockRoomWork& m_stock;
    bool m_exportBusy = false;
    // PDFs and exports may overlap (print and share set no busy flag): the
    // line shows the latest news while any of them runs.
    int m_running = 0;
    QString m_progress;
    QString m_velorSearch;
    bool m_velorUsedOnly = false;
};

} // namespace kobu
