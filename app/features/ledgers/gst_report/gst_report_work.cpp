#include "app/features/ledgers/gst_report/gst_report_work.h"

#include "app/features/ledgers/gst_report/gst_report_pdf.h"
#include "app/features/ledgers/ownership/ownership_work.h"
#include "app/shared/app/settings_tool.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/stock_corrections.h"
#include "backend/client/backend.h"
#include "platform/clock.h"
#include "platform/file_saver.h"

#include <QSet>
#include <QTemporaryFile>

#include <algorithm>
#include <deque>
#include <iterator>
#include <numeric>
#include <optional>
#include <vector>

namespace kobu {

namespace {

const QString kTag = QStringLiteral("[Kobu GST Report]");
constexpr int kCapDays = 185;
// Days of orders per read: the next read runs in the store while this
// one is parsed. Fewer where a read's days fill more than a page.
constexpr int kDaysPerRead = 7;
constexpr qint64 kOrderPage = 5000;
// The report lists the lines as reads of 200 orders always gave them:
// each run of 200 orders (newest first) with its lines in stored order.
// One read asks for ten such runs.
constexpr qsizetype kOrderRun = 200;
constexpr qsizetype kLineReadOrders = 10 * kOrderRun;
// Reads of lines asked for ahead, and reads whose bills are being decided.
constexpr size_t kReadsInHand = 2;

QString midnightUtc(const QDate& day)
{
    return QDateTime(day, QTime(0, 0)).toUTC().toString(Qt::ISODateWithMs);
}

Query restaurantRead(const QString& table, const QString& columns, const QString& restaurantId)
{
    Query read = backend().from(table);
    read.select(columns).eq(QStringLiteral("restaurant_id"), restaurantId);
    return read;
}

Query periodRead(const QString& table, const QString& columns, const QString& restaurantId, const QDate& start, const QDate& end)
{
    Query read = restaurantRead(table, columns, restaurantId);
    read.gte(QStringLiteral("created_at"), midnightUtc(start))
        .lt(QStringLiteral("created_at"), midnightUtc(end))
        .order(QStringLiteral("created_at"), false)
        // Rows of one instant keep their place from page to page.
        .order(QStringLiteral("id"), false);
    return read;
}

QCoro::Task<RowTable> readOrderPage(QString restaurantId, QDate first, QDate last, qint64 offset)
{
    Query page = periodRead(QStringLiteral("orders"),
                            QStringLiteral("id, order_number, status, created_at, subtotal, charges, grand_total, payment_completed"),
                            restaurantId, first, last.addDays(1));
    page.range(offset, offset + kOrderPage - 1);
    co_return co_await page.executeTable();
}

// A line's own id is not read: nothing in the report shows it, and equal
// lines of one bill take equal shares of its tax.
QCoro::Task<RowTable> readLines(QVariantList orderIds)
{
    Query items = backend().from(QStringLiteral("order_items"));
    items
        .select(QStringLiteral("order_id, menu_item_id, item_name, variant_name, unit_price, quantity, sac_code_snapshot, gst_percent_snapshot, "
                               "cgst_percent_snapshot, sgst_percent_snapshot"))
        .in(QStringLiteral("order_id"), orderIds);
    co_return co_await items.executeTable();
}

// The order of a read's lines by their order's run; within a run, as
// stored. An order not named among the positions comes after them all
// (`placed`). Empty when the stored order already is that order: the rows
// are visited in this order, not moved.
std::vector<qsizetype> inOrderRuns(const RowTable& lines, const QHash<QString, qsizetype>& positions, qsizetype placed)
{
    const qsizetype orderIdAt = lines.columnIndex(QStringLiteral("order_id"));
    if (orderIdAt < 0 || lines.rowCount < 2)
        return {};
    std::vector<qsizetype> runs(size_t(lines.rowCount));
    // An order's lines follow one another: its run is found once.
    QString orderId;
    qsizetype run = -1;
    for (qsizetype row = 0; row < lines.rowCount; ++row) {
        // Read texts come trimmed.
        QString rowOrderId = stringValue(lines.at(row, orderIdAt));
        if (run < 0 || rowOrderId != orderId) {
            orderId = std::move(rowOrderId);
            run = positions.value(orderId, placed) / kOrderRun;
        }
        runs[size_t(row)] = run;
    }
    if (std::is_sorted(runs.cbegin(), runs.cend()))
        return {};
    std::vector<qsizetype> rows(runs.size());
    std::iota(rows.begin(), rows.end(), 0);
    std::stable_sort(rows.begin(), rows.end(), [&runs](qsizetype a, qsizetype b) { return runs[size_t(a)] < runs[size_t(b)]; });
    return rows;
}

// Bills of orders whose lines are read, decided while later reads run.
QCoro::Task<TavinGstSalesBills> decidedBills(QString restaurantId, QList<OrderSummary> orders, KobuOrderBillGstSetting setting)
{
    // A bill placed with GST reads its prepared lines, not the order's own;
    // the others' lines tax nothing and stay as stored.
    QList<QList<OrderItemSummary>> lineLists;
    lineLists.reserve(orders.size());
    bool taxed = false;
    for (OrderSummary& order : orders) {
        const bool withGst = orderBilledWithGst(order);
        taxed = taxed || withGst;
        lineLists.append(withGst ? std::move(order.items) : QList<OrderItemSummary> {});
    }
    QList<QList<OrderItemSummary>> prepared;
    if (taxed) {
        auto prepare = billLinesForMany(restaurantId, std::move(lineLists), setting);
        prepared = co_await std::move(prepare);
    }
    co_return buildTavinGstSalesBills(orders, prepared);
}

QVariantMap auditMetadata(const QDate& from, const QDate& to, qsizetype codes, const QString& note, const QString& extension)
{
    return {{QStringLiteral("from_date"), tavinDateKey(from)},
            {QStringLiteral("to_date"), tavinDateKey(to)},
            {QStringLiteral("code_count"), static_cast<qint64>(codes)},
            {QStringLiteral("gst_rate_confirmation_note"), note},
            {QStringLiteral("format"), extension}};
}

} // namespace

SettingsTavinGstReportWork::SettingsTavinGstReportWork(SettingsFrame& frame)
    : SettingsTool(frame)
    , m_to(clock().nowLocal().date())
{
    m_from = m_to.addDays(-kCapDays);
}

QDate SettingsTavinGstReportWork::today() const
{
    return clock().nowLocal().date();
}

void SettingsTavinGstReportWork::pickStart(const QDate& day)
{
    if (m_busy || !day.isValid())
        return;
    m_from = day;
    if (m_to < day)
        m_to = day;
    if (tavinGstRangeExceedsReportLimit(m_from, m_to)) {
        m_to = tavinGstReportRangeMaxEnd(day);
        if (m_to > today())
            m_to = today();
    }
    emit changed();
}

void SettingsTavinGstReportWork::pickEnd(const QDate& day)
{
    if (m_busy || !day.isValid())
        return;
    const QDate end = day < m_from ? m_from : day;
    m_to = end;
    if (tavinGstRangeExceedsReportLimit(m_from, m_to))
        m_from = end.addDays(-kCapDays);
    emit changed();
}

void SettingsTavinGstReportWork::setBusy(bool busy)
{
    m_busy = busy;
    emit changed();
}

QCoro::Task<TavinGstCalculatorData> SettingsTavinGstReportWork::loadTavinGstCalculatorData(QDate from, QDate to)
{
    const QString restaurantId = frame().restaurant().id;
    TavinGstCalculatorData data;
    data.from = from;
    data.to = to;
    const QDate end = to.addDays(1);

    // Every read queues on the store, which answers the next ones while
    // what it already answered is parsed here.
    Query branding = restaurantRead(QStringLiteral("restaurant_branding"),
                                    QStringLiteral("restaurant_name, business_address, gstin, fssai, email, phone_number, logo_image"),
                                    restaurantId);
    auto brandingRead = branding.maybeSingle();
    Query menu = restaurantRead(QStringLiteral("menu_items"), QStringLiteral("id, name, base_price, sac_code, gst_percent, is_active"),
                                restaurantId);
    menu.eq(QStringLiteral("is_active"), true).order(QStringLiteral("name"), false, false);
    auto menuRead = readAllTavinRows(menu);
    Query stock = restaurantRead(QStringLiteral("inventory_items"),
                                 QStringLiteral("id, name, category, current_quantity, base_unit, hsn_code, gst_percent, average_unit_cost, "
                                                "last_purchase_unit_cost, is_active"),
                                 restaurantId);
    stock.eq(QStringLiteral("is_active"), true).order(QStringLiteral("name"), false, false);
    auto stockRead = readAllTavinRows(stock);
    auto settingRead = loadOrderBillGstSetting(restaurantId);
    // The bills as every other surface decides them, a read's orders at a
    // time, with one menu read each when GST is on (off, the stored lines
    // are the bill's lines).

    // The orders newest first, a week per read; their lines ten runs of
    // orders per read, asked for as soon as the ids are known. Each read's
    // lines become sales records once their bills are decided, and only
    // the records are kept: a few reads are in hand at a time, so the
    // load holds about the same whatever the period's size.
    int daysPerRead = kDaysPerRead;
    QDate spanLast = to;
    QDate spanFirst = std::max(from, to.addDays(1 - daysPerRead));
    qint64 offset = 0;
    std::optional<QCoro::Task<RowTable>> pageRead(readOrderPage(restaurantId, spanFirst, spanLast, offset));
    const KobuOrderBillGstSetting setting = co_await std::move(settingRead);
    data.gstEnabled = setting.enabled;
    data.menuItems = co_await std::move(menuRead);
    data.stockItems = co_await std::move(stockRead);
    TavinGstRateCandidateBuilder candidates;
    candidates.addMenuItems(data.menuItems);
    candidates.addStockItems(data.stockItems);
    // The orders' places in the report, counted over the period; each read
    // of lines keeps those of its own orders. The ids of the week being
    // read skip an order its pages give twice (weeks never share one), so
    // nothing is kept of every order of the period.
    qsizetype placed = 0;
    QHash<QString, qsizetype> pendingPositions;
    QSet<QString> spanIds;
    // A read of lines with the rows of its orders and their places.
    struct LineRead {
        RowTable orders;
        QHash<QString, qsizetype> positions;
        QCoro::Task<RowTable> lines;
    };
    struct BillRun {
        RowTable orders;
        RowTable lines;
        std::vector<qsizetype> lineOrder;
        QCoro::Task<TavinGstSalesBills> bills;
    };
    RowTable pendingOrders;
    QVariantList pending;
    std::deque<LineRead> lineReads;
    std::deque<BillRun> billRuns;
    // Lines are made bill lines while the store answers the next reads.
    TavinGstBillInputs billInputs;
    TavinGstSalesBuilder salesBuilder;
    // A line billed without GST is split at its menu item's rate, as
    // confirmed, when it stored none.
    salesBuilder.setBilling(tavinGstMenuRates(data.menuItems));
    const auto takeBills = [&]() -> QCoro::Task<> {
        BillRun run = std::move(billRuns.front());
        billRuns.pop_front();
        const TavinGstSalesBills bills = co_await std::move(run.bills);
        salesBuilder.add(run.orders, run.lines, bills, run.lineOrder);
    };
    const auto takeLines = [&]() -> QCoro::Task<> {
        LineRead read = std::move(lineReads.front());
        lineReads.pop_front();
        RowTable lines = co_await std::move(read.lines);
        std::vector<qsizetype> lineOrder = inOrderRuns(lines, read.positions, placed);
        // An order's lines keep their stored order either way.
        billInputs.addLines(lines);
        candidates.addOrderItems(lines, lineOrder);
        QList<qsizetype> rows(read.orders.rowCount);
        std::iota(rows.begin(), rows.end(), 0);
        auto bills = decidedBills(restaurantId, billInputs.orders(read.orders, rows), setting);
        billRuns.push_back({std::move(read.orders), std::move(lines), std::move(lineOrder), std::move(bills)});
        while (billRuns.size() > kReadsInHand || (!billRuns.empty() && billRuns.front().bills.isReady()))
            co_await takeBills();
    };
    const auto readPendingLines = [&]() -> QCoro::Task<> {
        lineReads.push_back({std::move(pendingOrders), std::move(pendingPositions), readLines(std::move(pending))});
        pending = {};
        pendingOrders = {};
        pendingPositions = {};
        while (lineReads.size() > kReadsInHand || (!lineReads.empty() && lineReads.front().lines.isReady()))
            co_await takeLines();
    };
    while (pageRead) {
        RowTable page = co_await std::move(*pageRead);
        pageRead.reset();
        if (offset == 0)
            spanIds.clear();
        if (page.rowCount >= kOrderPage) {
            // Each further page of the days sorts them all again to skip
            // the pages before it: the next reads take fewer days.
            if (offset == 0)
                daysPerRead = std::max(1, daysPerRead / 2);
            offset += kOrderPage;
            pageRead.emplace(readOrderPage(restaurantId, spanFirst, spanLast, offset));
        } else if (spanFirst > from) {
            spanLast = spanFirst.addDays(-1);
            spanFirst = std::max(from, spanLast.addDays(1 - daysPerRead));
            offset = 0;
            pageRead.emplace(readOrderPage(restaurantId, spanFirst, spanLast, offset));
        }
        const qsizetype idAt = page.columnIndex(QStringLiteral("id"));
        const qsizetype statusAt = page.columnIndex(QStringLiteral("status"));
        const qsizetype width = page.columns.size();
        for (qsizetype row = 0; row < page.rowCount; ++row) {
            if (statusAt >= 0 && stringValue(page.at(row, statusAt)).trimmed().toLower() == QLatin1String("cancelled"))
                continue;
            const QString id = idAt >= 0 ? stringValue(page.at(row, idAt)).trimmed() : QString();
            if (id.isEmpty() || spanIds.contains(id))
                continue;
            spanIds.insert(id);
            pendingPositions.insert(id, placed++);
            pending.append(id);
            if (pendingOrders.columns.isEmpty())
                pendingOrders.columns = page.columns;
            const auto first = page.values.begin() + row * width;
            std::move(first, first + width, std::back_inserter(pendingOrders.values));
            ++pendingOrders.rowCount;
            if (pending.size() == kLineReadOrders)
                co_await readPendingLines();
        }
    }
    if (!pending.isEmpty())
        co_await readPendingLines();
    while (!lineReads.empty())
        co_await takeLines();
    while (!billRuns.empty())
        co_await takeBills();
    data.sales = salesBuilder.take();

    auto movementsRead = readAllTavinRows(periodRead(
        QStringLiteral("inventory_movements"),
        QStringLiteral("id, movement_type, source_type, inventory_item_name_snapshot, entered_quantity, entered_unit, previous_quantity, "
                       "new_quantity, unit_cost, total_cost, supplier_name, hsn_code_snapshot, gst_percent_snapshot, corrects_movement_id, "
                       "created_at"),
        restaurantId, from, end));
    // A purchase of the period reversed after it no longer counts in it.
    auto laterCorrectionsRead = readStockCorrectionsFrom(
        restaurantId, midnightUtc(end),
        QStringLiteral("id, movement_type, corrects_movement_id, inventory_item_name_snapshot, entered_unit, previous_quantity, "
                       "new_quantity, created_at"));
    Query splits = restaurantRead(QStringLiteral("restaurant_order_settings"), QStringLiteral("cgst_split_percent, sgst_split_percent"),
                                  restaurantId);
    auto splitsRead = splits.maybeSingle();

    const std::optional<Row> brandingRow = co_await std::move(brandingRead);
    data.branding = RestaurantBrandingSettings::fromRow(brandingRow);
    data.stockMovements = co_await std::move(movementsRead);
    data.laterStockCorrections = co_await std::move(laterCorrectionsRead);
    try {
        const std::optional<Row> row = co_await std::move(splitsRead);
        if (row) {
            data.cgstSplitPercent = kobuCleanTaxSplitPercent(row->value(QStringLiteral("cgst_split_percent")));
            data.sgstSplitPercent = kobuCleanTaxSplitPercent(row->value(QStringLiteral("sgst_split_percent")));
        }
    } catch (const std::exception&) {
        // The split is optional: the even split stands.
    }

    candidates.addStockMovements(data.stockMovements);
    data.rateCandidates = candidates.candidates();
    data.rateBasisNote = tavinGstRateBasisNote(data.sales.sources);
    co_return data;
}

QCoro::Task<> SettingsTavinGstReportWork::generateTavinGstReadyReport(TavinGstReportExportFormat format)
{
    const RestaurantAction action(frame(), this);
    // After a restaurant change the report ends here, showing nothing.
    const auto stopped = [this, &action] {
        if (action.current())
            return false;
        if (action.alive())
            setBusy(false);
        return true;
    };
    if (m_busy)
        co_return;
    if (!frame().settingsRoleCanSeeOwnerTools()) {
        frame().showSnack(QStringLiteral("GST-Ready Report Generator is available to Owner/Admin and Manager roles only."), true);
        co_return;
    }
    const QDate from = m_from;
    const QDate to = m_to;
    if (to < from) {
        frame().showSnack(QStringLiteral("Select an ending date on or after the starting date."), true);
        co_return;
    }
    if (tavinGstRangeExceedsReportLimit(from, to)) {
        frame().showSnack(QStringLiteral("GST-Ready Report Generator can export a maximum 186-day date range at a time."), true);
        co_return;
    }
    const QString extension = tavinGstFormatExtension(format);
    const QString upper = extension.toUpper();
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = frame().access();
    const QString workspaceName = restaurant.name;
    setBusy(true);
    try {
        TavinGstCalculatorData data = co_await loadTavinGstCalculatorData(from, to);
        if (stopped())
            co_return;
        if (data.rateCandidates.isEmpty()) {
            frame().showSnack(QStringLiteral("No SAC/HSN codes were found for this restaurant. Add SAC/HSN and GST values first."), true);
            setBusy(false);
            co_return;
        }
        std::optional<TavinGstConfirmedRates> rates;
        if (m_reviewer)
            rates = co_await m_reviewer(data);
        if (stopped())
            co_return;
        if (!rates) {
            setBusy(false);
            co_return;
        }
        const TavinGstReportRows table = buildTavinGstReportRows(data, *rates, workspaceName, clock().nowLocal());
        const QString fileName = tavinGstReportFileName(workspaceName, data.from, data.to, format);
        // The file is written to a scratch file as it is made and handed on
        // from there: a quarter's report is never held whole.
        QTemporaryFile file;
        if (!file.open())
            throw std::runtime_error(file.errorString().toStdString());
        if (format == TavinGstReportExportFormat::Pdf) {
            const QImage logo = co_await loadPdfImageProvider(data.branding.logoImage);
            if (stopped())
                co_return;
            co_await writeTavinGstReportPdf(table, data, workspaceName, logo, clock().nowLocal(), &file);
            if (stopped())
                co_return;
        } else if (format == TavinGstReportExportFormat::Xlsx) {
            writeTavinGstReportXlsx(table, file);
        } else {
            writeTavinGstReportCsv(table, file);
        }
        if (!file.flush())
            throw std::runtime_error(file.errorString().toStdString());
        bool saved = false;
        if (format == TavinGstReportExportFormat::Pdf) {
            saved = co_await shareKobuPdfFileTemporarily(file.fileName(), fileName);
        } else {
            const std::optional<QString> path
                = co_await fileSaver().saveFileFrom(QStringLiteral("Download GST-Ready Report ") + upper, fileName, extension, file.fileName());
            saved = path.has_value();
        }
        if (!action.alive())
            co_return;
        if (!saved) {
            if (stopped())
                co_return;
            frame().showSnack(QStringLiteral("GST-Ready Report export cancelled."));
            setBusy(false);
            co_return;
        }
        const QString range = tavinAuditDateRangeText(data.from, data.to);
        const QString summary = QStringLiteral("GST-Ready Report %1 generated for %2 with %3 SAC/HSN rate confirmation(s).")
                                    .arg(upper, range)
                                    .arg(data.rateCandidates.size());
        AuditLogDetails details;
        details.metadata = auditMetadata(data.from, data.to, data.rateCandidates.size(), data.rateBasisNote, extension);
        runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.gst_ready_report.") + extension + QStringLiteral("_generated"), range,
                                      QStringLiteral("gst_ready_report"), restaurant, summary, details),
                    kTag);
        if (stopped())
            co_return;
        frame().showSnack(format == TavinGstReportExportFormat::Pdf ? QStringLiteral("GST-Ready Report PDF generated.")
                                                                    : QStringLiteral("GST-Ready Report %1 downloaded.").arg(upper));
    } catch (const std::exception& error) {
        if (stopped())
            co_return;
        frame().showSnack(QStringLiteral("Could not generate GST-Ready Report %1: ").arg(upper) + cleanSupabaseErrorText(error), true);
    }
    if (action.alive())
        setBusy(false);
}

SettingsToolDescriptor gstReportToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("GST-ready report");
    tool.views = {settingsPage(SettingsTavinGstReportWork::kView, QStringLiteral("tavinOperations"))};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsTavinGstReportWork(frame); };
    return tool;
}

} // namespace kobu
