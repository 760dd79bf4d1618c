/*
 * Compares an item with what its edit sheet handed back, then turns the differences into audit
 * entries. menuItemEditChanges settles the values to be written and sets one flag per field;
 * menuItemEditAuditEntries reads those flags and does not compare again. Both must therefore get
 * the same item and result, and the changes must be recomputed whenever the result is altered.
 * Neither function writes anything or keeps state.
 */
#include "app/features/menu/menu_item_edit_changes.h"

#include "app/features/menu/menu_item_rules.h"
#include "app/shared/utils/row_values.h"

#include <cmath>

namespace kobu {

MenuItemEditChanges menuItemEditChanges(const MenuItemSummary& item, const MenuItemEditResult& result,
                                        const QString& inHouseCategoryName, bool complianceCodes,
                                        std::optional<QString> newImage)
{
    MenuItemEditChanges changes;
    changes.complianceCodes = complianceCodes;
    changes.newCategory = normalizeCategoryName(result.category);
    // Stock is only compared and recorded for an item that tracks it and whose new category is not
    // the in-house one, so moving an item in-house also stops its typed count from being written.
    changes.regular = item.stock_enabled && changes.newCategory != normalizeCategoryName(inHouseCategoryName);
    // Removal counts only if the item had an image. It also wins over a new image, which is then
    // left unset, so the two flags cannot both be true.
    changes.imageRemoved = result.imageRemoved && !item.image_url.trimmed().isEmpty();
    if (!changes.imageRemoved)
        changes.newImage = std::move(newImage);
    // A regular item with no stock is written as unavailable whatever the switch says: count 0
    // with available true gives false. For other items the count is ignored and the switch
    // decides.
    changes.writtenAvailable = changes.regular && result.stockCount == 0 ? false : result.available;

    changes.name = result.name.trimmed() != item.name.trimmed();
    changes.category = changes.newCategory != normalizeCategoryName(item.category);
    changes.description = result.description.trimmed() != item.description.trimmed();
    // Prices are doubles, so a difference within the tolerance counts as no change; the GST
    // percent is compared the same way.
    changes.price = std::fabs(result.price - item.base_price) > kPriceTolerance;
    // Compares the value to be written, not the switch, so typing stock 0 for an available item is
    // also an availability change.
    changes.availability = changes.writtenAvailable != item.is_available;
    changes.vavuType = normalizeVavuType(result.vavuType) != normalizeVavuType(item.vavu_type);
    // Without a new image there is no upload, so a field left blank without a removal does not
    // touch the stored image.
    changes.imageUploaded = changes.newImage && *changes.newImage != item.image_url;
    changes.imageChanged = changes.imageRemoved || changes.imageUploaded;
    changes.stock = changes.regular && result.stockCount != item.stock_count;
    // The tax codes count only when the caller allows them, and they stay out of anyItemChange()
    // because each gets its own audit entry.
    changes.sac = complianceCodes && result.sacCode != item.sac_code;
    changes.gst = complianceCodes && std::fabs(result.gstPercent - item.gst_percent) > kPriceTolerance;
    return changes;
}

QList<MenuAuditEntry> menuItemEditAuditEntries(const MenuItemSummary& item, const MenuItemEditResult& result,
                                               const MenuItemEditChanges& changes)
{
    QList<MenuAuditEntry> entries;
    if (changes.anyItemChange()) {
        MenuAuditEntry entry;
        // Price is missing from this list because the price action is chosen before stockOnly is
        // looked at. Going from stock 5 to 0 on an available item also flips availability, so it
        // is logged as menu.item.updated and not as a stock change.
        const bool stockOnly = changes.stock && !(changes.name || changes.category || changes.description
                                                  || changes.availability || changes.vavuType || changes.imageChanged);
        if (changes.imageRemoved)
            entry.action = QStringLiteral("menu.image.removed");
        else if (changes.price)
            entry.action = QStringLiteral("menu.price.changed");
        else if (stockOnly)
            entry.action = QStringLiteral("menu.item.stock_count_changed");
        else
            entry.action = QStringLiteral("menu.item.updated");
        // The summary is chosen in its own order, where a new image comes before the price. An
        // edit of both has the action menu.price.changed and the summary of an image change.
        if (changes.imageRemoved)
            entry.summary = QStringLiteral("Image removed from ") + item.name + QLatin1Char('.');
        else if (changes.imageUploaded)
            entry.summary = QStringLiteral("Image changed for ") + item.name + QLatin1Char('.');
        else if (entry.action == QLatin1String("menu.item.stock_count_changed"))
            entry.summary = item.name + QStringLiteral(" stock changed from ") + QString::number(item.stock_count)
                + QStringLiteral(" to ") + QString::number(result.stockCount) + QLatin1Char('.');
        else
            entry.summary = QStringLiteral("Menu item ") + item.name + QStringLiteral(" edited.");
        entry.entityLabel = result.name;
        QVariantMap oldData{{QStringLiteral("name"), item.name},
                            {QStringLiteral("category"), item.category},
                            {QStringLiteral("price"), item.base_price},
                            {QStringLiteral("is_available"), item.is_available},
                            {QStringLiteral("vavu_type"), item.vavu_type},
                            {QStringLiteral("image_url"), item.image_url}};
        QVariantMap newData{{QStringLiteral("name"), result.name},
                            {QStringLiteral("category"), result.category},
                            {QStringLiteral("price"), result.price},
                            {QStringLiteral("is_available"), changes.writtenAvailable},
                            {QStringLiteral("vavu_type"), result.vavuType},
                            {QStringLiteral("image_changed"), changes.imageChanged},
                            {QStringLiteral("image_removed"), changes.imageRemoved},
                            {QStringLiteral("image_uploaded"), changes.imageUploaded},
                            {QStringLiteral("image_url"), changes.newImage ? QVariant(*changes.newImage) : QVariant()}};
        // The count is recorded for a regular item even when it did not change; for others the key
        // is left out so that an ignored count is not logged.
        if (changes.regular) {
            oldData.insert(QStringLiteral("stock_count"), item.stock_count);
            newData.insert(QStringLiteral("stock_count"), result.stockCount);
        }
        entry.details.entityId = item.id;
        entry.details.oldData = oldData;
        entry.details.newData = newData;
        entries.append(entry);
    }
    // Gives an empty code a visible word, so the sentence reads "from blank to 1234" and not with
    // a gap.
    const auto blankOr = [](const QString& text) {
        const QString trimmed = text.trimmed();
        return trimmed.isEmpty() ? QStringLiteral("blank") : trimmed;
    };
    // Independent of the entry above: an edit of name, SAC and GST together gives three entries,
    // and one of SAC alone gives just this one.
    if (changes.sac) {
        MenuAuditEntry entry;
        entry.action = QStringLiteral("menu.item.sac_changed");
        entry.entityLabel = result.name;
        entry.summary = result.name + QStringLiteral(" SAC value changed from ") + blankOr(item.sac_code) + QStringLiteral(" to ")
            + blankOr(result.sacCode) + QLatin1Char('.');
        entry.details.entityId = item.id;
        entry.details.oldData = QVariantMap{{QStringLiteral("name"), item.name}, {QStringLiteral("sac_code"), item.sac_code}};
        entry.details.newData = QVariantMap{{QStringLiteral("name"), result.name}, {QStringLiteral("sac_code"), result.sacCode}};
        entry.details.metadata = QVariantMap{{QStringLiteral("operation"), QStringLiteral("sac_changed")}};
        entries.append(entry);
    }
    if (changes.gst) {
        MenuAuditEntry entry;
        entry.action = QStringLiteral("menu.item.gst_changed");
        entry.entityLabel = result.name;
        entry.summary = result.name + QStringLiteral(" GST changed from ") + kobuPercentDisplayText(item.gst_percent)
            + QStringLiteral(" to ") + kobuPercentDisplayText(result.gstPercent) + QLatin1Char('.');
        entry.details.entityId = item.id;
        entry.details.oldData = QVariantMap{{QStringLiteral("name"), item.name}, {QStringLiteral("gst_percent"), item.gst_percent}};
        entry.details.newData =
            QVariantMap{{QStringLiteral("name"), result.name}, {QStringLiteral("gst_percent"), result.gstPercent}};
        entry.details.metadata = QVariantMap{{QStringLiteral("operation"), QStringLiteral("gst_changed")}};
        entries.append(entry);
    }
    return entries;
}

} // namespace kobu
