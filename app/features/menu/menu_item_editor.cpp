/*
 * Runs the edit of a menu item from opening the sheet to writing the row, and replaces recipe
 * lines for an item or one of its variants. openEditSheet() waits for the sheet's result and
 * passes it with the item as it was opened to applyEditResult(), which writes only the changed
 * columns, logs them and reloads the menu. Restaurant and access are captured before the first
 * wait, so later queries and audit entries do not drift to another restaurant. Messages and
 * reloads happen only while the action is current.
 */
#include "app/features/menu/menu_item_editor.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/menu_category_editor.h"
#include "app/features/menu/menu_item_edit_sheet_state.h"
#include "app/features/menu/menu_item_rules.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QPointer>

#include <memory>
#include <stdexcept>

namespace kobu {

namespace {

const QString kAuditTag = QStringLiteral("[Kobu Audit]");

} // namespace

MenuItemEditor::MenuItemEditor(AdminMenuTabState& tab)
    : QObject(&tab)
    , m_tab(tab)
{
}

QCoro::Task<> MenuItemEditor::openEditSheet(MenuItemSummary item)
{
    const RestaurantAction action(m_tab);
    if (!m_tab.canManageExistingMenuItems() || !m_tab.prompts())
        co_return;
    // The sheet gets a snapshot of the tab's data and rights, so a reload behind it does not
    // change what is being edited.
    MenuItemEditSheetInputs inputs;
    inputs.item = item;
    inputs.categoryNames = m_tab.regularCategoryNames();
    inputs.hidePrices = m_tab.hideMenuPrices();
    inputs.showSacCode = m_tab.canEditMenu();
    inputs.showGstPercent = m_tab.canEditMenu();
    inputs.canConfigureVelor = m_tab.canConfigureVelor();
    inputs.inventoryItems = m_tab.inventoryItems();
    inputs.itemRecipes = itemVelorRecipes(m_tab.velorRecipes(), item.id);
    for (const MenuVariantSummary& variant : item.variants)
        inputs.variantRecipes.insert(variant.id, variantVelorRecipes(m_tab.velorRecipes(), variant.id));
    // Owned by this coroutine, so the sheet state lives through the whole dialog; the prompt only
    // borrows the pointer.
    auto sheet = std::make_unique<MenuItemEditSheetState>(m_tab, std::move(inputs));
    auto asking = m_tab.prompts()->showEditSheet(sheet.get());
    const std::optional<MenuItemEditResult> result = co_await std::move(asking);
    // No result means there is nothing to save, and after a restaurant change the result is
    // dropped because its item belongs to the former one.
    if (!action.current() || !result)
        co_return;
    co_await applyEditResult(item, *result);
}

// The item is the one the sheet was opened with, since both the differences and the stock check
// below are measured against it.
QCoro::Task<> MenuItemEditor::applyEditResult(MenuItemSummary item, MenuItemEditResult result)
{
    const RestaurantAction action(m_tab);
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    const bool compliance = m_tab.canEditMenu();
    const QString inHouseName = m_tab.inHouseCategoryName();
    m_tab.setSaving(true);
    try {
        const QString newCategory = normalizeCategoryName(result.category);
        std::optional<QString> categoryId;
        // The row stores a category id, so a changed name must be resolved before the patch is
        // built. A blank or unchanged name leaves the category alone and creates none.
        if (!newCategory.isEmpty() && newCategory != normalizeCategoryName(item.category)) {
            auto finding = m_tab.categoryEditor().getOrCreateCategoryId(newCategory);
            categoryId = co_await std::move(finding);
            if (!action.current())
                co_return;
        }
        std::optional<QString> newImage;
        const bool removing = result.imageRemoved && !item.image_url.trimmed().isEmpty();
        // When the image is being removed the typed reference is not read, so it cannot cause a
        // refusal.
        if (!removing) {
            try {
                newImage = readStorageImageInput(result.imageUrl);
            } catch (const std::invalid_argument& refusal) {
                const QString message = QString::fromUtf8(refusal.what());
                m_tab.showSnack(message.isEmpty() ? QStringLiteral("Invalid image URL.") : message, true);
                m_tab.setSaving(false);
                co_return;
            }
        }
        MenuItemEditChanges changes = menuItemEditChanges(item, result, inHouseName, compliance, newImage);
        // Builds the patch from the flags alone, so a column the user did not edit keeps a value
        // written meanwhile by another device. It is a lambda because a refused stock count needs
        // a second patch from recomputed changes.
        const auto patchOf = [&](const MenuItemEditResult& edit, const MenuItemEditChanges& changed) {
            Row patch;
            if (changed.name)
                patch.insert(QStringLiteral("name"), edit.name);
            if (changed.description)
                patch.insert(QStringLiteral("description"), textOrNull(edit.description.trimmed()));
            if (changed.price)
                patch.insert(QStringLiteral("base_price"), edit.price);
            // Ids are compared as well as names: if the new name resolves to the category the item
            // already has, the column is not written.
            if (categoryId && *categoryId != item.category_id.value_or(QString()))
                patch.insert(QStringLiteral("category_id"), *categoryId);
            if (changed.availability)
                patch.insert(QStringLiteral("is_available"), changed.writtenAvailable);
            if (changed.vavuType)
                patch.insert(QStringLiteral("vavu_type"), normalizeVavuType(edit.vavuType));
            if (changed.stock)
                patch.insert(QStringLiteral("stock_count"), edit.stockCount);
            if (changed.sac)
                patch.insert(QStringLiteral("sac_code"), edit.sacCode);
            if (changed.gst)
                patch.insert(QStringLiteral("gst_percent"), edit.gstPercent);
            // An explicit null clears the column; leaving the key out would keep the old image.
            if (changed.imageRemoved)
                patch.insert(QStringLiteral("image_url"), QVariant::fromValue(nullptr));
            else if (changed.imageUploaded)
                patch.insert(QStringLiteral("image_url"), *changed.newImage);
            return patch;
        };
        // Each call builds a fresh query, so the retry does not inherit the stock condition of the
        // first attempt. Asking for the id makes the result show whether a row matched.
        const auto itemUpdate = [&] {
            return backend()
                .from(QStringLiteral("menu_items"))
                .select(QStringLiteral("id"))
                .eq(QStringLiteral("id"), item.id)
                .eq(QStringLiteral("restaurant_id"), restaurant.id);
        };

        Row patch = patchOf(result, changes);
        bool stockRefused = false;
        // With nothing to write, the database is left alone, but the user still gets the saved
        // message and a reload.
        if (!patch.isEmpty()) {
            Query update = itemUpdate();
            // A sale since the sheet opened must not be undone.
            if (changes.stock)
                update.eq(QStringLiteral("stock_count"), item.stock_count);
            auto writing = update.update(patch);
            Rows written = co_await std::move(writing);
            // If rows were written, the method goes on even after a restaurant change, so that the
            // audit entries are still made.
            if (!action.alive() || (written.isEmpty() && !action.current()))
                co_return;
            if (written.isEmpty() && changes.stock) {
                // Only the stock was overtaken by the sale; the rest of the
                // edit is saved as if the stock had been left alone.
                stockRefused = true;
                result.stockCount = item.stock_count;
                // With the count put back to the opened one, the stock flag falls away.
                // Availability is worked out again too, so a typed 0 no longer forces the item to
                // unavailable.
                changes = menuItemEditChanges(item, result, inHouseName, compliance, newImage);
                patch = patchOf(result, changes);
                // If stock was the only change, this patch is empty and no second write is made;
                // the result stays empty and the reload branch below handles it.
                if (!patch.isEmpty()) {
                    auto rewriting = itemUpdate().update(patch);
                    written = co_await std::move(rewriting);
                    if (!action.alive() || (written.isEmpty() && !action.current()))
                        co_return;
                }
            }
            // Here no row matched even without a stock condition, or the stock was the sole edit;
            // the menu is reloaded so the user sees the current values.
            if (written.isEmpty()) {
                m_tab.showSnack(QStringLiteral("This item was changed on another device. Reloaded."), true);
                co_await m_tab.loadMenu();
                if (action.current())
                    m_tab.setSaving(false);
                co_return;
            }
        }
        // The entries come after the write and from the final changes, so a stock count that was
        // refused is not logged as changed.
        for (const MenuAuditEntry& entry : menuItemEditAuditEntries(item, result, changes)) {
            runDetached(kobuWriteAuditLog(access, entry.action, entry.entityLabel, QStringLiteral("menu_item"), restaurant,
                                          entry.summary, entry.details),
                        kAuditTag);
        }
        if (!action.current())
            co_return;
        if (stockRefused)
            m_tab.showSnack(QStringLiteral("Stock changed by a sale since you opened this item; your other changes were saved, "
                                           "stock was not."),
                            true);
        else
            m_tab.showSnack(QStringLiteral("Item saved."));
        co_await m_tab.loadMenu();
    } catch (const std::exception& error) {
        if (action.current())
            m_tab.showSnack(QStringLiteral("Could not save item: ") + cleanSupabaseErrorText(error), true);
    }
    if (action.current())
        m_tab.setSaving(false);
}

// Does not catch a failed call: the exception goes to the caller, which reports it, and no audit
// entry is made. A missing right is reported here and returns normally.
QCoro::Task<> MenuItemEditor::replaceVelorRecipes(QString menuItemId, QList<MenuInventoryRecipeDraft> lines, QString variantId)
{
    const RestaurantAction action(m_tab);
    if (!m_tab.canConfigureVelor()) {
        m_tab.showSnack(QStringLiteral("Only Admin and Manager can configure Velor recipes."), true);
        co_return;
    }
    variantId = variantId.trimmed();
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    const QList<InventoryItemSummary> stockItems = m_tab.inventoryItems();
    // Item and variant are copied, because the tab's list may be replaced by a reload during the
    // wait. They serve only the labels; an item not found is called "Menu item" and the call still
    // goes out.
    std::optional<MenuItemSummary> item;
    for (const MenuItemSummary& entry : m_tab.menuItems()) {
        if (entry.id == menuItemId) {
            item = entry;
            break;
        }
    }
    std::optional<MenuVariantSummary> variant;
    if (item && !variantId.isEmpty()) {
        for (const MenuVariantSummary& entry : item->variants) {
            if (entry.id == variantId)
                variant = entry;
        }
    }
    const QString itemName = item && !item->name.trimmed().isEmpty() ? item->name.trimmed() : QStringLiteral("Menu item");
    const QString target = variant ? itemName + QStringLiteral(" • ") + variant->name : itemName;
    // The old lines are read before the call so the audit entry can show them beside the new ones.
    const QList<MenuInventoryRecipeSummary> before = variantId.isEmpty() ? itemVelorRecipes(m_tab.velorRecipes(), menuItemId)
                                                                         : variantVelorRecipes(m_tab.velorRecipes(), variantId);
    const QVariantList sent = velorRecipeParams(lines);
    auto replace = backend().rpc(QStringLiteral("kobu_replace_menu_inventory_recipes"),
                                 {{QStringLiteral("p_restaurant_id"), restaurant.id},
                                  {QStringLiteral("p_menu_item_id"), menuItemId},
                                  {QStringLiteral("p_menu_variant_id"), variantId.isEmpty() ? QVariant() : QVariant(variantId)},
                                  {QStringLiteral("p_recipes"), sent}});
    co_await std::move(replace);
    // Old and new data share this one builder, so both sides of the entry have the same keys and
    // differ only in the lines.
    const auto data = [&](int count, const QString& text, const QVariantList& rows) {
        return QVariantMap{{QStringLiteral("target_label"), target},
                           {QStringLiteral("menu_item_id"), menuItemId},
                           {QStringLiteral("menu_item_name"), itemName},
                           {QStringLiteral("menu_variant_id"), variantId.isEmpty() ? QVariant() : QVariant(variantId)},
                           {QStringLiteral("variant_name"), variant ? QVariant(variant->name) : QVariant()},
                           {QStringLiteral("ingredient_count"), count},
                           {QStringLiteral("ingredients"), text},
                           {QStringLiteral("recipes"), rows}};
    };
    AuditLogDetails details;
    details.entityId = variantId.isEmpty() ? menuItemId : variantId;
    details.oldData = data(int(before.size()), velorRecipeSummaryAuditText(before, stockItems),
                           velorRecipeSummaryAuditRows(before, stockItems));
    // The count is that of the parameters actually sent, not of the lines in the sheet.
    details.newData = data(int(sent.size()), velorRecipeDraftAuditText(lines, stockItems),
                           velorRecipeDraftAuditRows(lines, stockItems));
    runDetached(kobuWriteAuditLog(access, QStringLiteral("velor.recipe.updated"), target,
                                  variantId.isEmpty() ? QStringLiteral("menu_item_recipe") : QStringLiteral("menu_variant_recipe"),
                                  restaurant, target + QStringLiteral(" Velor ingredients changed."), details),
                kAuditTag);
    // The audit entry is started whichever restaurant is shown now, but the reload would be of no
    // use after a change.
    if (action.current())
        co_await m_tab.loadMenu(true);
}

} // namespace kobu
