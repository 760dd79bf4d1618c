/*
 * Turns typed text, recipe lines and variant prices into the values the menu forms store, send and
 * log. Recipe lines take two routes: velorRecipeParams builds the rows for the procedure, while
 * the audit functions first turn drafts or stored rows into AuditPiece values and then into sorted
 * rows or one joined text. Both routes filter with isValidVelorLine and fill the same defaults, so
 * the log describes the lines that are sent. The typed readers return no value for refused text
 * and leave the message to the caller.
 */
#include "app/features/menu/menu_item_rules.h"

#include "app/shared/utils/row_values.h"
#include "app/shared/utils/typed_number.h"
#include "backend/client/stock_units.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace kobu {

namespace {

// Text of spaces only counts as empty; the fallback is returned as given, without trimming.
QString trimmedOr(const QString& text, const QString& fallback)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? fallback : trimmed;
}

// One recipe line in both audit forms. The sort key is the lower-cased ingredient name and orders
// the rows only; joinedLines sorts by the text itself.
struct AuditPiece {
    QVariantMap row;
    QString line;
    QString sortKey;
};

AuditPiece auditPiece(const QList<InventoryItemSummary>& items, const QString& stockId, double quantity, const QString& unit,
                      const QString& usage, const QString& appliesTo)
{
    // Covers two cases with one fallback: an id missing from the list, and a listed item whose
    // name is blank.
    const QString name = trimmedOr(inventoryItemName(items, stockId.trimmed()), QStringLiteral("Stock item"));
    return {velorRecipeAuditRow(name, stockId, quantity, unit, usage, appliesTo),
            velorRecipeAuditLine(name, quantity, unit, usage, appliesTo), name.toLower()};
}

QVariantList sortedRows(QList<AuditPiece> pieces)
{
    // The list is a copy, so the caller's order stays as it was. A stable sort keeps lines with
    // the same name in their given order, for example two Rice lines for different channels.
    std::stable_sort(pieces.begin(), pieces.end(), [](const AuditPiece& a, const AuditPiece& b) { return a.sortKey < b.sortKey; });
    QVariantList rows;
    for (const AuditPiece& piece : pieces)
        rows.append(piece.row);
    return rows;
}

QString joinedLines(const QList<AuditPiece>& pieces)
{
    QStringList lines;
    for (const AuditPiece& piece : pieces)
        lines.append(piece.line);
    if (lines.isEmpty())
        return QStringLiteral("None");
    // Compares whole lines, so the quantity text decides between lines of one ingredient: "Rice 10
    // g" comes before "Rice 5 g" because 1 sorts before 5. The order can therefore differ from
    // that of sortedRows.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return lines.join(QStringLiteral(", "));
}

QList<AuditPiece> draftPieces(const QList<MenuInventoryRecipeDraft>& lines, const QList<InventoryItemSummary>& items)
{
    QList<AuditPiece> pieces;
    for (const MenuInventoryRecipeDraft& line : lines) {
        if (isValidVelorLine(line))
            pieces.append(auditPiece(items, line.inventory_item_id, line.quantity, line.unit, line.usage_type, line.applies_to));
    }
    return pieces;
}

QList<AuditPiece> summaryPieces(const QList<MenuInventoryRecipeSummary>& rows, const QList<InventoryItemSummary>& items)
{
    QList<AuditPiece> pieces;
    for (const MenuInventoryRecipeSummary& row : rows) {
        // Stored rows are converted to drafts so that both sides of a change pass the same
        // validity rule; inactive rows are left out as well.
        if (row.is_active && isValidVelorLine(MenuInventoryRecipeDraft::fromSummary(row)))
            pieces.append(auditPiece(items, row.inventory_item_id, row.quantity, row.unit, row.usage_type, row.applies_to));
    }
    return pieces;
}

// Returns no value when no variant qualifies, which keeps that case apart from a real lowest price
// of 0.
std::optional<double> lowestAtOrAboveZero(const QList<MenuVariantSummary>& variants, bool availableOnly)
{
    std::optional<double> lowest;
    for (const MenuVariantSummary& variant : variants) {
        // Written as a negated >= so that a NaN price is skipped too; a plain price < 0 would let
        // it through.
        if ((availableOnly && !variant.is_available) || !(variant.price >= 0))
            continue;
        if (!lowest || variant.price < *lowest)
            lowest = variant.price;
    }
    return lowest;
}

} // namespace

// An empty result means no image, while a refused one throws, so callers must handle the two
// separately.
std::optional<QString> readStorageImageInput(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    if (isBase64DataImage(trimmed))
        throw std::invalid_argument("Embedded image data is disabled. Use Pick & Upload so the image is stored securely as a "
                                    "cacheable file.");
    return trimmed;
}

QString menuImageStoragePath(const QString& restaurantId, const QString& itemId, qint64 epochMs, const QString& extension)
{
    // Only the item id passes through safeStorageSegment; the restaurant id and the extension go
    // in unchanged, so the extension is given without its dot. Restaurant r1, blank item id, 1700
    // and jpg give r1/menu/new/1700.jpg, as long as the segment helper leaves "new" alone.
    const QString segment = safeStorageSegment(itemId.trimmed().isEmpty() ? QStringLiteral("new") : itemId);
    return restaurantId + QStringLiteral("/menu/") + segment + QLatin1Char('/') + QString::number(epochMs) + QLatin1Char('.')
        + extension;
}

qint64 roundedKilobytes(qint64 bytes)
{
    // Dividing as double keeps the fraction for rounding: 1536 bytes are 1.5 and give 2, while 511
    // bytes give 0.
    return qint64(std::lround(double(bytes) / 1024.0));
}

bool isValidVelorLine(const MenuInventoryRecipeDraft& line)
{
    // A NaN quantity fails the > 0 test as well, so it is never sent or logged.
    return !line.inventory_item_id.trimmed().isEmpty() && line.quantity > 0 && !line.unit.trimmed().isEmpty();
}

QStringList velorUnitsFor(const QString& baseUnit)
{
    static const QStringList fixedUnits{
        QStringLiteral("mg"),     QStringLiteral("g"),      QStringLiteral("kg"),    QStringLiteral("oz"),
        QStringLiteral("lb"),     QStringLiteral("ml"),     QStringLiteral("l"),     QStringLiteral("litre"),
        QStringLiteral("pcs"),    QStringLiteral("dozen"),  QStringLiteral("packet"), QStringLiteral("box"),
        QStringLiteral("bag"),    QStringLiteral("bottle"), QStringLiteral("tin"),   QStringLiteral("roll"),
        QStringLiteral("crate"),  QStringLiteral("cylinder")};
    // The base unit is offered even when it is not among the fixed units, and the loop skips it so
    // it does not appear twice. The amount 1 is only a probe: what counts is whether a conversion
    // exists, not its result.
    QStringList units{baseUnit};
    for (const QString& unit : fixedUnits) {
        // A unit the store cannot turn into the base unit would fail the save.
        if (unit != baseUnit && convertStockUnit(1, unit, baseUnit))
            units.append(unit);
    }
    return units;
}

// The pointer refers into the caller's list, so it must not be kept after that list changes or
// goes away. Ids are compared exactly, without trimming; no match gives nullptr.
const InventoryItemSummary* findInventoryItem(const QList<InventoryItemSummary>& items, const QString& id)
{
    for (const InventoryItemSummary& item : items) {
        if (item.id == id)
            return &item;
    }
    return nullptr;
}

QString inventoryItemName(const QList<InventoryItemSummary>& items, const QString& id)
{
    const InventoryItemSummary* item = findInventoryItem(items, id);
    return item ? item->name : QStringLiteral("Stock item");
}

QString velorLineText(const MenuInventoryRecipeDraft& line, const QList<InventoryItemSummary>& items)
{
    return inventoryItemName(items, line.inventory_item_id) + QStringLiteral(" • ") + kobuCompactQuantity(line.quantity)
        + QLatin1Char(' ') + line.unit + QStringLiteral(" • ") + kobuVelorUsageTypeLabel(line.usage_type.trimmed().toLower());
}

QString exactQuantityText(double quantity)
{
    // Zero is handled apart so that negative zero also reads "0"; NaN and infinity give an empty
    // text.
    if (!std::isfinite(quantity) || quantity == 0)
        return quantity == 0 ? QStringLiteral("0") : QString();
    return QString::number(quantity, 'g', QLocale::FloatingPointShortest);
}

QVariantList velorRecipeParams(const QList<MenuInventoryRecipeDraft>& lines)
{
    QVariantList params;
    for (const MenuInventoryRecipeDraft& line : lines) {
        if (!isValidVelorLine(line))
            continue;
        // Notes of spaces only are sent as null rather than as an empty string.
        const QString notes = line.notes.trimmed();
        params.append(QVariantMap{{QStringLiteral("inventory_item_id"), line.inventory_item_id.trimmed()},
                                  {QStringLiteral("usage_type"), trimmedOr(line.usage_type, QStringLiteral("ingredient"))},
                                  {QStringLiteral("applies_to"), trimmedOr(line.applies_to, QStringLiteral("all"))},
                                  {QStringLiteral("quantity"), line.quantity},
                                  {QStringLiteral("unit"), line.unit.trimmed()},
                                  {QStringLiteral("notes"), notes.isEmpty() ? QVariant() : QVariant(notes)}});
    }
    return params;
}

// Uses the same trimming and defaults as velorRecipeParams, so a logged row matches the sent one;
// notes are not logged.
QVariantMap velorRecipeAuditRow(const QString& ingredientName, const QString& inventoryItemId, double quantity,
                                const QString& unit, const QString& usageType, const QString& appliesTo)
{
    return {{QStringLiteral("inventory_item_id"), inventoryItemId.trimmed()},
            {QStringLiteral("ingredient_name"), trimmedOr(ingredientName, QStringLiteral("Stock item"))},
            {QStringLiteral("quantity"), quantity},
            {QStringLiteral("unit"), unit.trimmed()},
            {QStringLiteral("usage_type"), trimmedOr(usageType, QStringLiteral("ingredient"))},
            {QStringLiteral("applies_to"), trimmedOr(appliesTo, QStringLiteral("all"))}};
}

QString velorRecipeAuditLine(const QString& ingredientName, double quantity, const QString& unit, const QString& usageType,
                             const QString& appliesTo)
{
    const QString channel = kobuVelorAppliesToLabel(appliesTo.trimmed());
    QString text = trimmedOr(ingredientName, QStringLiteral("Stock item")) + QLatin1Char(' ') + kobuCompactQuantity(quantity)
        + QLatin1Char(' ') + unit + QStringLiteral(" (") + kobuVelorUsageTypeLabel(trimmedOr(usageType, QStringLiteral("ingredient")));
    // The channel is added only when it narrows the line. The test is on the label, not the stored
    // value, so it depends on kobuVelorAppliesToLabel giving exactly "All".
    if (channel != QLatin1String("All"))
        text += QStringLiteral(" / ") + channel;
    return text + QLatin1Char(')');
}

QVariantList velorRecipeDraftAuditRows(const QList<MenuInventoryRecipeDraft>& lines, const QList<InventoryItemSummary>& items)
{
    return sortedRows(draftPieces(lines, items));
}

QString velorRecipeDraftAuditText(const QList<MenuInventoryRecipeDraft>& lines, const QList<InventoryItemSummary>& items)
{
    return joinedLines(draftPieces(lines, items));
}

// Gives rows of the same shape and order as the draft version, so the stored lines and their
// replacements can be compared directly.
QVariantList velorRecipeSummaryAuditRows(const QList<MenuInventoryRecipeSummary>& rows,
                                         const QList<InventoryItemSummary>& items)
{
    return sortedRows(summaryPieces(rows, items));
}

QString velorRecipeSummaryAuditText(const QList<MenuInventoryRecipeSummary>& rows, const QList<InventoryItemSummary>& items)
{
    return joinedLines(summaryPieces(rows, items));
}

QList<MenuInventoryRecipeSummary> itemVelorRecipes(const QList<MenuInventoryRecipeSummary>& recipes, const QString& itemId)
{
    QList<MenuInventoryRecipeSummary> found;
    for (const MenuInventoryRecipeSummary& recipe : recipes) {
        // Variant lines are left out even when they carry the same item id; variantVelorRecipes
        // finds those.
        if (recipe.menu_item_id == itemId && recipe.menu_variant_id.trimmed().isEmpty() && recipe.is_active)
            found.append(recipe);
    }
    return found;
}

QList<MenuInventoryRecipeSummary> variantVelorRecipes(const QList<MenuInventoryRecipeSummary>& recipes,
                                                      const QString& variantId)
{
    QList<MenuInventoryRecipeSummary> found;
    for (const MenuInventoryRecipeSummary& recipe : recipes) {
        // Without the empty check, a blank variant id would match the item-level lines, whose
        // variant id is blank too.
        if (!variantId.isEmpty() && recipe.menu_variant_id == variantId && recipe.is_active)
            found.append(recipe);
    }
    return found;
}

double lowestPriceForVariants(const QList<MenuVariantSummary>& variants, double fallback)
{
    if (variants.isEmpty())
        return fallback < 0 ? 0 : fallback;
    // Tests whether a price was found, not its amount, so a free variant at 0 wins. With 220
    // unavailable and 250 available the result is 250; with both unavailable the next step gives
    // 220.
    if (const auto available = lowestAtOrAboveZero(variants, true))
        return *available;
    if (const auto any = lowestAtOrAboveZero(variants, false))
        return *any;
    // Reached when there are variants but none has a price of 0 or above; here the fallback is
    // returned as it is.
    return fallback;
}

std::optional<double> typedMenuPrice(const QString& text)
{
    return readTypedNumber(text, TypedNumberField::money(0));
}

std::optional<double> typedMenuGstPercent(const QString& text)
{
    const std::optional<double> percent = readTypedNumber(text, TypedNumberField::percent(5));
    // Rounding happens only after the text was accepted, so a refused text stays without a value.
    return percent ? std::optional<double>(kobuCleanGstPercent(*percent)) : std::nullopt;
}

std::optional<qint64> typedMenuStockCount(const QString& text)
{
    const std::optional<double> count = readTypedNumber(text, TypedNumberField::count(0));
    // The cast would drop a fraction, so it relies on the count field accepting whole numbers
    // only.
    return count ? std::optional<qint64>(qint64(*count)) : std::nullopt;
}

std::optional<double> typedVelorQuantity(const QString& text)
{
    // Unlike the other typed readers, this one passes no default for blank text.
    return readTypedNumber(text, TypedNumberField::aboveZero());
}

} // namespace kobu
