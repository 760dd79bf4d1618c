/*
 * Sums the counter's cart and brings its lines up to date with a newly read menu. One menu item
 * can fill several lines, one per variant, so quantities are added up by menu item id while a
 * price is looked up by variant. Both refreshes share one walk that matches lines to items by id,
 * lets a callback change the line in place and collects the names the callback reports. Nothing is
 * kept between calls.
 */
#include "app/features/pos/pos_cart.h"
#include "backend/client/bill_rule.h"

#include <QHash>

#include <cmath>
#include <functional>
#include <optional>

namespace kobu {

namespace {

// Hands each line whose item is among latest to take; the names of the
// lines it changed in a way the cashier must see, in cart order.
QStringList takeFromLatest(QList<PosCartItem>& cart, const QList<MenuItemSummary>& latest,
                           const std::function<bool(PosCartItem&, const MenuItemSummary&)>& take)
{
    // The map points into latest, which must stay unchanged until the walk ends. When an id occurs
    // twice, the later item wins.
    QHash<QString, const MenuItemSummary*> byId;
    for (const MenuItemSummary& item : latest)
        byId.insert(item.id, &item);
    QStringList changed;
    for (PosCartItem& line : cart) {
        // An unknown id gives a null pointer, so a line whose item is not in latest is neither
        // changed nor named.
        const MenuItemSummary* item = byId.value(line.menuItemId);
        if (item && take(line, *item))
            changed << line.itemName;
    }
    return changed;
}

} // namespace

PosCartItem PosCartItem::copyWith(qint64 newQuantity) const
{
    PosCartItem copy = *this;
    copy.quantity = newQuantity;
    return copy;
}

OrderItemSummary PosCartItem::toOrderItem() const
{
    OrderItemSummary line;
    line.id = key;
    line.menu_item_id = menuItemId;
    line.variant_id = variantId;
    line.item_name = itemName;
    line.variant_name = variantName;
    line.unit_price = unitPrice;
    line.quantity = quantity;
    line.sac_code = sacCode;
    line.gst_percent = gstPercent;
    line.cgst_percent = cgstPercent;
    line.sgst_percent = sgstPercent;
    return line;
}

QString posCartKey(const QString& menuItemId, const QString& variantId)
{
    QString key = QStringLiteral("item-") + menuItemId;
    if (!variantId.isEmpty())
        key += QStringLiteral("-variant-") + variantId;
    return key;
}

qint64 cartQuantityForMenuItem(const QList<PosCartItem>& cart, const QString& menuItemId)
{
    qint64 total = 0;
    for (const PosCartItem& line : cart) {
        if (line.menuItemId == menuItemId)
            total += line.quantity;
    }
    return total;
}

qint64 cartTotalItems(const QList<PosCartItem>& cart)
{
    qint64 total = 0;
    for (const PosCartItem& line : cart)
        total += line.quantity;
    return total;
}

double cartSubtotal(const QList<PosCartItem>& cart)
{
    double total = 0;
    // writePosOrderDirectly stores the same billLineTotal for each line, so this sum agrees with
    // the stored line totals.
    for (const PosCartItem& line : cart)
        total += billLineTotal(line.unitPrice, line.quantity);
    return total;
}

QList<std::pair<QString, qint64>> requiredQuantities(const QList<PosCartItem>& cart)
{
    QList<std::pair<QString, qint64>> required;
    for (const PosCartItem& line : cart) {
        // Searching the list keeps the order of first appearance, which a hash would lose. Lines
        // of A with 2, B with 1 and A with 3 give A 5, then B 1.
        auto it = std::find_if(required.begin(), required.end(), [&](const auto& entry) { return entry.first == line.menuItemId; });
        if (it == required.end())
            required.append({line.menuItemId, line.quantity});
        else
            it->second += line.quantity;
    }
    return required;
}

QStringList takeLatestPrices(QList<PosCartItem>& cart, const QList<MenuItemSummary>& latest)
{
    return takeFromLatest(cart, latest, [](PosCartItem& line, const MenuItemSummary& item) {
        std::optional<double> price;
        if (line.variantId.isEmpty()) {
            price = item.base_price;
        } else {
            // The price stays empty when the variant is not among the item's, so such a line never
            // falls back to the base price.
            for (const MenuVariantSummary& variant : item.variants) {
                if (variant.id == line.variantId)
                    price = variant.price;
            }
        }
        // Compared in whole paise, so floating-point noise is no change: 99.999999 and 100 both
        // give 10000, while 100.01 gives 10001.
        if (!price || std::llround(*price * 100) == std::llround(line.unitPrice * 100))
            return false;
        line.unitPrice = *price;
        return true;
    });
}

QStringList takeLatestTaxes(QList<PosCartItem>& cart, const QList<MenuItemSummary>& latest, const KobuOrderBillGstSetting& gst)
{
    return takeFromLatest(cart, latest, [&gst](PosCartItem& line, const MenuItemSummary& item) {
        // Must be worked out before the line's old rate is overwritten below. With GST off it is
        // false, yet the line still takes the new code and rates.
        const bool billedOtherwise = gst.enabled && std::llround(item.gst_percent * 1000) != std::llround(line.gstPercent * 1000);
        line.sacCode = item.sac_code;
        line.gstPercent = item.gst_percent;
        // Both shares are worked out again even at an unchanged rate, so a changed split reaches
        // the line without its name being reported.
        line.cgstPercent = billTaxPercentFromSplit(item.gst_percent, gst.cgstSplitPercent);
        line.sgstPercent = billTaxPercentFromSplit(item.gst_percent, gst.sgstSplitPercent);
        return billedOtherwise;
    });
}

} // namespace kobu
