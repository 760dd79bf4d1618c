// Times the audit log's text work over 10,000 entries (times the scale) of
// mixed kinds: turning
// the stored rows into summaries (sentence, reason, search text) and one
// keystroke of the Logs search over them, and prints the medians.
#include "app/features/audit_log/audit_log_summary.h"
#include "app/features/audit_log/audit_log_work.h"
#include "bench/bench_support.h"

#include <QCoreApplication>

namespace {

using namespace kobu;
using namespace kobu::bench;

// Builds the rows in memory, with no store behind them. The start date is fixed, so the texts and
// the number of search matches do not depend on the day the bench runs.
Rows auditRows(int entries)
{
    Rows rows;
    const QDateTime start(QDate(2026, 12, 1), QTime(9, 0));
    for (int i = 0; i < entries; ++i) {
        Row row {{QStringLiteral("actor_role"), i % 3 ? QStringLiteral("manager") : QStringLiteral("cook")},
                 {QStringLiteral("actor_email"), QStringLiteral("staff%1@example.test").arg(i % 12)},
                 {QStringLiteral("user_id"), QStringLiteral("user-%1").arg(i % 12)},
                 {QStringLiteral("metadata"), QVariantMap {{QStringLiteral("source"), QStringLiteral("user_action")}}},
                 {QStringLiteral("created_at"), start.addSecs(i * 37).toUTC().toString(Qt::ISODateWithMs)}};
        // The five kinds take turns, 2,000 of each in 10,000 entries, and differ in which fields
        // they carry: some have only new data, some both old and new, and some a label.
        switch (i % 5) {
        case 0:
            row.insert(QStringLiteral("action"), QStringLiteral("order.payment_method_set"));
            row.insert(QStringLiteral("entity_label"), QStringLiteral("Order #%1").arg(i));
            row.insert(QStringLiteral("new_data"), QVariantMap {{QStringLiteral("payment_method"), QStringLiteral("split")},
                                                                {QStringLiteral("upi_amount"), 120.0},
                                                                {QStringLiteral("cash_amount"), i % 400}});
            break;
        // The only kind whose text can contain what the search below types. Its numbers are 1, 6,
        // 11 and so on, so "crate 99" occurs in the reasons of 991, 996 and 9901 to 9996 in steps
        // of five: 22 rows out of 10,000.
        case 1:
            row.insert(QStringLiteral("action"), QStringLiteral("stock.movement.wastage"));
            row.insert(QStringLiteral("new_data"), QVariantMap {{QStringLiteral("inventory_item_name"), QStringLiteral("Tomato")},
                                                                {QStringLiteral("base_quantity_abs"), 1.25},
                                                                {QStringLiteral("base_unit"), QStringLiteral("kg")},
                                                                {QStringLiteral("reason"), QStringLiteral("Spoiled crate %1").arg(i)}});
            break;
        case 2:
            row.insert(QStringLiteral("action"), QStringLiteral("menu.item.updated"));
            row.insert(QStringLiteral("old_data"), QVariantMap {{QStringLiteral("name"), QStringLiteral("Dish %1").arg(i)},
                                                                {QStringLiteral("price"), 200}});
            row.insert(QStringLiteral("new_data"), QVariantMap {{QStringLiteral("name"), QStringLiteral("Dish %1 Special").arg(i)},
                                                                {QStringLiteral("price"), 220}});
            break;
        // Here old and new data are JSON text, where the other kinds hold maps, so the summaries
        // are built from both forms. The change itself is Tomato going from 100 to 150 g and Basil
        // being added.
        case 3:
            row.insert(QStringLiteral("action"), QStringLiteral("velor.recipe.updated"));
            row.insert(QStringLiteral("entity_label"), QStringLiteral("Pasta %1").arg(i));
            row.insert(QStringLiteral("old_data"), QStringLiteral(R"({"recipes":[{"inventory_item_id":"t","ingredient_name":"Tomato","quantity":100,"unit":"g"}]})"));
            row.insert(QStringLiteral("new_data"), QStringLiteral(R"({"recipes":[{"inventory_item_id":"t","ingredient_name":"Tomato","quantity":150,"unit":"g"},{"inventory_item_id":"b","ingredient_name":"Basil","quantity":5,"unit":"g"}]})"));
            break;
        default:
            row.insert(QStringLiteral("action"), QStringLiteral("settings.opening_hours.updated"));
            row.insert(QStringLiteral("old_data"), QVariantMap {{QStringLiteral("opening_time"), QStringLiteral("09:00")}});
            row.insert(QStringLiteral("new_data"), QVariantMap {{QStringLiteral("opening_time"), QStringLiteral("10:00")}});
            break;
        }
        rows << row;
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int entries = 10000 * benchScale(argc, argv);
    const Rows rows = auditRows(entries);
    QList<AuditLogSummary> summaries;
    // Each run has to start from an empty list, or eleven runs would pile up eleven copies of
    // every entry. Clearing and reserving are therefore part of the measured time. The list left
    // by the last run is what the search and the exit check use.
    const Timings build = timeRuns(11, [&] {
        summaries.clear();
        summaries.reserve(rows.size());
        for (const Row& row : rows) {
            if (isUserVisibleAuditRow(row))
                summaries.append(AuditLogSummary::fromRow(row));
        }
    });
    int matched = 0;
    const QString typed = QStringLiteral("crate 99");
    // Each run filters the full list afresh, as for a first keystroke, and the count is kept so
    // that it can be printed and checked.
    const Timings filter = timeRuns(31, [&] {
        matched = int(auditLogsMatching(summaries, typed, QStringLiteral("all")).size());
    });
    printTimings(qPrintable(QStringLiteral("audit sentences and search texts, %1 entries").arg(summaries.size())), build,
                 Target {100});
    printTimings(qPrintable(QStringLiteral("audit search keystroke over %1 entries, %2 matches").arg(summaries.size()).arg(matched)),
                 filter, Target {16});
    // Fails if any row was held back as not visible to users, or if the search found nothing,
    // since either would mean the timings covered less work than they claim.
    return summaries.size() == entries && matched > 0 ? 0 : 1;
}
