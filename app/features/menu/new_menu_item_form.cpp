/*
 * Holds the fields of a menu item being entered, with its variant drafts and Velor lines, and
 * saves them. While variants are edited, syncPriceFromVariantDrafts keeps the price field at the
 * lowest variant price. addMenuItem checks the fields, marks the tab as saving, obtains the
 * category's id and creates item, variants and recipes through one procedure call. It then sends
 * the audit entries, reloads the menu and clears the form, in that order. After waits it asks its
 * RestaurantAction whether the tab is still current before touching the tab or the form.
 */
#include "app/features/menu/new_menu_item_form.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/menu_category_editor.h"
#include "app/features/menu/menu_image_uploader.h"
#include "app/features/menu/menu_item_rules.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QMetaMethod>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace kobu {

namespace {

const QString kAuditTag = QStringLiteral("[Kobu Audit]");

// Negative prices are skipped, and the result is empty when no draft qualifies. With 80 switched
// off and 120 available, availableOnly gives 120; without it the answer is 80.
std::optional<double> lowestPrice(const QList<NewMenuVariantDraft>& drafts, bool availableOnly)
{
    std::optional<double> lowest;
    for (const NewMenuVariantDraft& draft : drafts) {
        if (availableOnly && !draft.available)
            continue;
        const double price = doubleValue(draft.price);
        if (price >= 0 && (!lowest || price < *lowest))
            lowest = price;
    }
    return lowest;
}

// An empty variantId stands for lines on the item itself. The label is then "Tea" and both variant
// fields are null; for a variant it is "Tea • Large".
QVariantMap recipeAuditData(const QString& itemId, const QString& itemName, const QString& variantId,
                            const QString& variantName, int count, const QString& text, const QVariantList& rows)
{
    const QString target = variantId.isEmpty() ? itemName : itemName + QStringLiteral(" • ") + variantName;
    return {{QStringLiteral("target_label"), target},
            {QStringLiteral("menu_item_id"), itemId},
            {QStringLiteral("menu_item_name"), itemName},
            {QStringLiteral("menu_variant_id"), variantId.isEmpty() ? QVariant() : QVariant(variantId)},
            {QStringLiteral("variant_name"), variantId.isEmpty() ? QVariant() : QVariant(variantName)},
            {QStringLiteral("ingredient_count"), count},
            {QStringLiteral("ingredients"), text},
            {QStringLiteral("recipes"), rows}};
}

} // namespace

NewMenuItemForm::NewMenuItemForm(AdminMenuTabState& tab)
    : QObject(&tab)
    , m_tab(tab)
{
}

void NewMenuItemForm::addVariantDraft()
{
    // The counter is not lowered when a draft is removed, so keys are not reused while the form is
    // being filled: after new-variant-2 is removed, the next draft is new-variant-3.
    ++variantDraftCounter;
    NewMenuVariantDraft draft;
    draft.key = QStringLiteral("new-variant-") + QString::number(variantDraftCounter);
    variantDrafts.append(draft);
    // The price is settled before the views are told, so they do not redraw with the old one.
    syncPriceFromVariantDrafts();
    m_tab.notifyChanged();
}

void NewMenuItemForm::removeVariantDraft(const QString& key)
{
    variantDrafts.removeIf([&](const NewMenuVariantDraft& draft) { return draft.key == key; });
    syncPriceFromVariantDrafts();
    m_tab.notifyChanged();
}

// The pointer reaches into variantDrafts, so it must not be kept across adding, removing or
// clearing drafts. It is null for an unknown key.
NewMenuVariantDraft* NewMenuItemForm::variantDraft(const QString& key)
{
    for (NewMenuVariantDraft& draft : variantDrafts) {
        if (draft.key == key)
            return &draft;
    }
    return nullptr;
}

// Rows the user added but left blank are passed over here, so they affect neither the price nor
// the checks nor what is saved.
QList<NewMenuVariantDraft> NewMenuItemForm::variantInputs() const
{
    QList<NewMenuVariantDraft> inputs;
    for (const NewMenuVariantDraft& draft : variantDrafts) {
        if (draft.hasInput())
            inputs.append(draft);
    }
    return inputs;
}

// The lowest price among available variants wins. Only when none of those qualifies are the
// switched-off ones considered, and after them the fallback, with a negative one raised to 0. With
// 80 switched off and 120 available the result is 120; with both switched off it is 80.
double NewMenuItemForm::lowestPriceForVariantDrafts(double fallback) const
{
    const QList<NewMenuVariantDraft> inputs = variantInputs();
    if (inputs.isEmpty())
        return fallback < 0 ? 0 : fallback;
    if (const auto available = lowestPrice(inputs, true))
        return *available;
    if (const auto any = lowestPrice(inputs, false))
        return *any;
    return fallback < 0 ? 0 : fallback;
}

bool NewMenuItemForm::syncPriceFromVariantDrafts()
{
    // Without filled-in variants the typed price is the item's own and stays.
    if (variantInputs().isEmpty())
        return false;
    const QString text = moneyInputText(lowestPriceForVariantDrafts(doubleValue(price)));
    // Compared as text, the form the field holds, so the result tells whether the field really
    // changed.
    if (text == price)
        return false;
    price = text;
    return true;
}

QCoro::Task<> NewMenuItemForm::pickImage()
{
    const RestaurantAction action(m_tab);
    auto upload = m_tab.imageUploader().pickAndUpload();
    const std::optional<QString> url = co_await std::move(upload);
    // No address means no image was taken; the one already in the form is kept.
    if (!action.current() || !url)
        co_return;
    imageUrl = *url;
    m_tab.notifyChanged();
    m_tab.showSnack(QStringLiteral("Image ready. Storage URL is hidden from restaurant staff."));
}

// The field key tells a listening view which input to point at, such as menu-form-price. For a
// variant it ends in the draft's key, as in menu-form-variant-price-new-variant-2.
void NewMenuItemForm::refuse(const QString& field, const QString& message)
{
    // A form nobody shows still says why.
    if (!isSignalConnected(QMetaMethod::fromSignal(&NewMenuItemForm::refused)))
        m_tab.showSnack(message, true);
    emit refused(field, message);
}

QCoro::Task<bool> NewMenuItemForm::addMenuItem()
{
    const RestaurantAction action(m_tab);
    // Stops a second press while the first save is under way. Nothing suspends between this test
    // and setSaving(true), so two calls on the same thread cannot both pass.
    if (m_tab.isSaving())
        co_return false;
    const QString itemName = name.trimmed();
    // kNewCategory is the choice that makes the typed category name count; with any other choice,
    // newCategoryName is ignored.
    const QString categoryName = normalizeCategoryName(category == kNewCategory ? newCategoryName : category);
    if (itemName.isEmpty()) {
        refuse(QStringLiteral("menu-form-name"), QStringLiteral("Enter the item name."));
        co_return false;
    }
    if (categoryName.isEmpty()) {
        m_tab.showSnack(QStringLiteral("Select or enter a category."), true);
        co_return false;
    }
    // Both sides are normalised, so another way of writing the fixed name that normalises to the
    // same text is caught too.
    if (categoryName == normalizeCategoryName(m_tab.inHouseCategoryName())) {
        m_tab.showSnack(QStringLiteral("Use Add In House Facility for the fixed in-house category."), true);
        co_return false;
    }
    // A number that is not one would save the dish at 0 (or untaxed) and
    // sell it so: nothing is written until every number reads.
    const bool compliance = m_tab.canEditMenu();
    // Users who may not edit the menu get a fixed 0 so that the check passes. Their rate is not
    // sent at all, since the row takes the tax fields only under the same condition.
    const std::optional<double> typedGst = compliance ? typedMenuGstPercent(gstPercent) : std::optional<double>(0.0);
    if (!typedGst) {
        refuse(QStringLiteral("menu-form-gst"), QLatin1String(kInvalidGstPercentMessage));
        co_return false;
    }
    // Checked even when variants will decide the saved price, because the text still serves as
    // their fallback.
    if (!typedMenuPrice(price)) {
        refuse(QStringLiteral("menu-form-price"), QLatin1String(kInvalidPriceMessage));
        co_return false;
    }
    // Stops at the first bad price and names that draft, so the view can point at the right row.
    for (const NewMenuVariantDraft& draft : variantInputs()) {
        if (!typedMenuPrice(draft.price)) {
            refuse(QStringLiteral("menu-form-variant-price-") + draft.key, QLatin1String(kInvalidPriceMessage));
            co_return false;
        }
    }
    const std::optional<qint64> typedStock = typedMenuStockCount(stock);
    if (!typedStock) {
        refuse(QStringLiteral("menu-form-stock"), QLatin1String(kInvalidStockCountMessage));
        co_return false;
    }
    std::optional<QString> image;
    // readStorageImageInput throws for input it refuses, and the exception's text, if there is
    // any, becomes the message.
    try {
        image = readStorageImageInput(imageUrl);
    } catch (const std::exception& refusal) {
        const QString message = QString::fromUtf8(refusal.what());
        m_tab.showSnack(message.isEmpty() ? QStringLiteral("Invalid image URL.") : message, true);
        co_return false;
    }
    // Permissions, restaurant, access and stock items are all taken before the first wait, so the
    // save and its audit entries describe the moment the user pressed the button.
    const bool configuresVelor = m_tab.canConfigureVelor();
    const QString sac = kobuCleanSacCode(sacCode);
    const double gst = *typedGst;
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    const QList<InventoryItemSummary> stockItems = m_tab.inventoryItems();
    const int itemCount = int(m_tab.menuItems().size());
    // The refusals above return before the flag is raised, so they have nothing to undo.
    m_tab.setSaving(true);
    bool saved = false;
    try {
        auto categoryId = m_tab.categoryEditor().getOrCreateCategoryId(categoryName);
        const QString categoryIdValue = co_await std::move(categoryId);
        // No item is created if the tab moved on while the category was being looked up or made.
        if (!action.current())
            co_return false;
        const qint64 stockCount = *typedStock;
        // This copy is used from here to the end, so the variants sent, the ids returned and the
        // audit entries line up by position even if the form is edited meanwhile.
        const QList<NewMenuVariantDraft> inputs = variantInputs();
        for (const NewMenuVariantDraft& draft : inputs) {
            // The flag is already up at this point, so this refusal has to lower it before
            // returning.
            if (draft.name.trimmed().isEmpty()) {
                m_tab.showSnack(QStringLiteral("Enter a name for every variant you want to save."), true);
                m_tab.setSaving(false);
                co_return false;
            }
        }
        // Variants set the item's price when there are any: 80 and 120, both available, save the
        // item at 80. Otherwise the typed price is saved.
        const double savePrice = inputs.isEmpty() ? std::max(0.0, doubleValue(price))
                                                  : lowestPriceForVariantDrafts(doubleValue(price));
        // Availability follows the stock: a count of 0 creates the item switched off, a count of 5
        // switched on. With 12 items in the menu the new one gets sort_order 13.
        Row item{{QStringLiteral("category_id"), categoryIdValue},
                 {QStringLiteral("name"), itemName},
                 {QStringLiteral("description"), textOrNull(description.trimmed())},
                 {QStringLiteral("image_url"), image ? QVariant(*image) : QVariant()},
                 {QStringLiteral("base_price"), savePrice},
                 {QStringLiteral("stock_enabled"), true},
                 {QStringLiteral("stock_count"), stockCount},
                 {QStringLiteral("is_available"), stockCount > 0},
                 {QStringLiteral("vavu_type"), normalizeVavuType(vavuType)},
                 {QStringLiteral("is_active"), true},
                 {QStringLiteral("sort_order"), itemCount + 1}};
        // Without the right to edit, these columns are left out of the row and not sent as empty
        // values.
        if (compliance) {
            item.insert(QStringLiteral("sac_code"), sac);
            item.insert(QStringLiteral("gst_percent"), gst);
        }
        QVariantList variants;
        int sortOrder = 0;
        // Variants are numbered from 1 in form order. Their recipes travel inside them because
        // they have no id yet that a separate list could refer to.
        for (const NewMenuVariantDraft& draft : inputs) {
            variants.append(QVariantMap{{QStringLiteral("name"), draft.name.trimmed()},
                                        {QStringLiteral("price"), std::max(0.0, doubleValue(draft.price))},
                                        {QStringLiteral("is_available"), draft.available},
                                        {QStringLiteral("vavu_type"), normalizeVavuType(draft.vavuType)},
                                        {QStringLiteral("sort_order"), ++sortOrder},
                                        {QStringLiteral("recipes"),
                                         configuresVelor ? velorRecipeParams(draft.velorDrafts) : QVariantList()}});
        }
        // Copied so that the audit entry records the lines that were sent, even if the form
        // changes during the call.
        const QList<MenuInventoryRecipeDraft> ownLines = velorDrafts;
        auto create = backend().rpc(QStringLiteral("kobu_create_menu_item"),
                                    {{QStringLiteral("p_restaurant_id"), restaurant.id},
                                     {QStringLiteral("p_item"), item},
                                     {QStringLiteral("p_variants"), variants},
                                     {QStringLiteral("p_recipes"), configuresVelor ? velorRecipeParams(ownLines) : QVariantList()}});
        const QVariantMap answer = (co_await std::move(create)).toMap();
        const QString itemId = stringValue(answer.value(QStringLiteral("item_id")));
        const QVariantList variantIds = answer.value(QStringLiteral("variant_ids")).toList();
        // The loop below pairs variantIds with inputs by index, so the counts must agree. A
        // missing item id or a different count is treated as a failed save.
        if (itemId.isEmpty() || variantIds.size() != inputs.size())
            throw std::runtime_error("The store did not confirm the new item.");

        if (configuresVelor) {
            // One entry per line set, as each set was replaced.
            const auto recordLines = [&](const QString& variantId, const QString& variantName,
                                         const QList<MenuInventoryRecipeDraft>& lines) {
                AuditLogDetails details;
                details.entityId = variantId.isEmpty() ? itemId : variantId;
                // The item is new, so the old side of the entry is always zero ingredients.
                details.oldData = recipeAuditData(itemId, itemName, variantId, variantName, 0, QStringLiteral("None"), {});
                details.newData = recipeAuditData(itemId, itemName, variantId, variantName, int(velorRecipeParams(lines).size()),
                                                  velorRecipeDraftAuditText(lines, stockItems),
                                                  velorRecipeDraftAuditRows(lines, stockItems));
                const QString target = details.newData->value(QStringLiteral("target_label")).toString();
                runDetached(kobuWriteAuditLog(access, QStringLiteral("velor.recipe.updated"), target,
                                              variantId.isEmpty() ? QStringLiteral("menu_item_recipe")
                                                                  : QStringLiteral("menu_variant_recipe"),
                                              restaurant, target + QStringLiteral(" Velor ingredients changed."), details),
                            kAuditTag);
            };
            if (inputs.isEmpty())
                recordLines({}, {}, ownLines);
            // Each variant gets an entry under its new id, including one that has no ingredients.
            for (int i = 0; i < inputs.size(); ++i)
                recordLines(variantIds.at(i).toString(), inputs.at(i).name.trimmed(), inputs.at(i).velorDrafts);
        }

        QVariantMap created{{QStringLiteral("name"), itemName},
                            {QStringLiteral("category"), categoryName},
                            {QStringLiteral("price"), savePrice},
                            {QStringLiteral("stock_count"), stockCount},
                            {QStringLiteral("variant_count"), int(inputs.size())},
                            {QStringLiteral("image_uploaded"), image.has_value()}};
        if (compliance) {
            created.insert(QStringLiteral("sac_code"), sac);
            created.insert(QStringLiteral("gst_percent"), gst);
        }
        AuditLogDetails details;
        details.entityId = itemId;
        details.newData = created;
        runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.item.created"), itemName, QStringLiteral("menu_item"),
                                      restaurant, QStringLiteral("Menu item ") + itemName + QStringLiteral(" added."), details),
                    kAuditTag);
        // Set once the store has confirmed the item, so the result speaks of the item and not of
        // the reload that follows.
        saved = true;
        if (!action.current())
            co_return true;
        m_tab.showSnack(QStringLiteral("Menu item added."));
        co_await m_tab.loadMenu();
    } catch (const std::exception& error) {
        // The form is not cleared when the item was not created, so the user can correct the input
        // and try again.
        if (action.current())
            m_tab.showSnack(QStringLiteral("Could not add item: ") + cleanSupabaseErrorText(error), true);
    }
    if (action.current()) {
        if (saved)
            clear(); // the reload may have changed the category names
        m_tab.setSaving(false);
    }
    co_return saved;
}

void NewMenuItemForm::clear()
{
    name.clear();
    description.clear();
    price.clear();
    stock.clear();
    newCategoryName.clear();
    imageUrl.clear();
    sacCode = QStringLiteral("996331");
    // The default goes through the same kind of text the input field holds, since gstPercent is
    // read back as typed text.
    gstPercent = kobuPercentInputText(5);
    vavuType = QStringLiteral("unassigned");
    const QStringList regular = m_tab.regularCategoryNames();
    // With no regular category to offer, the form starts on entering a new one, and addMenuItem
    // then reads newCategoryName.
    category = regular.isEmpty() ? kNewCategory : regular.first();
    velorDrafts.clear();
    variantDrafts.clear();
    // The numbering may start over only because the drafts were emptied just before; otherwise a
    // new key could equal one still in use.
    variantDraftCounter = 0;
}

} // namespace kobu
