/*
 * Holds the edit sheet's typed texts and checks them before anything is handed back. Item fields
 * stay local until save() returns them, while variant and recipe changes go through the tab's
 * editors at once and are copied back into the sheet when they succeed. Each asynchronous method
 * follows the same order: refuse if the restaurant changed or a like operation is running, raise a
 * flag, emit changed(), wait, then check that the sheet still exists before touching its members.
 * After variants change, syncVariantFields() and syncPriceFromVariants() must run to keep the
 * fields in step.
 */
#include "app/features/menu/menu_item_edit_sheet_state.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/menu_image_uploader.h"
#include "app/features/menu/menu_item_editor.h"
#include "app/features/menu/menu_item_rules.h"
#include "app/features/menu/menu_variant_editor.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"

namespace kobu {

MenuItemEditSheetState::MenuItemEditSheetState(AdminMenuTabState& tab, MenuItemEditSheetInputs inputs, QObject* parent)
    : QObject(parent)
    , m_tab(&tab)
    , m_action(tab)
    , m_inputs(std::move(inputs))
{
    const MenuItemSummary& item = m_inputs.item;
    name = item.name;
    description = item.description;
    price = moneyInputText(item.base_price);
    // Left empty for an item without tracked stock; save() then skips parsing it.
    stock = item.stock_enabled ? QString::number(item.stock_count) : QString();
    sacCode = kobuCleanSacCode(item.sac_code);
    gstPercent = kobuPercentInputText(item.gst_percent);
    imageUrl = item.image_url;
    available = item.is_available;
    vavuType = normalizeVavuType(item.vavu_type);
    variants = item.variants;
    for (const MenuInventoryRecipeSummary& recipe : m_inputs.itemRecipes)
        itemVelorDrafts.append(MenuInventoryRecipeDraft::fromSummary(recipe));
    for (auto it = m_inputs.variantRecipes.cbegin(); it != m_inputs.variantRecipes.cend(); ++it) {
        QList<MenuInventoryRecipeDraft>& lines = variantVelorDrafts[it.key()];
        for (const MenuInventoryRecipeSummary& recipe : it.value())
            lines.append(MenuInventoryRecipeDraft::fromSummary(recipe));
    }
    // Both need the variants filled in above. The second replaces the price text just set from the
    // item when there are variants.
    syncVariantFields();
    syncPriceFromVariants();
    const QString category = normalizeCategoryName(item.category);
    // A category that is not offered in the list is shown as a new name, so save() hands the same
    // name back instead of moving the item elsewhere.
    if (m_inputs.categoryNames.contains(category)) {
        categorySelection = category;
    } else {
        categorySelection = kNewCategory;
        newCategoryName = category;
    }
}

int MenuItemEditSheetState::availableVariantCount() const
{
    return int(std::count_if(variants.cbegin(), variants.cend(), [](const MenuVariantSummary& v) { return v.is_available; }));
}

const MenuVariantSummary* MenuItemEditSheetState::variant(const QString& id) const
{
    for (const MenuVariantSummary& entry : variants) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Drops the typed texts of variants that are gone, then fills in those that have none. Existing
// texts are left alone, so adding one variant does not wipe unsaved typing in another.
void MenuItemEditSheetState::syncVariantFields()
{
    QSet<QString> ids;
    for (const MenuVariantSummary& entry : std::as_const(variants))
        ids.insert(entry.id);
    for (QHash<QString, QString>* fields : {&variantNames, &variantPrices, &variantVavuTypes}) {
        for (auto it = fields->begin(); it != fields->end();) {
            if (ids.contains(it.key()))
                ++it;
            else
                it = fields->erase(it);
        }
    }
    for (const MenuVariantSummary& entry : std::as_const(variants)) {
        if (!variantNames.contains(entry.id))
            variantNames.insert(entry.id, entry.name);
        if (!variantPrices.contains(entry.id))
            variantPrices.insert(entry.id, moneyInputText(entry.price));
        if (!variantVavuTypes.contains(entry.id))
            variantVavuTypes.insert(entry.id, normalizeVavuType(entry.vavu_type));
    }
}

// With variants, the item's price follows them and overwrites whatever was typed; without any, the
// typed price stays.
void MenuItemEditSheetState::syncPriceFromVariants()
{
    if (variants.isEmpty())
        return;
    price = moneyInputText(lowestPriceForVariants(variants, 0));
}

QCoro::Task<> MenuItemEditSheetState::pickImage()
{
    if (!m_action.current() || m_pickingImage)
        co_return;
    // The sheet can be closed and destroyed while the picker is open, so members are reached after
    // the wait only if this pointer is still set.
    QPointer<MenuItemEditSheetState> self(this);
    m_pickingImage = true;
    emit changed();
    auto upload = m_tab->imageUploader().pickAndUpload(m_inputs.item.id);
    const std::optional<QString> url = co_await std::move(upload);
    if (!self)
        co_return;
    // A cancelled or failed upload leaves both the shown image and an earlier removal as they
    // were. A new picture takes the removal back, since it replaces the old one.
    if (url) {
        imageUrl = *url;
        m_imageRemoved = false;
    }
    m_pickingImage = false;
    emit changed();
}

void MenuItemEditSheetState::removeImage()
{
    imageUrl.clear();
    // Clearing a picture that was only just uploaded, on an item that had none, is not a removal:
    // there is no stored image to clear.
    m_imageRemoved = !m_inputs.item.image_url.trimmed().isEmpty();
    emit changed();
}

// Checks run in the order name, variant names, price, stock, GST, and stop at the first refusal,
// so one field is reported at a time. For a cook the name, category, description, price, image and
// tax values are taken from the item unchanged, so they do not show up as edits; availability and
// the vavu type are still taken from the sheet.
std::optional<MenuItemEditResult> MenuItemEditSheetState::save()
{
    // A variant write in progress may still change the variants and the price, so the sheet cannot
    // be saved until it ends.
    if (m_savingVariant)
        return std::nullopt;
    const MenuItemSummary& item = m_inputs.item;
    MenuItemEditResult result;
    result.name = isCook() ? item.name : name.trimmed();
    result.category = isCook() ? item.category : (categorySelection == kNewCategory ? newCategoryName : categorySelection);
    if (result.name.isEmpty()) {
        emit refused(QStringLiteral("sheet-name"), QStringLiteral("Enter the item name."));
        return std::nullopt;
    }
    // The result carries no variants; this only keeps the sheet from closing while a variant's
    // name field is blank. A variant without a typed text is judged by its own name.
    for (const MenuVariantSummary& entry : std::as_const(variants)) {
        const QString typed = variantNames.contains(entry.id) ? variantNames.value(entry.id).trimmed() : entry.name.trimmed();
        if (typed.isEmpty()) {
            emit refused(QStringLiteral("sheet-variant-name-") + entry.id,
                         QStringLiteral("Enter a name for every variant before saving the item."));
            return std::nullopt;
        }
    }
    // A cook's price is not parsed, so a price text the cook cannot correct does not block saving.
    const std::optional<double> typedPrice = isCook() ? std::optional<double>(item.base_price) : typedMenuPrice(price);
    if (!typedPrice) {
        emit refused(QStringLiteral("sheet-price"), QLatin1String(kInvalidPriceMessage));
        return std::nullopt;
    }
    // An in-house item's stock field is empty and ignored.
    const std::optional<qint64> typedStock = item.stock_enabled ? typedMenuStockCount(stock) : std::optional<qint64>(0);
    if (!typedStock) {
        emit refused(QStringLiteral("sheet-stock"), QLatin1String(kInvalidStockCountMessage));
        return std::nullopt;
    }
    // Where the percent is not offered for editing, the stored one is passed through unparsed and
    // therefore compares as unchanged.
    const bool typesGst = !isCook() && m_inputs.showGstPercent;
    const std::optional<double> typedGst = typesGst ? typedMenuGstPercent(gstPercent) : std::optional<double>(item.gst_percent);
    if (!typedGst) {
        emit refused(QStringLiteral("sheet-gst"), QLatin1String(kInvalidGstPercentMessage));
        return std::nullopt;
    }
    result.description = isCook() ? item.description : description.trimmed();
    result.price = *typedPrice;
    result.stockCount = *typedStock;
    result.imageUrl = isCook() ? item.image_url : imageUrl.trimmed();
    result.imageRemoved = isCook() ? false : m_imageRemoved;
    result.available = available;
    result.vavuType = vavuType;
    result.sacCode = !isCook() && m_inputs.showSacCode ? kobuCleanSacCode(sacCode) : item.sac_code;
    result.gstPercent = *typedGst;
    return result;
}

// One flag covers adding, updating and removing, so a second variant operation started meanwhile
// is ignored, not queued.
QCoro::Task<> MenuItemEditSheetState::addVariant(VariantEditDraft draft)
{
    if (!m_action.current() || m_savingVariant)
        co_return;
    QPointer<MenuItemEditSheetState> self(this);
    m_savingVariant = true;
    emit changed();
    auto add = m_tab->variantEditor().addVariant(m_inputs.item, draft.name, draft.price, draft.available, draft.vavuType);
    const std::optional<MenuVariantSummary> added = co_await std::move(add);
    if (!self)
        co_return;
    // The list grows only with the variant the editor returned; on failure the sheet keeps showing
    // what it had.
    if (added) {
        variants.append(*added);
        syncVariantFields();
        syncPriceFromVariants();
    }
    m_savingVariant = false;
    emit changed();
}

QCoro::Task<> MenuItemEditSheetState::updateVariant(QString variantId, MenuVariantSummary::Changes changes)
{
    const MenuVariantSummary* shown = variant(variantId);
    if (!m_action.current() || m_savingVariant || !shown)
        co_return;
    if (changes.name) {
        changes.name = changes.name->trimmed();
        if (changes.name->isEmpty()) {
            emit refused(QStringLiteral("sheet-variant-name-") + variantId, QStringLiteral("Enter the variant name."));
            co_return;
        }
    }
    // A negative price is raised to zero here, so -5 becomes 0; this covers callers that do not go
    // through the typed price field.
    if (changes.price && *changes.price < 0)
        changes.price = 0.0;
    QPointer<MenuItemEditSheetState> self(this);
    m_savingVariant = true;
    emit changed();
    auto update = m_tab->variantEditor().updateVariant(m_inputs.item, *shown, changes);
    const std::optional<MenuVariantSummary> updated = co_await std::move(update);
    if (!self)
        co_return;
    if (updated) {
        // The returned variant replaces the one with the same id. If that id has left the list
        // meanwhile, nothing is added.
        for (MenuVariantSummary& entry : variants) {
            if (entry.id == updated->id)
                entry = *updated;
        }
        syncVariantFields();
        syncPriceFromVariants();
    }
    m_savingVariant = false;
    emit changed();
}

// Builds the changes from the typed fields of one variant and leaves the busy and restaurant
// checks to updateVariant(). A cook's changes carry only the vavu type; otherwise name and price
// are set too, even if they equal the shown ones.
QCoro::Task<> MenuItemEditSheetState::saveVariantEdits(QString variantId)
{
    const MenuVariantSummary* shown = variant(variantId);
    if (!shown)
        co_return;
    MenuVariantSummary::Changes changes;
    changes.vavuType = variantVavuTypes.value(variantId, shown->vavu_type);
    if (!isCook()) {
        const QString typed = variantNames.contains(variantId) ? variantNames.value(variantId).trimmed() : shown->name.trimmed();
        if (typed.isEmpty()) {
            emit refused(QStringLiteral("sheet-variant-name-") + variantId, QStringLiteral("Enter the variant name."));
            co_return;
        }
        changes.name = typed;
        const std::optional<double> typedPrice =
            variantPrices.contains(variantId) ? typedMenuPrice(variantPrices.value(variantId)) : std::optional<double>(shown->price);
        if (!typedPrice) {
            emit refused(QStringLiteral("sheet-variant-price-") + variantId, QLatin1String(kInvalidPriceMessage));
            co_return;
        }
        changes.price = *typedPrice;
    }
    co_await updateVariant(variantId, changes);
}

QCoro::Task<> MenuItemEditSheetState::removeVariant(QString variantId)
{
    const MenuVariantSummary* shown = variant(variantId);
    if (!m_action.current() || m_savingVariant || !shown)
        co_return;
    QPointer<MenuItemEditSheetState> self(this);
    m_savingVariant = true;
    emit changed();
    auto remove = m_tab->variantEditor().removeVariant(m_inputs.item, *shown);
    const bool removed = co_await std::move(remove);
    if (!self)
        co_return;
    // The variant leaves the sheet only after the editor confirms it; the sync then discards its
    // typed texts and recalculates the item price.
    if (removed) {
        variants.removeIf([&](const MenuVariantSummary& entry) { return entry.id == variantId; });
        syncVariantFields();
        syncPriceFromVariants();
    }
    m_savingVariant = false;
    emit changed();
}

// Asking for a variant without recipe lines creates an empty list for it, so the caller can append
// at once. The reference should not be kept while other variants' lists may be added to the hash.
QList<MenuInventoryRecipeDraft>& MenuItemEditSheetState::velorLines(const QString& variantId)
{
    return variantId.isEmpty() ? itemVelorDrafts : variantVelorDrafts[variantId];
}

QCoro::Task<> MenuItemEditSheetState::saveVelorRecipes(QString variantId)
{
    if (!m_action.current() || !m_inputs.canConfigureVelor || m_savingVelorRecipes)
        co_return;
    QPointer<MenuItemEditSheetState> self(this);
    // The tab pointer and the action are copied into locals because the outcome is still reported
    // when the sheet has been closed during the write, and its members are gone by then.
    QPointer<AdminMenuTabState> tab = m_tab;
    const RestaurantAction action = m_action;
    m_savingVelorRecipes = true;
    emit changed();
    // A copy of the lines as they are now, so typing during the write does not alter what is sent.
    const QList<MenuInventoryRecipeDraft> lines = velorLines(variantId);
    try {
        auto replace = m_tab->itemEditor().replaceVelorRecipes(m_inputs.item.id, lines, variantId);
        co_await std::move(replace);
        if (action.current())
            tab->showSnack(QStringLiteral("Velor ingredients saved."));
    } catch (const std::exception& error) {
        if (action.current())
            tab->showSnack(QStringLiteral("Could not save Velor ingredients: ") + cleanSupabaseErrorText(error), true);
    }
    if (!self)
        co_return;
    m_savingVelorRecipes = false;
    emit changed();
}

} // namespace kobu
