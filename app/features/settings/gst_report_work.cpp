/*
 * Builds a restaurant's GST report for a chosen date range and hands it out as PDF, XLSX or CSV.
 * The pickers set m_from and m_to; generateTavinGstReadyReport copies them, loads the data, asks
 * m_reviewer for confirmed rates, builds one table and renders it in the chosen format. An audit
 * entry and a snack close a finished run. m_busy blocks both pickers and a second run meanwhile.
 * The work runs as coroutines, so the object may be gone after a co_await.
 */
#include "app/features/settings/gst_report_work.h"

#include "app/features/settings/gst_report_pdf.h"
#include "app/features/settings/ownership_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "platform/clock.h"
#include "platform/file_saver.h"

namespace kobu {

namespace {

const QString kTag = QStringLiteral("[Kobu GST Report]");
// Days between the first and last day, not days covered: both ends count, so 185 gives the 186
// days named in the limit message.
constexpr int kCapDays = 185;
constexpr int kOrderBatch = 200;

// Takes the day's start in the machine's local zone and writes it as UTC text. At UTC+5:30, 1
// April 2024 becomes 2024-03-31T18:30:00.000Z, so rows from the first local hours fall on the
// right day.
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

// start is included and end is not, so a caller that wants a whole last day must pass the day
// after it.
Query periodRead(const QString& table, const QString& columns, const QString& restaurantId, const QDate& start, const QDate& end)
{
    Query read = restaurantRead(table, columns, restaurantId);
    read.gte(QStringLiteral("created_at"), midnightUtc(start))
        .lt(QStringLiteral("created_at"), midnightUtc(end))
        .order(QStringLiteral("created_at"), false);
    return read;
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

SettingsTavinGstReportWork::SettingsTavinGstReportWork(SettingsTabState& frame)
    : SettingsTool(frame)
    , m_to(clock().nowLocal().date())
{
    // Widest allowed range ending today: on 4 July 2024 it starts on 1 January.
    m_from = m_to.addDays(-kCapDays);
}

QDate SettingsTavinGstReportWork::today() const
{
    return clock().nowLocal().date();
}

// The picked start wins and the end gives way: it moves up to the start if it lay before it, and
// back to the limit's last day if the range is too long. Invalid days and picks during a run are
// ignored without a signal.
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

// An end before the start is raised to it, giving a one-day range. If the range is too long, the
// end stays and the start moves: with a start of 1 January 2024, picking 31 December 2024 moves
// the start to 29 June.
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
    // Copied before the first co_await, so the reads below ask for the same restaurant even if the
    // frame changes meanwhile.
    const QString restaurantId = frame().restaurant().id;
    TavinGstCalculatorData data;
    data.from = from;
    data.to = to;
    // periodRead leaves its end day out; one day more takes in the whole of to.
    const QDate end = to.addDays(1);

    Query branding = restaurantRead(QStringLiteral("restaurant_branding"),
                                    QStringLiteral("restaurant_name, business_address, gstin, fssai, email, phone_number, logo_image"),
                                    restaurantId);
    data.branding = RestaurantBrandingSettings::fromRow(co_await branding.maybeSingle());

    Query menu = restaurantRead(QStringLiteral("menu_items"), QStringLiteral("id, name, base_price, sac_code, gst_percent, is_active"),
                                restaurantId);
    menu.eq(QStringLiteral("is_active"), true).order(QStringLiteral("name"), false, false);
    data.menuItems = co_await readAllTavinRows(menu);

    Query stock = restaurantRead(QStringLiteral("inventory_items"),
                                 QStringLiteral("id, name, category, current_quantity, base_unit, hsn_code, gst_percent, average_unit_cost, "
                                                "last_purchase_unit_cost, is_active"),
                                 restaurantId);
    stock.eq(QStringLiteral("is_active"), true).order(QStringLiteral("name"), false, false);
    data.stockItems = co_await readAllTavinRows(stock);

    const Rows orders = co_await readAllTavinRows(periodRead(
        QStringLiteral("orders"), QStringLiteral("id, order_number, status, created_at, subtotal, charges, grand_total, payment_completed, payment_method"),
        restaurantId, from, end));
    QVariantList ids;
    for (const Row& order : orders) {
        // Cancelled orders are dropped before ids are gathered, so their lines are not fetched.
        // Case and outer spaces in the status do not matter. An order without an id stays in
        // data.orders but brings no lines.
        if (stringValue(order.value(QStringLiteral("status"))).trimmed().toLower() == QLatin1String("cancelled"))
            continue;
        data.orders.append(order);
        const QString id = stringValue(order.value(QStringLiteral("id"))).trimmed();
        if (!id.isEmpty())
            ids.append(id);
    }
    // Keeps the id list of a query to at most 200: 450 ids make three queries of 200, 200 and 50,
    // as mid() stops at the end. With no ids the loop makes no query.
    for (qsizetype at = 0; at < ids.size(); at += kOrderBatch) {
        Query items = backend().from(QStringLiteral("order_items"));
        items
            .select(QStringLiteral("id, order_id, menu_item_id, item_name, variant_name, unit_price, quantity, sac_code_snapshot, gst_percent_snapshot, "
                                   "cgst_percent_snapshot, sgst_percent_snapshot"))
            .in(QStringLiteral("order_id"), ids.mid(at, kOrderBatch));
        data.orderItems += co_await items.execute();
    }

    data.stockMovements = co_await readAllTavinRows(periodRead(
        QStringLiteral("inventory_movements"),
        QStringLiteral("id, movement_type, source_type, inventory_item_name_snapshot, entered_quantity, entered_unit, unit_cost, "
                       "total_cost, supplier_name, hsn_code_snapshot, gst_percent_snapshot, created_at"),
        restaurantId, from, end));

    // This read has its own try so that a failure here does not cost the report; an exception from
    // the other reads leaves the function and is shown by generateTavinGstReadyReport. A missing
    // row also keeps the split values data started with.
    try {
        Query splits = restaurantRead(QStringLiteral("restaurant_order_settings"), QStringLiteral("cgst_split_percent, sgst_split_percent"),
                                      restaurantId);
        const std::optional<Row> row = co_await splits.maybeSingle();
        if (row) {
            data.cgstSplitPercent = kobuCleanTaxSplitPercent(row->value(QStringLiteral("cgst_split_percent")));
            data.sgstSplitPercent = kobuCleanTaxSplitPercent(row->value(QStringLiteral("sgst_split_percent")));
        }
    } catch (const std::exception&) {
        // The split is optional: the even split stands.
    }

    // The bills as every other surface decides them, with one menu read
    // when GST is on (off, the stored lines are the bill's lines).
    auto settingRead = loadOrderBillGstSetting(restaurantId);
    const KobuOrderBillGstSetting setting = co_await std::move(settingRead);
    const QList<OrderSummary> summaries = tavinGstBillOrders(data.orders, data.orderItems);
    QList<QList<OrderItemSummary>> prepared;
    if (setting.enabled) {
        // One line list per summary, in the same order, because the prepared lists go to
        // buildTavinGstSalesBills beside those summaries. With GST off, prepared goes there empty.
        QList<QList<OrderItemSummary>> lineLists;
        lineLists.reserve(summaries.size());
        for (const OrderSummary& order : summaries)
            lineLists.append(order.items);
        auto prepare = billLinesForMany(restaurantId, std::move(lineLists), setting);
        prepared = co_await std::move(prepare);
    }
    data.bills = buildTavinGstSalesBills(summaries, setting, prepared);

    // Menu and stock rows hold active entries only, so the sold lines and movements are passed as
    // well: their snapshots can carry codes of entries no longer active.
    data.rateCandidates = buildTavinGstRateCandidates(data.menuItems, data.orderItems, data.stockMovements, data.stockItems);
    data.rateBasisNote = tavinGstRateBasisNote();
    co_return data;
}

QCoro::Task<> SettingsTavinGstReportWork::generateTavinGstReadyReport(TavinGstReportExportFormat format)
{
    // This object may be destroyed during a wait. self turns null then, while frame() and the
    // members would dangle, so self must be checked after a co_await before they are touched.
    QPointer<SettingsTavinGstReportWork> self(this);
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
    // Copied before the first wait, so the file name and audit entry keep the restaurant and user
    // the run began with.
    const RestaurantSummary restaurant = frame().restaurant();
    const UserAccess access = frame().access();
    const QString workspaceName = restaurant.name;
    // From here on each exit with self alive must call setBusy(false), or the pickers and later
    // runs stay blocked. The refusals above come earlier and so have nothing to reset.
    setBusy(true);
    try {
        TavinGstCalculatorData data = co_await loadTavinGstCalculatorData(from, to);
        if (!self)
            co_return;
        if (data.rateCandidates.isEmpty()) {
            frame().showSnack(QStringLiteral("No SAC/HSN codes were found for this restaurant. Add SAC/HSN and GST values first."), true);
            setBusy(false);
            co_return;
        }
        std::optional<TavinGstConfirmedRates> rates;
        // Without a reviewer rates stays empty, which ends the run just as a reviewer returning
        // nothing does: no file, no message.
        if (m_reviewer)
            rates = co_await m_reviewer(data);
        if (!self)
            co_return;
        if (!rates) {
            setBusy(false);
            co_return;
        }
        const TavinGstTable table = buildTavinGstCalculatorCsvRows(data, *rates, workspaceName, clock().nowLocal());
        const QString fileName = tavinGstReportFileName(workspaceName, data.from, data.to, format);
        QByteArray bytes;
        if (format == TavinGstReportExportFormat::Pdf) {
            const QImage logo = co_await loadPdfImageProvider(data.branding.logoImage);
            bytes = co_await buildTavinGstReportPdfBytes(table, data, workspaceName, logo, clock().nowLocal());
        } else {
            bytes = format == TavinGstReportExportFormat::Xlsx ? buildTavinGstReportXlsxBytes(table) : buildTavinGstReportCsvBytes(table);
        }
        if (format == TavinGstReportExportFormat::Pdf) {
            co_await shareKobuPdfTemporarily(bytes, fileName);
        } else {
            const std::optional<QString> path
                = co_await fileSaver().saveFile(QStringLiteral("Download GST-Ready Report ") + upper, fileName, extension, bytes);
            if (!self)
                co_return;
            // Leaving here skips the audit entry and the success message, since no file was
            // written.
            if (!path) {
                frame().showSnack(QStringLiteral("GST-Ready Report export cancelled."));
                setBusy(false);
                co_return;
            }
        }
        if (!self)
            co_return;
        const QString range = tavinAuditDateRangeText(data.from, data.to);
        const QString summary = QStringLiteral("GST-Ready Report %1 generated for %2 with %3 SAC/HSN rate confirmation(s).")
                                    .arg(upper, range)
                                    .arg(data.rateCandidates.size());
        AuditLogDetails details;
        details.metadata = auditMetadata(data.from, data.to, data.rateCandidates.size(), data.rateBasisNote, extension);
        // Not awaited, so the success message does not wait for the audit write. The extension is
        // part of the action name: csv would give tavin.gst_ready_report.csv_generated.
        runDetached(kobuWriteAuditLog(access, QStringLiteral("tavin.gst_ready_report.") + extension + QStringLiteral("_generated"), range,
                                      QStringLiteral("gst_ready_report"), restaurant, summary, details),
                    kTag);
        frame().showSnack(format == TavinGstReportExportFormat::Pdf ? QStringLiteral("GST-Ready Report PDF generated.")
                                                                    : QStringLiteral("GST-Ready Report %1 downloaded.").arg(upper));
    } catch (const std::exception& error) {
        // An exception can also come out of a wait during which the object went away, hence the
        // check before frame().
        if (self)
            frame().showSnack(QStringLiteral("Could not generate GST-Ready Report %1: ").arg(upper) + cleanSupabaseErrorText(error), true);
    }
    if (self)
        setBusy(false);
}

// create makes a fresh work object, so its range starts again at the default ending today.
SettingsToolDescriptor gstReportToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("GST-ready report");
    tool.views = {settingsPage(SettingsTavinGstReportWork::kView, QStringLiteral("tavinOperations"))};
    tool.create = [](SettingsTabState& frame) -> SettingsTool* { return new SettingsTavinGstReportWork(frame); };
    return tool;
}

} // namespace kobu
