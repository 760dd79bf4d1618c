#pragma once

#include <QString>

// An order line's name as stored and its variant. The till names a
// variant's line after both ("Veg Biryani - Full" with variant "Full"), so a
// surface that shows the variant must not add it to a name that holds it.
namespace kobu {

// The stored name, white space collapsed, without a trailing copy of its
// variant: "- Variant" or "(Variant)", ignoring case ("Tea (Masala)" with
// "masala" is "Tea"). The stored name, trimmed, when nothing is left.
QString orderLineNameWithoutVariant(const QString& itemName, const QString& variantName);
// The stored name ends with its variant (as above).
bool orderLineNameHoldsVariant(const QString& itemName, const QString& variantName);
// The name with its variant once: the stored name (trimmed) when it holds
// it, else the name, " - " and the variant; the name alone without one.
QString orderLineNameWithVariant(const QString& itemName, const QString& variantName);

} // namespace kobu
