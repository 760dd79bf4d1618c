#include "app/features/orders/orders_tab_state.h"

#include "app/features/orders/order_documents.h"
#include "app/features/orders/order_printing.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"

namespace kobu {

namespace {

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

void OrdersTabState::setDocumentBusy(bool busy)
{
    m_isDocumentBusy = busy;
    emit changed();
}

QCoro::Task<> OrdersTabState::shareGeneratedOrderPdf(std::function<QCoro::Task<GeneratedOrderPdf>()> builder)
{
    if (m_isDocumentBusy)
        co_return;
    QPointer<OrdersTabState> self(this);
    setDocumentBusy(true);
    QString failure;
    try {
        auto build = builder();
        const GeneratedOrderPdf pdf = co_await std::move(build);
        const QByteArray bytes = pdf.bytes;
        const QString fileName = pdf.fileName;
        auto share = shareKobuPdfTemporarily(bytes, fileName);
        co_await std::move(share);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    if (!failure.isNull())
        showSnack(QStringLiteral("Could not share PDF: ") + failure, true);
    setDocumentBusy(false);
}

QCoro::Task<> OrdersTabState::shareOrderDocument(OrderSummary order, OrderPdfDocumentType kind)
{
    QPointer<OrdersTabState> self(this);
    const RestaurantSummary restaurant = m_restaurant;
    // The job owns copies of what it reads: the tab may change restaurant meanwhile.
    auto job = shareGeneratedOrderPdf([order, kind, restaurant] {
        return orderPdfJob(order, kind, restaurant.id, restaurant.name);
    });
    co_await std::move(job);
    if (self)
        recordDocumentAudit(order, kind, false);
}

QCoro::Task<> OrdersTabState::printEscPosOrderBytes(std::function<QCoro::Task<QByteArray>()> builder)
{
    if (m_isDocumentBusy)
        co_return;
    QPointer<OrdersTabState> self(this);
    setDocumentBusy(true);
    const QString restaurantId = m_restaurant.id;
    QString sentThrough;
    QString failure;
    try {
        auto job = printThroughActiveThermalPrinterRoute(restaurantId, std::move(builder));
        const KobuThermalPrinterRoute route = co_await std::move(job);
        sentThrough = route.label();
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (!self)
        co_return;
    if (failure.isNull())
        showSnack(QStringLiteral("Print sent through ") + sentThrough + QStringLiteral("."));
    else
        showSnack(QStringLiteral("Could not print through selected printer mode: ") + failure, true);
    setDocumentBusy(false);
}

QCoro::Task<> OrdersTabState::printOrderDocument(OrderSummary order, OrderPdfDocumentType kind)
{
    QPointer<OrdersTabState> self(this);
    const RestaurantSummary restaurant = m_restaurant;
    auto job = printEscPosOrderBytes([order, kind, restaurant] {
        return orderPrintJob(order, kind, restaurant.id, restaurant.name);
    });
    co_await std::move(job);
    if (self)
        recordDocumentAudit(order, kind, true);
}

QCoro::Task<> OrdersTabState::printKotOnAccept(OrderSummary acceptedOrder)
{
    auto job = printOrderDocument(std::move(acceptedOrder), OrderPdfDocumentType::kot);
    co_await std::move(job);
}

bool OrdersTabState::canPrintOrderDocumentType(OrderPdfDocumentType kind) const
{
    if (isAdminOrManager())
        return true;
    return kind == OrderPdfDocumentType::kot && isCook();
}

void OrdersTabState::recordDocumentAudit(const OrderSummary& order, OrderPdfDocumentType kind, bool printed) const
{
    const QString label = orderPdfDocumentTypeLabel(kind);
    AuditLogDetails details;
    details.entityId = order.id;
    details.newData = QVariantMap {{QStringLiteral("document_type"), label},
                                   {QStringLiteral("order_number"), order.order_number}};
    runDetached(kobuWriteAuditLog(m_access, QLatin1String(printed ? "order.bill_printed" : "order.bill_shared"),
                                  order.order_number, QStringLiteral("order"), m_restaurant,
                                  label + QLatin1String(printed ? " printed for " : " shared for ") + order.order_number +
                                      QStringLiteral("."),
                                  details),
                QStringLiteral("[Kobu Audit]"));
}

} // namespace kobu
