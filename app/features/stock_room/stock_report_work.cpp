/*
 * Runs the report and export jobs as coroutines, during which the restaurant shown can change or
 * the owning object can go away. Printing and sharing go through reportPdfBytes, which tallies the
 * range entry by entry and then builds the chosen PDF. The two full exports go through runExport,
 * which reads the entries into a list and hands it to a step that makes the file. All these jobs
 * share one running count and one progress text, and changed() tells listeners to read them again.
 * The restaurant's name and logo are copied before the first wait, so a finished document carries
 * the ones it was requested with.
 */
#include "app/features/stock_room/stock_report_work.h"

#include "app/shared/app/settings_tool.h"
#include "app/features/stock_room/stock_room_work.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/csv_writer.h"
#include "app/shared/utils/row_values.h"
#include "platform/clock.h"
#include "platform/file_saver.h"
#include "platform/share/document_share.h"

#include <QLocale>
#include <QPointer>

namespace kobu {

namespace {

// The failure texts end in a colon and a space because the cleaned error text is appended to them.
struct ReportTexts {
    QString printRefusal;
    QString printFailure;
    QString shareRefusal;
    QString shareFailure;
    QString fileSuffix;
};

// The texts are function statics, built once and returned by reference, so a coroutine can hold
// the reference across its waits.
const ReportTexts& textsFor(StockReportKind kind)
{
    static const ReportTexts ledger{QStringLiteral("Only Admin and Manager can print Stock Ledger reports."),
                                    QStringLiteral("Could not print Stock Ledger PDF: "),
                                    QStringLiteral("Only Admin and Manager can generate Stock Ledger reports."),
                                    QStringLiteral("Could not generate Stock Ledger PDF: "), QStringLiteral("_stock_ledger_")};
    static const ReportTexts comparison{QStringLiteral("Only Admin and Manager can print Stockroom Comparison reports."),
                                        QStringLiteral("Could not print Stockroom Comparison PDF: "),
                                        QStringLiteral("Only Admin and Manager can generate Stockroom Comparison reports."),
                                        QStringLiteral("Could not generate Stockroom Comparison PDF: "), QStringLiteral("_stockroom_comparison_")};
    static const ReportTexts velor{QStringLiteral("Only Admin and Manager can print Velor reports."), QStringLiteral("Could not print Velor PDF: "),
                                   QStringLiteral("Only Admin and Manager can generate Velor reports."),
                                   QStringLiteral("Could not generate Velor PDF: "), QStringLiteral("_velor_")};
    switch (kind) {
    case StockReportKind::Comparison:
        return comparison;
    case StockReportKind::Velor:
        return velor;
    // Leaves the switch for the final return, which also gives every path a result without a
    // default label.
    case StockReportKind::StockLedger:
        break;
    }
    return ledger;
}

QString buildingText(qsizetype movements)
{
    // The fixed US English locale groups digits the same on every system: 12345 becomes "12,345".
    return QStringLiteral("Building PDF of %1 movements...").arg(QLocale(QLocale::English, QLocale::UnitedStates).toString(movements));
}

// Shared by the CSV and the PDF export, so their file names follow one pattern and differ in the
// extension.
const QString kExportSuffix = QStringLiteral("_full_stock_ledger_");

// Counts a running job for the progress line, however it ends.
class RunningJob {
public:
    RunningJob(QPointer<QObject> owner, int& running, std::function<void()> ended)
        : m_owner(std::move(owner))
        , m_running(running)
        , m_ended(std::move(ended))
    {
        ++m_running;
    }
    // The count is a member of the owner, so it may be touched only while the owner lives; a job
    // that ends later leaves it alone. The count drops before the callback runs, so a listener
    // woken by it already sees the new state. With two jobs running it goes from 2 to 1 and the
    // progress line stays; the second end brings 0 and empties it.
    ~RunningJob()
    {
        if (m_owner) {
            --m_running;
            m_ended();
        }
    }
    // A copy would lower the count a second time for one job.
    RunningJob(const RunningJob&) = delete;
    RunningJob& operator=(const RunningJob&) = delete;

private:
    QPointer<QObject> m_owner;
    int& m_running;
    std::function<void()> m_ended;
};

} // namespace

// The stock object is the QObject parent and deletes this one with itself. The frame is held by
// plain reference and has to outlive this object.
StockRoomReportsWork::StockRoomReportsWork(SettingsFrame& frame, SettingsStockRoomWork& stock)
    : QObject(&stock)
    , m_frame(frame)
    , m_stock(stock)
{
}

QString StockRoomReportsWork::progressText() const
{
    // The last text is kept in m_progress after a job; the count alone decides whether it shows.
    return m_running > 0 ? m_progress : QString();
}

void StockRoomReportsWork::setProgress(const QString& text)
{
    m_progress = text;
    emit changed();
}

QString StockRoomReportsWork::restaurantLabel() const
{
    // A name of blanks counts as missing. This label is for the PDF frame; file names are made
    // from the untrimmed name instead.
    const QString name = m_frame.restaurant().name.trimmed();
    return name.isEmpty() ? QStringLiteral("Restaurant") : name;
}

std::function<void(qsizetype)> StockRoomReportsWork::readingProgress(const RestaurantAction& action)
{
    QPointer<StockRoomReportsWork> self(this);
    // Set at the call itself, before a first count arrives, so the line changes as soon as reading
    // is requested.
    setProgress(QStringLiteral("Reading stock movements..."));
    // The callback holds a weak pointer and its own copy of the action, so a late count for a
    // closed stock room or another restaurant does not overwrite the line.
    return [self, action](qsizetype read) {
        if (self && action.current())
            self->setProgress(QStringLiteral("Reading stock movements: ") + QLocale(QLocale::English, QLocale::UnitedStates).toString(read));
    };
}

QCoro::Task<QList<InventoryMovementSummary>> StockRoomReportsWork::fetchHistory(RestaurantAction action)
{
    auto fetch = fetchFullStockLedgerMovementHistory(action.id(), m_stock.rangeStartUtcIso(), m_stock.rangeEndExclusiveUtcIso(),
                                                     readingProgress(action));
    QList<InventoryMovementSummary> movements = co_await std::move(fetch);
    // The restaurant may have changed during the read, so the entries are handed on only after
    // this check.
    action.ensureCurrent();
    co_return movements;
}

QCoro::Task<> StockRoomReportsWork::readHistory(RestaurantAction action, std::function<void(const InventoryMovementSummary&)> each)
{
    auto read = readStockLedgerMovementHistory(action.id(), m_stock.rangeStartUtcIso(), m_stock.rangeEndExclusiveUtcIso(), std::move(each),
                                               readingProgress(action));
    co_await std::move(read);
    action.ensureCurrent();
}

// Gathers the parts of the frame that need no waiting; pdfFrame adds the images later. Because
// generatedAt is set here, it shows when the report was requested, not when the reading ended.
StockReportPdfFrame StockRoomReportsWork::pdfFrameHead() const
{
    StockReportPdfFrame frame;
    frame.restaurantLabel = restaurantLabel();
    frame.rangeLabel = m_stock.rangeLabel();
    frame.generatedAt = clock().nowLocal();
    return frame;
}

QString StockRoomReportsWork::reportLogo() const
{
    const RestaurantBrandingSettings& branding = m_frame.values().branding;
    // A logo made only of blanks falls back to the bill logo; the chosen text is passed on
    // untrimmed.
    return branding.logoImage.trimmed().isEmpty() ? branding.billLogoImage : branding.logoImage;
}

// Head and logo are taken by value so that the coroutine owns them while it waits for the images.
QCoro::Task<StockReportPdfFrame> StockRoomReportsWork::pdfFrame(StockReportPdfFrame head, QString logo)
{
    QPointer<StockRoomReportsWork> self(this);
    StockReportPdfFrame frame = std::move(head);
    frame.headerLogo = co_await loadPdfImageProvider(logo);
    frame.footerLogo = co_await loadPdfAssetImageProvider();
    // Callers go on to use members right after this returns, so a destroyed object ends the job
    // with an exception instead of a frame.
    if (!self)
        throw std::runtime_error("the stock room was closed");
    co_return frame;
}

QCoro::Task<QByteArray> StockRoomReportsWork::reportPdfBytes(StockReportKind kind)
{
    QPointer<StockRoomReportsWork> self(this);
    const RestaurantAction action(m_frame, this);
    const StockReportPdfFrame head = pdfFrameHead();
    const QString logo = reportLogo();
    // Copied before the first wait, so a reload of the stock room during the reading does not
    // change the recipes of this PDF.
    const QList<MenuInventoryRecipeSummary> recipes = m_stock.velorRecipes();
    // Corrections entered after the range still take their part out of it.
    auto laterRead = readStockCorrectionsFrom(action.id(), m_stock.rangeEndExclusiveUtcIso(), stockCorrectionColumns());
    // This read starts at the same bound where the history read stops. For a March report, a
    // correction entered on 2 April to an entry of 20 March is found here, not in the history. The
    // tally takes these rows in its constructor, so they have to be read first.
    const Rows later = co_await std::move(laterRead);
    action.ensureCurrent();
    // The entries are tallied as they are read; none is kept.
    StockReportFigures figures(m_stock.items(), later);
    // The lambda refers to the local figures, which is sound because this coroutine stays
    // suspended, with its locals alive, until the reading is done.
    co_await readHistory(action, [&figures](const InventoryMovementSummary& movement) { figures.add(movement); });
    if (!self)
        throw std::runtime_error("the stock room was closed");
    StockReportPdfFrame frame = co_await pdfFrame(head, logo);
    action.ensureCurrent();
    // The count has to be read before the figures are moved into a builder below.
    setProgress(buildingText(figures.movementCount()));
    QByteArray bytes;
    switch (kind) {
    case StockReportKind::Comparison:
        bytes = co_await buildStockRoomComparisonPdfBytes(std::move(frame), std::move(figures));
        break;
    case StockReportKind::Velor:
        bytes = co_await buildVelorPdfBytes(std::move(frame), std::move(figures), recipes);
        break;
    case StockReportKind::StockLedger:
        bytes = co_await buildStockLedgerPdfBytes(std::move(frame), std::move(figures));
        break;
    }
    action.ensureCurrent();
    co_return bytes;
}

QCoro::Task<> StockRoomReportsWork::printReport(StockReportKind kind)
{
    const ReportTexts& texts = textsFor(kind);
    if (!m_stock.canManageStockLedger()) {
        m_frame.showSnack(texts.printRefusal, true);
        co_return;
    }
    QPointer<StockRoomReportsWork> self(this);
    const RestaurantAction action(m_frame, this);
    // Created after the role check, so a refusal never counts as a running job. Its destructor
    // runs on every exit from here, after the snack at the end.
    RunningJob job(self.data(), m_running, [this] { emit changed(); });
    QString failure;
    try {
        const QByteArray bytes = co_await reportPdfBytes(kind);
        co_await documentShare().print(bytes, QStringLiteral("Document"));
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    // Success is silent, and a failure is dropped once the action is no longer current, so one
    // restaurant's error does not appear under another.
    if (action.current() && !failure.isEmpty())
        m_frame.showSnack(texts.printFailure + failure, true);
}

QCoro::Task<> StockRoomReportsWork::shareReport(StockReportKind kind)
{
    const ReportTexts& texts = textsFor(kind);
    if (!m_stock.canManageStockLedger()) {
        m_frame.showSnack(texts.shareRefusal, true);
        co_return;
    }
    QPointer<StockRoomReportsWork> self(this);
    const RestaurantAction action(m_frame, this);
    RunningJob job(self.data(), m_running, [this] { emit changed(); });
    // Named for the moment of the request, before the reading.
    const QString fileName = stockReportFileName(m_frame.restaurant().name, texts.fileSuffix, clock().nowLocal(), QStringLiteral("pdf"));
    QString failure;
    try {
        const QByteArray bytes = co_await reportPdfBytes(kind);
        // The result is not looked at, so unlike the full export, a share that did not go through
        // without an exception gives no message.
        co_await shareKobuPdfTemporarily(bytes, fileName);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (action.current() && !failure.isEmpty())
        m_frame.showSnack(texts.shareFailure + failure, true);
}

// The step is taken by value for a reason: a coroutine lambda keeps its captures in the lambda
// object, not in its own frame, so this parameter has to live until the awaited step ends.
QCoro::Task<> StockRoomReportsWork::runExport(QString failurePrefix, ExportStep step)
{
    if (!m_stock.canManageStockLedger()) {
        m_frame.showSnack(QStringLiteral("Only Admin and Manager can export the full Stock Ledger."), true);
        co_return;
    }
    // A second export of either format is ignored without a message while one runs. The flag is
    // set before the first wait, so two quick requests cannot both pass.
    if (m_exportBusy)
        co_return;
    QPointer<StockRoomReportsWork> self(this);
    const RestaurantAction action(m_frame, this);
    m_exportBusy = true;
    // The flag is cleared before the signal, so a listener that reads isExportBusy() on it finds
    // the export free again.
    RunningJob job(self.data(), m_running, [this] {
        m_exportBusy = false;
        emit changed();
    });
    emit changed();
    QString message;
    bool error = false;
    try {
        const QList<InventoryMovementSummary> movements = co_await fetchHistory(action);
        // The steps capture a raw this, so they must not be started once the object is gone.
        if (!self)
            co_return;
        // No entries is reported as an error and the step is skipped, so no file holding just a
        // header is offered.
        if (movements.isEmpty()) {
            message = QStringLiteral("No Stock Ledger movement history found.");
            error = true;
        } else {
            auto run = step(movements);
            message = co_await std::move(run);
        }
    } catch (const std::exception& failure) {
        message = failurePrefix + cleanSupabaseErrorText(failure);
        error = true;
    }
    if (action.current())
        m_frame.showSnack(message, error);
}

QCoro::Task<> StockRoomReportsWork::downloadFullStockLedgerCsv()
{
    // The file is named and filled for the restaurant shown now, whatever
    // is shown once the reading ends.
    const QString name = m_frame.restaurant().name;
    const QString restaurantId = m_frame.restaurant().id;
    const QList<InventoryItemSummary> items = m_stock.items();
    const bool withCodes = m_stock.canUseComplianceCodes();
    // Corrections name entries that the list may not hold, so those are read before the rows are
    // made.
    const auto step = [this, name, restaurantId, items, withCodes](QList<InventoryMovementSummary> movements) -> QCoro::Task<QString> {
        auto read = readStockCorrectedEntries(restaurantId, movements);
        const StockEntriesById corrected = co_await std::move(read);
        const QByteArray bytes = csvDocument(fullStockLedgerCsvRows(movements, items, withCodes, corrected));
        // The time in the name is taken after the reading: an export asked for at 10:00 whose
        // reading ends at 10:02 is named 1002.
        const QString fileName = stockReportFileName(name, kExportSuffix, clock().nowLocal(), QStringLiteral("csv"));
        setProgress(QStringLiteral("Saving CSV..."));
        auto save = fileSaver().saveFile(QStringLiteral("Download Stock Ledger CSV"), fileName, QStringLiteral("csv"), bytes);
        const std::optional<QString> path = co_await std::move(save);
        // An empty path means the save was cancelled, which is shown as an ordinary message, not
        // an error.
        co_return path ? QStringLiteral("Full Stock Ledger CSV downloaded.") : QStringLiteral("Stock Ledger CSV export cancelled.");
    };
    auto run = runExport(QStringLiteral("Could not export full Stock Ledger CSV: "), step);
    co_await std::move(run);
}

QCoro::Task<> StockRoomReportsWork::downloadFullStockLedgerPdf()
{
    const RestaurantAction action(m_frame, this);
    const QString name = m_frame.restaurant().name;
    const QString restaurantId = m_frame.restaurant().id;
    const StockReportPdfFrame head = pdfFrameHead();
    const QString logo = reportLogo();
    const QList<InventoryItemSummary> items = m_stock.items();
    const bool withCodes = m_stock.canUseComplianceCodes();
    // The action is captured as well, so each stage after a wait can stop when the restaurant has
    // changed. The head was made at the request, so the time printed in the PDF can be earlier
    // than the one in its file name.
    const auto step = [this, action, name, restaurantId, head, logo, items,
                       withCodes](QList<InventoryMovementSummary> movements) -> QCoro::Task<QString> {
        const QString fileName = stockReportFileName(name, kExportSuffix, clock().nowLocal(), QStringLiteral("pdf"));
        auto read = readStockCorrectedEntries(restaurantId, movements);
        StockEntriesById corrected = co_await std::move(read);
        action.ensureCurrent();
        StockReportPdfFrame frame = co_await pdfFrame(head, logo);
        action.ensureCurrent();
        setProgress(buildingText(movements.size()));
        auto build = buildFullStockLedgerPdfBytes(std::move(frame), movements, items, withCodes, std::move(corrected));
        const QByteArray bytes = co_await std::move(build);
        action.ensureCurrent();
        auto share = shareKobuPdfTemporarily(bytes, fileName);
        const bool saved = co_await std::move(share);
        co_return saved ? QStringLiteral("Full Stock Ledger PDF ready.") : QStringLiteral("Stock Ledger PDF export cancelled.");
    };
    auto run = runExport(QStringLiteral("Could not export full Stock Ledger PDF: "), step);
    co_await std::move(run);
}

QList<StockRoomUsageComparisonRow> StockRoomReportsWork::comparisonRows() const
{
    return stockRoomUsageComparisonRowsFor(m_stock.movements(), m_stock.items(), m_stock.corrections());
}

QList<StockRoomUsageComparisonRow> StockRoomReportsWork::velorExpectedUsageRows() const
{
    // Takes no corrections, unlike comparisonRows().
    return velorExpectedUsageRowsFor(m_stock.movements(), m_stock.items());
}

double StockRoomReportsWork::velorExpectedUsageValue() const
{
    // Summed from the comparison rows, not from velorExpectedUsageRows(), and worked out anew on
    // each call.
    return stockUsageTotals(comparisonRows()).expected;
}

void StockRoomReportsWork::setVelorIngredientsSearch(const QString& text)
{
    // Setting the same text again sends no signal, so a field that writes its text back on
    // changed() does not start a loop.
    if (m_velorSearch == text)
        return;
    m_velorSearch = text;
    emit changed();
}

void StockRoomReportsWork::setVelorIngredientsUsedOnly(bool on)
{
    m_velorUsedOnly = on;
    emit changed();
}

QList<InventoryItemSummary> StockRoomReportsWork::velorMirrorItems() const
{
    VelorMirrorFilter filter;
    filter.search = m_velorSearch;
    filter.usedOnly = m_velorUsedOnly;
    filter.withComplianceCodes = m_stock.canUseComplianceCodes();
    // The kobu:: prefix is needed because this method hides the free function of the same name.
    return kobu::velorMirrorItems(m_stock.items(), m_stock.velorRecipes(), m_stock.movements(), filter);
}

} // namespace kobu
