#pragma once

#include <QVariantMap>

namespace kobu::test {

// The parameters of one POS order of a single line, as the POS tab sends them.
inline QVariantMap posOrderParams(const QString& restaurantId, const QString& itemId, const QString& note)
{
    return {{"p_restaurant_id", restaurantId},
            {"p_order_type", "dine_in"},
            {"p_customer_note", note},
            {"p_customer_name", QVariant()},
            {"p_customer_phone", QVariant()},
            {"p_delivery_address", QVariant()},
            {"p_items", QVariantList{QVariantMap{{"menu_item_id", itemId}, {"variant_id", QVariant()}, {"quantity", 1}}}},
            {"p_charges", QVariantList{}},
            {"p_discount_percent", 0},
            {"p_discount_percent_label", "Discount"},
            {"p_flat_discount", 0},
            {"p_flat_discount_label", "Discount"}};
}

} // namespace kobu::test
