/*
 * Prints and shares merged bills and the daily closing report. Each flow hands a builder callback
 * and an audit callback to a shared print or share helper, which calls them with the restaurant. A
 * merged bill first goes through mergedBillGoAhead, which reads its source orders again and asks
 * the user when they have changed; the text of those changes then travels into the document. The
 * closing report is limited by role and runs detached.
 */
#include "app/features/orders/orders_tab_state.h"

#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/merged_documents.h"
#include "app/features/orders/order_documents.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"

#include <QLocale>
#include <QScopeGuard>
#include <QtDebug>

namespace kobu {

namespace {

const QString kMergedTag = QStringLiteral("[Kobu Orders]");

// The strings are taken by value, so they live in the coroutine frame. The callers pass fields of
// a restaurant reference, which need not outlive the call that creates this task.
QCoro::Task<GeneratedOrderPdf> dailyClosingPdfJob(QString restaurantId, QString restaurantName, QDate day)
{
    auto work = buildDailyClosingReportPdf(std::move(restaurantId), std::move(restaurantName), day);
    co_return co_await std::move(work);
}

QCoro::Task<QByteArray> dailyClosingPrintJob(QString restaurantId, QString restaurantName, QDate day)
{
    auto work = buildDailyClosingReportPrintBytes(std::move(restaurantId), std::move(restaurantName), day);
    co_return co_await std::move(work);
}

// Owns copies of everything it needs while suspended, like the jobs above. The PDF builder also
// takes the loaded orders, which the print builder does not.
QCoro::Task<GeneratedOrderPdf> mergedPdfJob(MergedOrderSummary bill, OrderPdfDocumentType kind, QList<OrderSummary> loaded,
                                            QString restaurantId, QString restaurantName, QString changedSources)
{
    auto work = buildMergedOrderPdf(std::move(bill), kind, std::move(loaded), std::move(restaurantId),
                                    std::move(restaurantName), std::move(changedSources));
    co_return co_await std::move(work);
}

QCoro::Task<QByteArray> mergedPrintJob(MergedOrderSummary bill, OrderPdfDocumentType kind, QString restaurantId,
                                       QString restaurantName, QString changedSources)
{
    auto work = buildEscPosMergedOrderPrintBytes(std::move(bill), kind, std::move(restaurantId), std::move(restaurantName),
                                                 std::move(changedSources));
    co_return co_await std::move(work);
}

} // namespace

// The result has three meanings. No value means stop: the action is no longer current, nobody can
// be asked, or the user declined. An empty list means go ahead with nothing to mention. A filled
// list means the user agreed, and the changes belong in the document.
QCoro::Task<std::optional<QList<MergedSourceChange>>> OrdersTabState::mergedBillGoAhead(MergedOrderSummary bill, bool printing)
{
    const RestaurantAction action(*this);
    // The document menus wait while the bill is looked at again and asked about.
    QPointer<OrdersTabState> self(this);
    ++m_documentJobs;
    emit changed();
    // Runs on every way out, early returns and exceptions included, so each increment is matched
    // by one decrement. It captures the QPointer because the object may be gone when the coroutine
    // ends. A count rather than a flag lets two overlapping checks go 0, 1, 2, 1, 0 without the
    // first to finish freeing the menus too early.
    const auto release = qScopeGuard([self] {
        if (self) {
            --self->m_documentJobs;
            emit self->changed();
        }
    });
    // Starts from the changes already known for this bill. A successful read replaces them; if the
    // read throws, they still decide whether the user is asked.
    QList<MergedSourceChange> changes = mergedSourceChangesOf(bill.id);
    try {
        auto read = loadMergedSources(action.id(), {bill});
        const QHash<QString, OrderSummary> sources = co_await std::move(read);
        changes = mergedSourceChanges(bill, sources);
    } catch (const std::exception& error) {
        qWarning() << "merged bill: sources not read again:" << error.what();
    }
    // Stands after the try block so that it also covers a failed read, and before the members are
    // used again after the wait.
    if (!action.current())
        co_return std::nullopt;
    if (changes.isEmpty())
        co_return changes;
    // Only a changed bill gets this far. Without prompts there is no way to get consent, so the
    // document is refused rather than produced unasked.
    if (!m_prompts)
        co_return std::nullopt;
    const QString message = mergedSourceChangesText(changes) + QStringLiteral(" changed after ") + bill.merged_order_number
        + QStringLiteral(" was merged. The bill still shows its orders as they were then and asks for no payment.");
    auto ask = m_prompts->confirmChangedMergedBill(message, printing ? QStringLiteral("Print Anyway") : QStringLiteral("Share Anyway"));
    const bool goOn = co_await std::move(ask);
    // The question can stay open for a long time, so a yes counts only if the action is still
    // current when it arrives.
    if (!goOn || !action.current())
        co_return std::nullopt;
    co_return changes;
}

QCoro::Task<> OrdersTabState::printMergedOrderDocument(MergedOrderSummary bill, OrderPdfDocumentType kind)
{
    // The task may resume after the object is destroyed. The callbacks below capture this, so self
    // has to be tested before they are created.
    QPointer<OrdersTabState> self(this);
    auto check = mergedBillGoAhead(bill, true);
    const std::optional<QList<MergedSourceChange>> changes = co_await std::move(check);
    if (!self || !changes)
        co_return;
    const QString changed = mergedSourceChangesText(*changes);
    auto print = printEscPosOrderBytes(
        [bill, kind, changed](const RestaurantSummary& restaurant) {
            return mergedPrintJob(bill, kind, restaurant.id, restaurant.name, changed);
        },
        [this, bill, kind](const RestaurantSummary& restaurant) { recordMergedDocumentAudit(restaurant, bill, kind, true); });
    co_await std::move(print);
}

QCoro::Task<> OrdersTabState::shareMergedOrderDocument(MergedOrderSummary bill, OrderPdfDocumentType kind)
{
    QPointer<OrdersTabState> self(this);
    auto check = mergedBillGoAhead(bill, false);
    const std::optional<QList<MergedSourceChange>> changes = co_await std::move(check);
    if (!self || !changes)
        co_return;
    // The source charges come from the orders loaded now.
    const QList<OrderSummary> loaded = m_orders;
    const QString changed = mergedSourceChangesText(*changes);
    // The callbacks hold copies of the bill, the orders and the change text, so the PDF comes from
    // one snapshot even if m_orders is replaced while it is being built.
    auto share = shareGeneratedOrderPdf(
        [bill, kind, loaded, changed](const RestaurantSummary& restaurant) {
            return mergedPdfJob(bill, kind, loaded, restaurant.id, restaurant.name, changed);
        },
        [this, bill, kind](const RestaurantSummary& restaurant) { recordMergedDocumentAudit(restaurant, bill, kind, false); });
    co_await std::move(share);
}

void OrdersTabState::recordMergedDocumentAudit(const RestaurantSummary& restaurant, const MergedOrderSummary& bill,
                                               OrderPdfDocumentType kind, bool printed) const
{
    const QString label = orderPdfDocumentTypeLabel(kind);
    AuditLogDetails details;
    details.entityId = bill.id;
    details.newData = QVariantMap {{QStringLiteral("document_type"), label},
                                   {QStringLiteral("merged_order_number"), bill.merged_order_number}};
    // The write is started and not awaited, so the document flow does not wait for the log. With
    // label L and bill number N the entry reads "L printed for merged order N." or "L shared for
    // merged order N."
    runDetached(kobuWriteAuditLog(m_access, QLatin1String(printed ? "merged_order.bill_printed" : "merged_order.bill_shared"),
                                  bill.merged_order_number, QStringLiteral("merged_order"), restaurant,
                                  label + QLatin1String(printed ? " printed for merged order " : " shared for merged order ") +
                                      bill.merged_order_number + QStringLiteral("."),
                                  details),
                QStringLiteral("[Kobu Audit]"));
}

// The role is checked here, before either flow starts; the two functions below do not repeat it in
// their own bodies, so a new caller must check first. Whatever is not print is treated as share.
void OrdersTabState::handleDailyClosingReportAction(DailyClosingReportAction action)
{
    if (!isAdminOrManager()) {
        showSnack(QStringLiteral("Daily Closing Report is available to admin and manager roles."), true);
        return;
    }
    if (action == DailyClosingReportAction::print)
        runDetached(printDailyClosingReport(), kMergedTag);
    else
        runDetached(shareDailyClosingReport(), kMergedTag);
}

// Not a coroutine itself: it returns the helper's task. The day is read once, at the call, and
// copied into both callbacks, so the report and its audit entry carry the same date even if the
// active date changes meanwhile.
QCoro::Task<> OrdersTabState::printDailyClosingReport()
{
    const QDate day = activeOrdersDate();
    return printEscPosOrderBytes(
        [day](const RestaurantSummary& restaurant) { return dailyClosingPrintJob(restaurant.id, restaurant.name, day); },
        [this, day](const RestaurantSummary& restaurant) { recordDailyClosingAudit(restaurant, day, true); });
}

QCoro::Task<> OrdersTabState::shareDailyClosingReport()
{
    const QDate day = activeOrdersDate();
    return shareGeneratedOrderPdf(
        [day](const RestaurantSummary& restaurant) { return dailyClosingPdfJob(restaurant.id, restaurant.name, day); },
        [this, day](const RestaurantSummary& restaurant) { recordDailyClosingAudit(restaurant, day, false); });
}

// No entity id is set; the report is identified by its date. The pattern puts the day first
// whatever the locale, so 5 March 2024 becomes 05/03/2024.
void OrdersTabState::recordDailyClosingAudit(const RestaurantSummary& restaurant, QDate day, bool printed) const
{
    const QString date = QLocale(QLocale::English, QLocale::UnitedStates).toString(day, QStringLiteral("dd/MM/yyyy"));
    AuditLogDetails details;
    details.newData = QVariantMap {{QStringLiteral("report_date"), date}};
    runDetached(kobuWriteAuditLog(m_access,
                                  QLatin1String(printed ? "daily_closing_report.printed" : "daily_closing_report.shared"),
                                  QStringLiteral("Daily Closing Report"), QStringLiteral("report"), restaurant,
                                  QStringLiteral("Daily Closing Report ") + QLatin1String(printed ? "printed" : "shared") +
                                      QStringLiteral(" for ") + date + QStringLiteral("."),
                                  details),
                QStringLiteral("[Kobu Audit]"));
}

} // namespace kobu
