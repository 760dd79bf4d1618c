/*
 * Sends order documents out as shared PDFs or thermal print jobs, one at a time per tab. A share
 * or print request wraps its order in a builder and an audit callback, and sendDocument fixes the
 * restaurant shown at that moment. runDocumentJob then chains the job behind the last one through
 * m_documentJobsDone, while m_documentJobs counts those running or waiting. Once its turn comes,
 * the job builds the document, hands it over and reports in a snack. The audit callback runs last,
 * and only when the job returned true.
 */
#include "app/features/orders/orders_tab_state.h"

#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_printing.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"

#include <QPromise>
#include <QScopeGuard>

#include <QCoro/QCoroFuture>

namespace kobu {

namespace {

// The parameters are taken by value so that they live in this coroutine's frame until the build
// ends. The calling lambda only gets a reference to the restaurant, so its id and name are copied
// before anything waits.
QCoro::Task<GeneratedOrderPdf> orderPdfJob(OrderSummary order, OrderPdfDocumentType kind, QString restaurantId,
                                           QString restaurantName)
{
    auto work = buildOrderPdf(std::move(order), kind, std::move(restaurantId), std::move(restaurantName));
    co_return co_await std::move(work);
}

QCoro::Task<QByteArray> orderPrintJob(OrderSummary order, OrderPdfDocumentType kind, QString restaurantId,
                                      QString restaurantName)
{
    auto work = buildEscPosOrderPrintBytes(std::move(order), kind, std::move(restaurantId), std::move(restaurantName));
    co_return co_await std::move(work);
}

} // namespace

// Works as a linked queue of futures: each job leaves its own future as the tail and waits on the
// one it replaced. With A running, B waits on A's future and C on B's, so they run in the order
// asked.
QCoro::Task<bool> OrdersTabState::runDocumentJob(RestaurantAction action, std::function<QCoro::Task<bool>()> job)
{
    // The tab can be destroyed while a job waits, so the cleanup below reaches it through a
    // QPointer and not through this.
    QPointer<OrdersTabState> self(this);
    const auto done = std::make_shared<QPromise<void>>();
    done->start();
    // A default-constructed QFuture is not valid, so the first job gets a finished one to wait on.
    if (!m_documentJobsDone.isValid())
        m_documentJobsDone = QtFuture::makeReadyFuture();
    // The swap must come before the first co_await. Otherwise two requests could wait on the same
    // predecessor and run together.
    const QFuture<void> before = std::exchange(m_documentJobsDone, done->future());
    ++m_documentJobs;
    emit changed();
    // The next job starts only once this one ended, however it ends.
    const auto release = qScopeGuard([self, done] {
        done->finish();
        if (self) {
            --self->m_documentJobs;
            emit self->changed();
        }
    });
    // The restaurant is checked after the wait, not before it, because it may have changed while
    // earlier jobs ran. Returning here still runs the guard, so the queue moves on.
    co_await before;
    if (!action.current())
        co_return false;
    auto running = job();
    co_return co_await std::move(running);
}

QCoro::Task<> OrdersTabState::sendDocument(std::function<QCoro::Task<bool>(RestaurantAction)> inTurn, DocumentAudit sent)
{
    // Taken before anything waits, so the document and its audit entry belong to the restaurant
    // shown at the request, however long the queue is.
    const RestaurantAction action(*this);
    auto job = runDocumentJob(action, [inTurn, action] { return inTurn(action); });
    const bool wentOut = co_await std::move(job);
    // Printed or shared only once the printer took the job or the share ran.
    if (wentOut && action.alive())
        sent(action.restaurant());
}

// Success is a null failure, not an empty one: an error whose text is empty but not null still
// counts as failed. The result ignores whether the restaurant is still shown, so a document that
// went out after a switch is audited without a snack.
bool OrdersTabState::sayDocumentOutcome(const RestaurantAction& action, const QString& failure, const QString& failedPrefix,
                                        const QString& sentText)
{
    if (action.current()) {
        if (!failure.isNull())
            showSnack(failedPrefix + failure, true);
        else if (!sentText.isEmpty())
            showSnack(sentText);
    }
    return failure.isNull();
}

QCoro::Task<> OrdersTabState::shareGeneratedOrderPdf(PdfBuilder builder, DocumentAudit shared)
{
    return sendDocument([this, builder](RestaurantAction action) { return sharePdfInTurn(action, builder); }, std::move(shared));
}

// Ends in one of three ways: false without a word after a cancelled save or a change of
// restaurant, false with an error snack, or true with the saved message.
QCoro::Task<bool> OrdersTabState::sharePdfInTurn(RestaurantAction action, PdfBuilder builder)
{
    QString failure;
    QString saved;
    try {
        auto build = builder(action.restaurant());
        const GeneratedOrderPdf pdf = co_await std::move(build);
        // The last check before the share: a PDF built for a restaurant that is no longer shown is
        // never offered to the user.
        action.ensureCurrent();
        const QByteArray bytes = pdf.bytes;
        const QString fileName = pdf.fileName;
        auto share = shareKobuPdfTemporarilyTelling(bytes, fileName);
        const std::optional<QString> where = co_await std::move(share);
        // A Save As the user cancelled shared nothing: no entry, no word.
        if (!where)
            co_return false;
        // Said only once the file is written, with where it went.
        saved = where->isEmpty() ? QStringLiteral("PDF saved.") : QStringLiteral("PDF saved to ") + *where + QLatin1Char('.');
    } catch (const RestaurantChanged&) {
        // Handled apart from other errors so that switching restaurants ends the job without an
        // error snack.
        co_return false;
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    co_return sayDocumentOutcome(action, failure, QStringLiteral("Could not share PDF: "), saved);
}

QCoro::Task<> OrdersTabState::shareOrderDocument(OrderSummary order, OrderPdfDocumentType kind)
{
    // The job owns copies of what it reads: the tab may change restaurant meanwhile.
    return shareGeneratedOrderPdf(
        [order, kind](const RestaurantSummary& restaurant) { return orderPdfJob(order, kind, restaurant.id, restaurant.name); },
        [this, order, kind](const RestaurantSummary& restaurant) { recordDocumentAudit(restaurant, order, kind, false); });
}

namespace {

// The bytes only while the job's restaurant is still the one shown.
QCoro::Task<QByteArray> bytesWhileCurrent(RestaurantAction action, std::function<QCoro::Task<QByteArray>(const RestaurantSummary&)> builder)
{
    auto build = builder(action.restaurant());
    QByteArray bytes = co_await std::move(build);
    action.ensureCurrent();
    co_return bytes;
}

} // namespace

QCoro::Task<> OrdersTabState::printEscPosOrderBytes(PrintBuilder builder, DocumentAudit printed)
{
    return sendDocument([this, builder](RestaurantAction action) { return printBytesInTurn(action, builder); }, std::move(printed));
}

QCoro::Task<bool> OrdersTabState::printBytesInTurn(RestaurantAction action, PrintBuilder builder)
{
    QString sentThrough;
    QString failure;
    try {
        // The route receives a function and not finished bytes, so building happens inside the
        // print call and a build error lands in the same handlers as a printer error.
        auto job = printThroughActiveThermalPrinterRoute(action.id(), [action, builder] { return bytesWhileCurrent(action, builder); });
        const KobuThermalPrinterRoute route = co_await std::move(job);
        sentThrough = route.label();
    } catch (const RestaurantChanged&) {
        co_return false;
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    // The sent text is put together even after a failure, when the route label is empty;
    // sayDocumentOutcome shows it only if failure is null.
    co_return sayDocumentOutcome(action, failure, QStringLiteral("Could not print through selected printer mode: "),
                                 QStringLiteral("Print sent through ") + sentThrough + QStringLiteral("."));
}

QCoro::Task<> OrdersTabState::printOrderDocument(OrderSummary order, OrderPdfDocumentType kind)
{
    return printEscPosOrderBytes(
        [order, kind](const RestaurantSummary& restaurant) { return orderPrintJob(order, kind, restaurant.id, restaurant.name); },
        [this, order, kind](const RestaurantSummary& restaurant) { recordDocumentAudit(restaurant, order, kind, true); });
}

// Takes its place in the same queue as documents asked for by hand, and finishes only when that
// print has ended. Printer errors have already become a snack by then.
QCoro::Task<> OrdersTabState::printKotOnAccept(OrderSummary acceptedOrder)
{
    auto job = printOrderDocument(std::move(acceptedOrder), OrderPdfDocumentType::kot);
    co_await std::move(job);
}

// Admins and managers may print either kind; a cook may print the KOT but not a receipt, and other
// roles get false for both.
bool OrdersTabState::canPrintOrderDocumentType(OrderPdfDocumentType kind) const
{
    if (isAdminOrManager())
        return true;
    return kind == OrderPdfDocumentType::kot && isCook();
}

// The restaurant comes from the caller and not from m_restaurant, which may be another one by now.
// The write is detached, so the document flow does not wait for it.
void OrdersTabState::recordDocumentAudit(const RestaurantSummary& restaurant, const OrderSummary& order, OrderPdfDocumentType kind,
                                         bool printed) const
{
    const QString label = orderPdfDocumentTypeLabel(kind);
    AuditLogDetails details;
    details.entityId = order.id;
    details.newData = QVariantMap {{QStringLiteral("document_type"), label},
                                   {QStringLiteral("order_number"), order.order_number}};
    runDetached(kobuWriteAuditLog(m_access, QLatin1String(printed ? "order.bill_printed" : "order.bill_shared"),
                                  order.order_number, QStringLiteral("order"), restaurant,
                                  label + QLatin1String(printed ? " printed for " : " shared for ") + order.order_number +
                                      QStringLiteral("."),
                                  details),
                QStringLiteral("[Kobu Audit]"));
}

} // namespace kobu
