/*
 * Runs one table of item and variant names through the three order-line name functions, so
 * detecting, adding and removing a variant are all checked against the same input.
 */
#include "app/shared/utils/order_line_names.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

// The till names a variant's line "Item - Variant"; a name that holds its
// variant shows it once, one that does not gets it added.
TEST(OrderLineNames, AVariantIsNamedOnce)
{
    // Containing the variant's letters is not enough: "Cold Coffee - XLarge" ends in "Large" but
    // does not hold it, so the variant is added and nothing is cut. Case and outer spaces are
    // ignored in the match. "(Large)" does hold its variant yet stays whole, as cutting it would
    // leave a line without a name.
    const struct {
        const char* item;
        const char* variant;
        bool holds;
        const char* withVariant;
        const char* withoutVariant;
    } cases[] = {
        {"Veg Biryani - Full", "Full", true, "Veg Biryani - Full", "Veg Biryani"},
        {"  Veg  Biryani -Full ", "full", true, "Veg  Biryani -Full", "Veg Biryani"},
        {"Veg Biryani", "Full", false, "Veg Biryani - Full", "Veg Biryani"},
        {"Tea (Masala)", "masala", true, "Tea (Masala)", "Tea"},
        {"Cold Coffee - XLarge", "Large", false, "Cold Coffee - XLarge - Large", "Cold Coffee - XLarge"},
        {"Fullmoon Cake", "Full", false, "Fullmoon Cake - Full", "Fullmoon Cake"},
        {"Paneer Tikka", "", false, "Paneer Tikka", "Paneer Tikka"},
        {"(Large)", "Large", true, "(Large)", "(Large)"},
        {"Chai - Ílaichi", "ílaichi", true, "Chai - Ílaichi", "Chai"},
    };
    for (const auto& c : cases) {
        const QString item = QString::fromUtf8(c.item);
        const QString variant = QString::fromUtf8(c.variant);
        EXPECT_EQ(orderLineNameHoldsVariant(item, variant), c.holds) << c.item;
        EXPECT_EQ(orderLineNameWithVariant(item, variant), QString::fromUtf8(c.withVariant)) << c.item;
        EXPECT_EQ(orderLineNameWithoutVariant(item, variant), QString::fromUtf8(c.withoutVariant)) << c.item;
    }
}

} // namespace
} // namespace kobu
