#pragma once

#include "app/shared/utils/typed_number.h"

#include "app/shared/models/order_summary.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <optional>

namespace kobu {

struct OrderEditFields;

// The money of an edit, shared by the editor's totals and its save.
struct OrderEditFigures {
    double subtotal = 0;
    QList<OrderChargeLine> keptCharges; // amount above 0, automatic GST recomputed
    double chargesTotal = 0;
    double percent = 0;
    double percentAmount = 0;
    double flatDiscount = 0;
    double grandTotal = 0;
};

// The automatic GST line follows the edited lines (their stored rates), so
// the saved bill never carries the tax of lines that are gone.
OrderEditFigures orderEditFigures(const QList<OrderItemSummary>& items, const QList<OrderChargeLine>& charges,
                                  const OrderEditFields& fields);

// A typed charge amount: a number above 0; anything else is refused.
std::optional<double> orderEditChargeAmount(const QString& text);
// The refusal of a typed discount that is not a number in its range (a
// percentage from 0 to 100, a flat amount of 0 or more; blank is none),
// at its field ("Percent Discount" or "Flat Discount Amount", as the editor
// names them). Until it is mended the discount takes nothing off.
std::optional<TypedFieldRefusal> orderEditDiscountRefusal(const OrderEditFields& fields);

// 10 -> "10", 12.5 -> "12.50".
QString cleanNumber(double number);
// prefix-<microseconds since the epoch>-<unique token>
QString localId(const QString& prefix);

QString orderEditItemKey(const OrderItemSummary& line);
QString orderEditItemLabel(const OrderItemSummary& line);
QVariantList orderItemsAuditRows(const QList<OrderItemSummary>& lines);
// The changes in words; the figures carry the kept charge lines, the new
// percent, flat discount and grand total.
QString orderEditAuditSummary(const OrderSummary& order, const QList<OrderItemSummary>& editedLines,
                              const OrderEditFigures& figures);

} // namespace kobu
