#pragma once

#include "app/shared/models/order_summary.h"
#include "app/shared/utils/row_values.h"

namespace kobu {

// The columns of an order row that every reader of a bill's order takes
// the same way: id, status, discounts, payment state and charges. The
// totals are each reader's own. at(Column::x) gives the row's value of
// column x; Column is the reader's own list of the columns it picks.
// charges(at(Column::charges)) decodes the stored charge list.
template <typename Column, typename At, typename Charges>
void readOrderBillColumns(OrderSummary& order, const At& at, const Charges& charges)
{
    order.id = stringValue(at(Column::id));
    order.status = dbStatusToUi(stringValue(at(Column::status)));
    order.discount_percent = clampPercent(at(Column::discountPercent));
    order.discount_percent_amount = doubleValue(at(Column::discountPercentAmount));
    order.discount_percent_label = stringValue(at(Column::discountPercentLabel), QStringLiteral("Discount"));
    order.flat_discount = doubleValue(at(Column::flatDiscount));
    order.flat_discount_label = stringValue(at(Column::flatDiscountLabel), QStringLiteral("Amount"));
    order.payment_completed = storedTrue(at(Column::paymentCompleted));
    order.charges = charges(at(Column::charges));
}

template <typename Column, typename At>
void readOrderBillColumns(OrderSummary& order, const At& at)
{
    readOrderBillColumns<Column>(order, at, [](const QVariant& stored) { return decodeOrderCharges(stored); });
}

} // namespace kobu
