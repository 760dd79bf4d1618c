/*
 * Builds a PDF sales report for one restaurant over a chosen date range, shares it and then
 * records it in the audit log. The tool holds two day texts, an ordered list of section flags and
 * a progress line, and its setters emit changed(). generatePdfReport checks those inputs, copies
 * what it needs, then works in a fixed order: orders with their lines, the tables of
 * reportTables(), stock corrections, bills, finish(), the PDF and the share. PageReader hands it
 * rows a page at a time, so SalesReport can fold them as they arrive. Between steps the run checks
 * that its action is still current and stops quietly if it is not.
 */
#include "app/features/audit_log/sales_report_work.h"

#include "app/features/audit_log/audit_log_summary.h"
#include "app/shared/app/settings_dates.h"
#include "app/shared/app/settings_tool.h"
#include "app/shared/models/order_summary.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/utils/stock_corrections.h"
#include "backend/client/backend.h"
#include "platform/clock.h"

#include <QLocale>

#include <algorithm>
#include <stdexcept>

namespace kobu {

namespace {

const QString kTag = QStringLiteral("[Kobu Report]");

// One table read after the orders. A table with inRange set must list created_at among its columns
// and the others must list id, because PageReader takes the start of the next page from that
// column.
struct ReportTable {
    const char* name;
    const char* columns;
    bool inRange; // read by created_at within the range
    // The sections that show it; a failed read of it fails those.
    QStringList usedBy;
};

// Shared usedBy lists. They decide which chosen sections turn a failed read into a failed report,
// not whether the table is read at all.
const QStringList kItemSections {QStringLiteral("menuPerformance"), QStringLiteral("categoryVavuTypeSales"),
                                 QStringLiteral("menuProfitability"), QStringLiteral("velorUsage")};
const QStringList kStockSections {QStringLiteral("stockCurrent"), QStringLiteral("stockMovements"), QStringLiteral("velorUsage"),
                                  QStringLiteral("menuProfitability"), QStringLiteral("stockComparison")};

// Only what the sections and the bills read.
const char* const kOrderColumns =
    "id, order_number, order_type, status, subtotal, charges, charges_total, discount_percent, discount_percent_amount, "
    "discount_percent_label, flat_discount, flat_discount_label, grand_total, total_amount, total, payment_completed, "
    "payment_method, payment_upi_amount, payment_cash_amount, order_completed, created_at";
// Used both for the lines of the orders and for the lines that recipe deductions name. Keep id in
// it: PageReader pages these reads by id, and without that column it falls back to a growing
// offset.
const char* const kLineColumns =
    "id, order_id, menu_item_id, variant_id, item_name, variant_name, unit_price, quantity, sac_code_snapshot, "
    "gst_percent_snapshot, cgst_percent_snapshot, sgst_percent_snapshot";

// The tables after the orders, in reading order.
const QList<ReportTable>& reportTables()
{
    // generatePdfReport pairs these entries by index with its targets array, so adding, removing
    // or moving one needs the same change there. inventory_items must also stay ahead of
    // inventory_movements, whose rows are folded against the items.
    static const QList<ReportTable> tables {
        {"menu_items",
         "id, restaurant_id, category_id, name, base_price, stock_count, stock_enabled, is_available, description, image_url, "
         "vavu_type, sac_code, gst_percent, created_at",
         false, kItemSections},
        {"menu_variants", "id, restaurant_id, menu_item_id, name, price, is_available, vavu_type, sort_order", false, kItemSections},
        {"menu_categories", "id, restaurant_id, name, sort_order, is_in_house", false, {QStringLiteral("categoryVavuTypeSales")}},
        {"inventory_items",
         "id, restaurant_id, name, category, unit_type, base_unit, current_quantity, low_stock_quantity, hsn_code, gst_percent, "
         "currency_code, last_purchase_unit_cost, average_unit_cost, supplier_name, notes, is_active, is_deleted, created_at, "
         "updated_at",
         false, kStockSections},
        {"inventory_movements",
         "id, inventory_item_id, movement_type, source_type, entered_quantity, entered_unit, total_cost, reason, "
         "inventory_item_name_snapshot, inventory_item_unit_snapshot, order_id, order_item_id, created_at, quantity_delta_base, "
         "base_quantity_abs, corrects_movement_id, previous_quantity, new_quantity, unit_cost",
         true,
         {QStringLiteral("stockMovements"), QStringLiteral("velorUsage"), QStringLiteral("stockComparison")}},
        {"menu_inventory_recipes",
         "id, restaurant_id, menu_item_id, menu_variant_id, inventory_item_id, usage_type, applies_to, quantity, unit, "
         "base_quantity, base_unit, is_active, notes, created_at",
         false, {QStringLiteral("menuProfitability")}},
        {"audit_logs",
         "id, restaurant_id, user_id, actor_email, actor_role, action, entity_type, entity_id, entity_label, summary, old_data, "
         "new_data, metadata, created_at",
         true, {QStringLiteral("auditStaff")}},
        {"restaurant_members", "id, restaurant_id, user_id, email, role, is_active, created_at, updated_at", false,
         {QStringLiteral("auditStaff")}},
    };
    return tables;
}

// The form used for query bounds. Local midnight at UTC+05:30 becomes 18:30:00.000Z of the day
// before, so a bound means the same moment whatever zone the machine is in.
QString utcText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

// The form used for the audit entry: wall-clock time with no zone mark, so it shows the day the
// user picked rather than its UTC equivalent.
QString localText(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

// Both ends are UTC texts from utcText and both are inclusive: PageReader applies them with gte
// and lte.
struct ReportRange {
    QString lower;
    QString upper;
};

// The rows of one query, page by page. A page starts where the last one
// ended, from its last time (past the rows of that time already read) or
// after its last id: with an offset the store walks every earlier row again
// for each page. Pages follow time then id, and the caller fixes the range's
// end before the first page, so rows written meanwhile neither shift a page
// nor show twice. A later page's start replaces the range's lower end: with
// both, the store may walk the index from the range's start every page.
class PageReader {
public:
    // With a range, the query is read by time within it; else by id.
    PageReader(Query query, std::optional<ReportRange> range = std::nullopt)
        : m_query(std::move(query))
        , m_range(std::move(range))
        , m_key(m_range ? QStringLiteral("created_at") : QStringLiteral("id"))
    {
        // The upper end holds for the whole read and is set once here. The lower end moves from
        // page to page, so next() adds it.
        if (m_range)
            m_query.order(m_key, true).lte(m_key, m_range->upper);
        // For a ranged read, id is the second sort key. Rows that share a time then keep one order
        // between pages, which m_skip relies on to step over exactly those already read.
        m_query.order(QStringLiteral("id"), true);
    }

    bool done() const { return m_done; }

    // The next page; the last one may be empty.
    QCoro::Task<RowTable> next()
    {
        // Works on a copy, so that one page's lower bound and row window do not pile up on the
        // next page's.
        Query page = m_query;
        if (m_range)
            page.gte(m_key, m_last.isValid() ? m_last : QVariant(m_range->lower));
        else if (m_last.isValid())
            page.gt(m_key, m_last);
        // The window includes both ends, hence the -1: with a skip of 2 and pages of 100 rows it
        // asks for rows 2 to 101.
        page.range(m_skip, m_skip + SettingsSalesReportWork::kPageRows - 1);
        auto read = page.executeTable();
        RowTable rows = co_await std::move(read);
        // A short page is taken as the last one. When the rows fill the final page exactly, one
        // more read comes back empty and ends it. kPageRows must therefore not exceed what the
        // store returns at once, or a capped page would pass for the end.
        if (rows.rowCount < SettingsSalesReportWork::kPageRows) {
            m_done = true;
            co_return rows;
        }
        const qsizetype column = rows.columnIndex(m_key);
        const QVariant pageLast = column < 0 ? QVariant() : rows.at(rows.rowCount - 1, column);
        if (isNullValue(pageLast)) {
            // Nothing to start from: the next page of the same query.
            m_skip += SettingsSalesReportWork::kPageRows;
            co_return rows;
        }
        // Counts the rows at the page's end that share its last time, since the next page starts
        // at that time inclusive and would return them again. A page with times 1, 2, 2 gives 2
        // ties, so the next one starts at time 2 and skips 2 rows. Reads by id use gt and need no
        // skip.
        qint64 ties = 0;
        if (m_range) {
            for (qsizetype row = rows.rowCount - 1; row >= 0 && rows.at(row, column) == pageLast; --row)
                ++ties;
        }
        // A time shared past the page's start keeps the rows skipped before.
        m_skip = m_range && m_last.isValid() && pageLast == m_last ? m_skip + ties : ties;
        m_last = pageLast;
        co_return rows;
    }

private:
    Query m_query;
    std::optional<ReportRange> m_range;
    QString m_key;
    QVariant m_last;
    qint64 m_skip = 0;
    bool m_done = false;
};

// Limits the read to one restaurant. The order_items reads do not go through here; they are
// selected by order ids or line ids that came from reads made for this restaurant.
Query tableQuery(const QString& table, const QString& columns, const QString& restaurantId)
{
    return backend().from(table).select(columns).eq(QStringLiteral("restaurant_id"), restaurantId);
}

// Every row of the query, as one table: for the small tables.
QCoro::Task<RowTable> readAllPages(Query query)
{
    // No range is given, so the pages follow id and the query must select it.
    PageReader reader(std::move(query));
    RowTable all;
    while (!reader.done()) {
        auto read = reader.next();
        const RowTable rows = co_await std::move(read);
        all.append(rows);
    }
    co_return all;
}

QString failureText(const std::exception& error)
{
    return cleanSupabaseErrorText(error);
}

} // namespace

SettingsSalesReportWork::SettingsSalesReportWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
    // A new tool starts with every section chosen.
    selectAllReportSections(true);
}

void SettingsSalesReportWork::restaurantChanged()
{
    // A run that finds its action no longer current returns without clearing its progress text, so
    // it is cleared here. The chosen dates and sections stay.
    setProgress(QString());
}

void SettingsSalesReportWork::setStartDate(const QString& day)
{
    // The text is kept as given. It is parsed only when a report is generated, so an unreadable
    // day is reported there and not here.
    m_start = day;
    emit changed();
}

void SettingsSalesReportWork::setEndDate(const QString& day)
{
    m_end = day;
    emit changed();
}

bool SettingsSalesReportWork::isSectionSelected(const QString& key) const
{
    for (const auto& [candidate, selected] : m_sections) {
        if (candidate == key)
            return selected;
    }
    // A key that is not in the list counts as not selected.
    return false;
}

void SettingsSalesReportWork::setSectionSelected(const QString& key, bool selected)
{
    // Only changes entries that exist: an unknown key adds nothing, though changed() is still
    // emitted.
    for (auto& entry : m_sections) {
        if (entry.first == key)
            entry.second = selected;
    }
    emit changed();
}

void SettingsSalesReportWork::selectAllReportSections(bool value)
{
    // Rebuilds the list from settingsReportSectionKeys(), which also sets the order that
    // selectedSections() returns.
    m_sections.clear();
    for (const QString& key : settingsReportSectionKeys())
        m_sections.append({key, value});
    emit changed();
}

QStringList SettingsSalesReportWork::selectedSections() const
{
    // Keys come back in list order, not in the order the user ticked them, and that order passes
    // to the PDF and the audit entry.
    QStringList keys;
    for (const auto& [key, selected] : m_sections) {
        if (selected)
            keys << key;
    }
    return keys;
}

void SettingsSalesReportWork::setProgress(const QString& text)
{
    m_progress = text;
    emit changed();
}

QCoro::Task<> SettingsSalesReportWork::generatePdfReport()
{
    if (frame().isBusy())
        co_return;
    const std::optional<QDateTime> start = settingsDateFromInput(m_start, false);
    const std::optional<QDateTime> end = settingsDateFromInput(m_end, true);
    const QStringList selected = selectedSections();
    // Must come before the comparisons below, which dereference both dates.
    if (!start || !end) {
        frame().showSnack(QStringLiteral("Select starting and ending dates."), true);
        co_return;
    }
    if (*start > *end) {
        frame().showSnack(QStringLiteral("Starting date cannot be after ending date."), true);
        co_return;
    }
    if (rangeExceedsKobuReportLimit(*start, *end)) {
        // The last allowed day is written with English month names whatever the machine's locale,
        // to match the rest of the message.
        const QString last = QLocale(QLocale::English, QLocale::UnitedStates)
                                 .toString(kobuReportRangeMaxEnd(*start).date(), QStringLiteral("dd MMM yyyy"));
        frame().showSnack(
            QStringLiteral("Reports are capped at 90 days per export. Select an end date on or before ") + last + QLatin1Char('.'), true);
        co_return;
    }
    if (selected.isEmpty()) {
        frame().showSnack(QStringLiteral("Select at least one report section."), true);
        co_return;
    }

    // Made before the first co_await. From here on, current() is asked after a wait before the run
    // goes on, and alive() before the frame is used at the end.
    const RestaurantAction action(frame(), this);
    // Also taken before the first wait, so that a second call finds the frame busy. It is released
    // on whichever path the coroutine leaves.
    SettingsBusyScope busy(frame());
    // This and the values below are copied now because the frame's state can change while the
    // coroutine is suspended. The same goes for the dates and the selection read above.
    const RestaurantSummary restaurant = action.restaurant();
    // The report is named and headed for the restaurant it reads.
    const QString restaurantName = frame().displayRestaurantName();
    const QString logo = frame().values().branding.logoImage.trimmed();
    const UserAccess access = frame().access();
    const QString restaurantId = restaurant.id;
    // The range ends no later than now, fixed before the first page.
    const QDateTime rangeEnd = std::min(end->toUTC(), clock().nowUtc());
    const ReportRange range {utcText(*start), utcText(rangeEnd)};
    QString failure;
    QString fileName;
    bool saved = false;
    try {
        // Each page is folded into the report as it comes, so a long period
        // holds a compact record per order and per sold line, not the rows.
        SalesReport report;
        setProgress(QStringLiteral("Reading orders..."));
        // Empty until the first page of orders is in. That page is always asked for, even if it
        // has no rows, so billing is set before any code below uses it.
        std::optional<SalesReportBilling> billing;
        // The orders whose lines are not read yet: their lines are read as
        // soon as a read's worth of orders waits, so only those ids are held.
        QVariantList ids;
        PageReader orders(tableQuery(QStringLiteral("orders"), QLatin1String(kOrderColumns), restaurantId), range);
        while (!orders.done() || !ids.isEmpty()) {
            if (!orders.done()) {
                auto read = orders.next();
                const RowTable page = co_await std::move(read);
                if (!action.current())
                    co_return;
                if (!billing) {
                    auto settingRead = loadOrderBillGstSetting(restaurantId);
                    const KobuOrderBillGstSetting setting = co_await std::move(settingRead);
                    if (!action.current())
                        co_return;
                    billing.emplace(setting);
                }
                // The billing side takes the page first, and what it returns goes into the report
                // together with the same page.
                report.addOrders(page, billing->addOrders(page));
                const qsizetype idColumn = page.columnIndex(u"id");
                for (qsizetype row = 0; idColumn >= 0 && row < page.rowCount; ++row) {
                    const QString id = stringValue(page.at(row, idColumn));
                    if (!id.isEmpty())
                        ids << id;
                }
            }
            // Reads full batches while enough ids wait, and the remainder only once the orders are
            // finished. With batches of 100, a page that leaves 250 ids causes two reads and keeps
            // 50 for the next round.
            while (ids.size() >= kOrderIdsPerRead || (orders.done() && !ids.isEmpty())) {
                const QVariantList batch = ids.mid(0, kOrderIdsPerRead);
                ids.remove(0, batch.size());
                const Query query = backend()
                                        .from(QStringLiteral("order_items"))
                                        .select(QLatin1String(kLineColumns))
                                        .in(QStringLiteral("order_id"), batch);
                // One order can have many lines, so even a limited batch of orders may need
                // several pages.
                PageReader lines(query);
                while (!lines.done()) {
                    auto read = lines.next();
                    const RowTable page = co_await std::move(read);
                    if (!action.current())
                        co_return;
                    // Both need the lines: billing for the orders whose bills depend on them, the
                    // report for its item figures.
                    billing->addLines(page);
                    report.addLines(page);
                }
            }
        }

        setProgress(QStringLiteral("Reading menu, stock and audit data..."));
        SalesReportTables tables;
        // A null target marks a table whose rows go straight into the report instead of being kept
        // whole, which keeps long movement and audit histories out of memory.
        Rows* targets[] = {&tables.menuItems, &tables.menuVariants, &tables.menuCategories, &tables.inventoryItems,
                           nullptr, &tables.recipes, nullptr, &tables.members};
        for (qsizetype i = 0; i < reportTables().size(); ++i) {
            const ReportTable& table = reportTables()[i];
            // With only auditStaff chosen, a failed read of menu_items is passed over, while a
            // failed read of audit_logs ends the report.
            const bool needed = std::any_of(table.usedBy.begin(), table.usedBy.end(),
                                            [&](const QString& key) { return selected.contains(key); });
            std::optional<ReportRange> tableRange;
            if (table.inRange)
                tableRange = range;
            const bool movements = qstrcmp(table.name, "inventory_movements") == 0;
            // The movements are folded against the items and orders read before them.
            if (movements)
                report.setTables(tables);
            try {
                PageReader reader(tableQuery(QLatin1String(table.name), QLatin1String(table.columns), restaurantId), tableRange);
                while (!reader.done()) {
                    auto read = reader.next();
                    const RowTable page = co_await std::move(read);
                    if (!action.current())
                        co_return;
                    if (movements) {
                        report.addMovements(page);
                    } else {
                        for (qsizetype row = 0; row < page.rowCount; ++row) {
                            if (targets[i]) {
                                *targets[i] << page.row(row);
                            } else {
                                const Row entry = page.row(row);
                                // Rows that fail this test are dropped here, so they do not count
                                // in any audit figure of the report.
                                if (isUserVisibleAuditRow(entry))
                                    report.addAuditRow(entry);
                            }
                        }
                    }
                }
            } catch (const std::exception&) {
                // A table no chosen section shows may stay unread; one that
                // is shown never reads as empty.
                if (needed)
                    throw;
            }
            // Needed besides the check inside the loop, because a read that threw and was passed
            // over never reached that one.
            if (!action.current())
                co_return;
        }
        report.setTables(std::move(tables));
        // A correction takes its part out of the entry it corrects: those
        // entered after the range, of its entries, and the entries before it
        // that its corrections name.
        if (selected.contains(QStringLiteral("stockMovements")) || selected.contains(QStringLiteral("stockComparison"))) {
            // The range includes its end, so the later corrections start one millisecond after it:
            // an end of 18:29:59.999Z gives a start of 18:30:00.000Z. A correction at the end
            // itself has already come in with the movements.
            auto later = readStockCorrectionsFrom(restaurantId, utcText(rangeEnd.addMSecs(1)),
                                                  QStringLiteral("id, movement_type, corrects_movement_id, previous_quantity, new_quantity, "
                                                                 "unit_cost, created_at"));
            const Rows laterCorrections = co_await std::move(later);
            if (!action.current())
                co_return;
            report.addLaterCorrections(laterCorrections);
            // Asked only after the later corrections are added, so that the entries they name can
            // be counted as missing too.
            if (const QStringList missing = report.correctedEntriesMissing(); !missing.isEmpty()) {
                auto read = readStockEntriesById(restaurantId, missing,
                                                 QStringLiteral("id, movement_type, previous_quantity, new_quantity, total_cost, created_at"));
                const Rows entries = co_await std::move(read);
                if (!action.current())
                    co_return;
                report.addCorrectedEntries(entries);
            }
        }
        // The lines the listed recipe deductions name.
        if (const QStringList lineIds = report.velorLineIds(); !lineIds.isEmpty() && selected.contains(QStringLiteral("velorUsage"))) {
            const Query query = backend()
                                    .from(QStringLiteral("order_items"))
                                    .select(QLatin1String(kLineColumns))
                                    .in(QStringLiteral("id"), QVariantList(lineIds.cbegin(), lineIds.cend()));
            auto read = readAllPages(query);
            const RowTable named = co_await std::move(read);
            if (!action.current())
                co_return;
            report.addNamedLines(named);
        }

        setProgress(QStringLiteral("Working out the bills..."));
        // Bills that tax their lines have them prepared with one menu read.
        if (billing && billing->hasWaiting()) {
            auto prepare = billLinesForMany(restaurantId, billing->waitingLines(), billing->setting());
            const QList<QList<OrderItemSummary>> prepared = co_await std::move(prepare);
            if (!action.current())
                co_return;
            report.setBills(billing->waitingBills(prepared));
        }
        // Nothing below needs the billing data, so it is released before the PDF is built.
        billing.reset();
        // Comes after the last add and set call, and before salesReportSections reads the report.
        report.finish();

        setProgress(QStringLiteral("Writing the PDF..."));
        SalesReportDocument document;
        document.restaurantName = restaurantName;
        document.start = *start;
        // The end the user chose, not the one cut to the present moment. A report made at 15:00
        // for a period ending today carries today's end but holds rows only up to 15:00.
        document.end = *end;
        document.sections = selected;
        document.generatedAt = clock().nowUtc().toLocalTime();
        auto logoRead = loadPdfImageProvider(logo);
        document.logo = co_await std::move(logoRead);
        if (!action.current())
            co_return;
        auto appLogoRead = loadPdfAssetImageProvider();
        document.appLogo = co_await std::move(appLogoRead);
        if (!action.current())
            co_return;
        // Uses the same generatedAt as the document, so the file name and the contents agree on
        // the time.
        fileName = salesReportFileName(document.restaurantName, document.generatedAt);
        auto build = buildSalesReportPdf(salesReportSections(report, selected), document);
        const QByteArray bytes = co_await std::move(build);
        if (!action.current())
            co_return;
        setProgress(QStringLiteral("Sharing the PDF..."));
        auto shared = shareKobuPdfTemporarily(bytes, fileName);
        // The one place saved can become true. No current() check follows, because a report that
        // has been shared is still to be recorded below.
        saved = co_await std::move(shared);
    } catch (const std::exception& error) {
        // Only keeps the text. The frame may be gone by now, so showing it waits for the checks
        // below.
        failure = failureText(error);
    }
    // Comes first, since everything after it may touch the tool or its frame.
    if (!action.alive())
        co_return;
    // A failure of a run that is no longer current is dropped, so it does not appear over whatever
    // the user has moved on to. A finished report carries on to the audit entry.
    if (!action.current() && !failure.isEmpty())
        co_return;
    // If the run is no longer current, the progress text is not its own to clear.
    if (action.current())
        setProgress(QString());
    if (!failure.isEmpty()) {
        frame().showSnack(QStringLiteral("Could not generate PDF report: ") + failure, true);
        co_return;
    }
    // A Save As the user cancelled made no report to record or announce.
    if (!saved)
        co_return;
    QVariantList sectionKeys;
    for (const QString& key : selected)
        sectionKeys << key;
    AuditLogDetails details;
    details.newData = QVariantMap {{QStringLiteral("sections"), sectionKeys},
                                   {QStringLiteral("start_date"), localText(*start)},
                                   {QStringLiteral("end_date"), localText(*end)}};
    // Uses the access and restaurant captured at the start, so the entry names the restaurant that
    // was reported even if another is open now. It is not awaited, so the message below does not
    // wait for the write.
    runDetached(kobuWriteAuditLog(access, QStringLiteral("settings.custom_report_pdf_generated"), QStringLiteral("Generate PDF Report"),
                                  QStringLiteral("report"), restaurant, QStringLiteral("Custom Settings PDF report generated."), details),
                kTag);
    if (action.current())
        frame().showSnack(QStringLiteral("PDF report generated."));
}

SettingsToolDescriptor salesReportToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("sales report");
    tool.views = {settingsDesktopToolPage(SettingsSalesReportWork::kToolView, QStringLiteral("Generate PDF Report"),
                                          QStringLiteral("Select date range and choose one or more report sections."))};
    // The condition is a function of the frame, so the role is looked up when the card is
    // considered and not when this descriptor is built.
    tool.cards = {{12, settings_card::report, [](const SettingsFrame& frame) { return frame.settingsRoleCanSeeOwnerTools(); }}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsSalesReportWork(frame); };
    return tool;
}

} // namespace kobu
