#pragma once

#include "app/shared/models/inventory_records.h"
#include "app/shared/models/menu_records.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The rules the item forms, the edit sheet and their saves share: image
// references, recipe lines and their audit texts, and variant prices.
namespace kobu {

// The image reference to store: none for blank text, else the trimmed text.
// Inline data images are refused (std::invalid_argument with the message).
std::optional<QString> readStorageImageInput(const QString& text);
// "<restaurant>/menu/<item segment or new>/<ms>.<extension>".
QString menuImageStoragePath(const QString& restaurantId, const QString& itemId, qint64 epochMs,
                             const QString& extension = QStringLiteral("jpg"));
// Sizes for the upload message: bytes to whole KB, halves away from zero.
qint64 roundedKilobytes(qint64 bytes);

// A line is sent only with a stock item, a quantity above 0 and a unit.
bool isValidVelorLine(const MenuInventoryRecipeDraft& line);
// What the line dialog offers: the base unit first, then those of the fixed
// units the store converts to it (its dimension: mass, volume or count).
QStringList velorUnitsFor(const QString& baseUnit);
QString inventoryItemName(const QList<InventoryItemSummary>& items, const QString& id);
const InventoryItemSummary* findInventoryItem(const QList<InventoryItemSummary>& items, const QString& id);
// "Paneer • 150 g • Ingredient", as the ingredient boxes list a line.
QString velorLineText(const MenuInventoryRecipeDraft& line, const QList<InventoryItemSummary>& items);
// The exact stored quantity as the line dialog pre-fills it: the shortest
// text that reads back as the same number.
QString exactQuantityText(double quantity);

// The procedure's p_recipes: the valid lines, trimmed and defaulted.
QVariantList velorRecipeParams(const QList<MenuInventoryRecipeDraft>& lines);
QVariantMap velorRecipeAuditRow(const QString& ingredientName, const QString& inventoryItemId, double quantity,
                                const QString& unit, const QString& usageType, const QString& appliesTo);
QString velorRecipeAuditLine(const QString& ingredientName, double quantity, const QString& unit, const QString& usageType,
                             const QString& appliesTo);
QVariantList velorRecipeDraftAuditRows(const QList<MenuInventoryRecipeDraft>& lines, const QList<InventoryItemSummary>& items);
QString velorRecipeDraftAuditText(const QList<MenuInventoryRecipeDraft>& lines, const QList<InventoryItemSummary>& items);
QVariantList velorRecipeSummaryAuditRows(const QList<MenuInventoryRecipeSummary>& rows,
                                         const QList<InventoryItemSummary>& items);
QString velorRecipeSummaryAuditText(const QList<MenuInventoryRecipeSummary>& rows, const QList<InventoryItemSummary>& items);

// The active item-level lines of an item, and the active lines of a variant.
QList<MenuInventoryRecipeSummary> itemVelorRecipes(const QList<MenuInventoryRecipeSummary>& recipes, const QString& itemId);
QList<MenuInventoryRecipeSummary> variantVelorRecipes(const QList<MenuInventoryRecipeSummary>& recipes,
                                                      const QString& variantId);

// A typed price: blank is 0, a number of 0 or more is itself; any other
// text is no price, and the form refuses it with kInvalidPriceMessage.
std::optional<double> typedMenuPrice(const QString& text);
inline constexpr const char* kInvalidPriceMessage = "Enter a valid price.";
// A typed GST %: blank is the default 5, else a number from 0 to 100 (kept
// to 2 decimals); anything else is refused with kInvalidGstPercentMessage.
std::optional<double> typedMenuGstPercent(const QString& text);
inline constexpr const char* kInvalidGstPercentMessage = "Enter a valid GST percentage between 0 and 100.";
// A typed stock count: blank is 0, else a whole number of 0 or more.
std::optional<qint64> typedMenuStockCount(const QString& text);
inline constexpr const char* kInvalidStockCountMessage = "Enter a valid stock count: a whole number, 0 or more.";
// A typed recipe quantity: a number above 0.
std::optional<double> typedVelorQuantity(const QString& text);
inline constexpr const char* kInvalidVelorQuantityMessage = "Enter a quantity used per sale above 0.";

// Price and percent changes of 0.001 or less do not count. The slack keeps
// binary rounding out of it: 220.001 - 220 is a hair above 0.001.
inline constexpr double kPriceTolerance = 0.001 + 1e-9;

// The price variants give their item: the cheapest available one at 0 or
// above, else the cheapest of all, else the fallback (0 without variants
// when the fallback is negative).
double lowestPriceForVariants(const QList<MenuVariantSummary>& variants, double fallback);

} // namespace kobu
