/*
 * Adds facility items to the one in-house category of a restaurant and renames that category. Both
 * operations check the edit right and the typed input, raise the tab's saving flag, write to the
 * store, start an audit entry and then reload the menu. The tab holds the shared state: the loaded
 * categories and items, the in-house name and the saving flag. Since the user may move on during a
 * wait, each operation keeps a RestaurantAction and touches the tab after a wait only while that
 * action is current.
 */
#include "app/features/menu/in_house_facility_editor.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/menu_category_editor.h"
#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QPointer>

namespace kobu {

namespace {

const QString kAuditTag = QStringLiteral("[Kobu Audit]");
// The stock count stored with facilities, whose stock is not tracked; applySavedCategory puts the
// same figure on the loaded items.
constexpr qint64 kFacilityStock = 999;

} // namespace

InHouseFacilityEditor::InHouseFacilityEditor(AdminMenuTabState& tab)
    : QObject(&tab)
    , m_tab(tab)
    , m_categoryNameInput(kDefaultInHouseCategoryName)
{
}

bool InHouseFacilityEditor::canUse() const
{
    return m_tab.canEditMenu();
}

// Resolves the category first, because the item row needs its id, then inserts the item with price
// 0 and stock tracking off. Failures of either step end in the same catch and are shown as one
// message.
QCoro::Task<> InHouseFacilityEditor::addInHouseFacility()
{
    const RestaurantAction action(m_tab);
    if (!canUse())
        co_return;
    const QString name = m_facilityNameInput.trimmed();
    if (name.isEmpty()) {
        m_tab.showSnack(QStringLiteral("Enter facility name."), true);
        co_return;
    }
    m_tab.setSaving(true);
    // Restaurant and access are copied before the first wait, so the insert and the audit entry
    // keep to the values the action started with.
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    const QString categoryName = m_tab.inHouseCategoryName();
    try {
        auto categoryLookup = m_tab.categoryEditor().getOrCreateCategoryId(categoryName, true);
        const QString categoryId = co_await std::move(categoryLookup);
        // The category step may have taken a while; no item is inserted once the action is no
        // longer current.
        if (!action.current())
            co_return;
        // The sort order follows the number of loaded items: with 12 loaded, the new facility gets
        // 13.
        auto insert = backend()
                          .from(QStringLiteral("menu_items"))
                          .select(QStringLiteral("id"))
                          .insert(Row{{QStringLiteral("restaurant_id"), restaurant.id},
                                      {QStringLiteral("category_id"), categoryId},
                                      {QStringLiteral("name"), name},
                                      {QStringLiteral("description"), QVariant()},
                                      {QStringLiteral("image_url"), QVariant()},
                                      {QStringLiteral("base_price"), 0.0},
                                      {QStringLiteral("stock_enabled"), false},
                                      {QStringLiteral("stock_count"), kFacilityStock},
                                      {QStringLiteral("is_available"), true},
                                      {QStringLiteral("is_active"), true},
                                      {QStringLiteral("sort_order"), qint64(m_tab.menuItems().size()) + 1}});
        const Rows inserted = co_await std::move(insert);
        // The insert asks for the new id back, so exactly one returned row is the proof of
        // success.
        if (inserted.size() != 1)
            throw BackendError(QStringLiteral("The facility was not saved."));
        AuditLogDetails details;
        details.newData = QVariantMap{{QStringLiteral("name"), name}, {QStringLiteral("category"), categoryName}};
        // Started before the check below, so the entry is written even when the user has moved on.
        // It is not awaited and does not hold up the reload.
        runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.item.created"), name, QStringLiteral("in_house_facility"),
                                      restaurant, QStringLiteral("In House Facility ") + name + QStringLiteral(" added."),
                                      details),
                    kAuditTag);
        if (action.current()) {
            // Cleared only after success, so a failed attempt keeps the typed name for another
            // try.
            m_facilityNameInput.clear();
            m_tab.showSnack(QStringLiteral("Facility added."));
            co_await m_tab.loadMenu();
        }
    } catch (const std::exception& error) {
        if (action.current())
            m_tab.showSnack(QStringLiteral("Could not add facility: ") + cleanSupabaseErrorText(error), true);
    }
    if (action.current())
        m_tab.setSaving(false);
}

// Sends the new and the previous name to the store in one call, then brings the loaded lists in
// line with the answer before the reload.
QCoro::Task<> InHouseFacilityEditor::saveInHouseCategoryName()
{
    const RestaurantAction action(m_tab);
    if (!canUse())
        co_return;
    const QString next = normalizeCategoryName(m_categoryNameInput);
    if (next.isEmpty()) {
        m_tab.showSnack(QStringLiteral("Enter a category name."), true);
        co_return;
    }
    m_tab.setSaving(true);
    const QString previous = normalizeCategoryName(m_tab.inHouseCategoryName());
    // An unchanged name skips the clash test but is still sent to the store. The test goes by
    // tracked items, so a loaded category that holds none does not block the name.
    if (next != previous) {
        for (const MenuItemSummary& item : m_tab.menuItems()) {
            if (item.stock_enabled && normalizeCategoryName(item.category) == next) {
                m_tab.showSnack(QStringLiteral("That name is already used by a regular menu category."), true);
                // This exit bypasses the end of the method, so it has to lower the saving flag
                // itself.
                m_tab.setSaving(false);
                co_return;
            }
        }
    }
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    try {
        // One store transaction: naming the category, filing the untracked
        // items under it and retiring the other in-house candidates.
        auto call = backend().rpc(QStringLiteral("kobu_save_in_house_category"),
                                  {{QStringLiteral("p_restaurant_id"), restaurant.id},
                                   {QStringLiteral("p_name"), next},
                                   {QStringLiteral("p_previous_name"), previous}});
        const QVariant result = co_await std::move(call);
        const QVariantMap answer = mapValue(result);
        const QString categoryId = stringValue(answer.value(QStringLiteral("category_id")));
        // Without an id there is nothing to file the loaded items under, so the answer counts as a
        // failure and the loaded lists stay as they were.
        if (categoryId.isEmpty())
            throw BackendError(QStringLiteral("The store did not confirm the new name."));
        QStringList retired;
        for (const QVariant& id : answer.value(QStringLiteral("retired_category_ids")).toList())
            retired << stringValue(id);
        if (action.current())
            applySavedCategory(categoryId, next, previous, retired);
        AuditLogDetails details;
        details.entityId = categoryId;
        details.oldData = QVariantMap{{QStringLiteral("name"), previous}};
        details.newData = QVariantMap{{QStringLiteral("name"), next}, {QStringLiteral("is_in_house"), true}};
        runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.category.updated"), next, QStringLiteral("menu_category"),
                                      restaurant,
                                      QStringLiteral("In House category renamed from ") + previous + QStringLiteral(" to ")
                                          + next + QLatin1Char('.'),
                                      details),
                    kAuditTag);
        if (action.current()) {
            m_tab.showSnack(QStringLiteral("Fixed in-house category renamed."));
            co_await m_tab.loadMenu();
        }
    } catch (const std::exception& error) {
        if (action.current())
            m_tab.showSnack(QStringLiteral("Could not save category: ") + cleanSupabaseErrorText(error), true);
    }
    if (action.current())
        m_tab.setSaving(false);
}

// Repeats the store's change on copies of the loaded lists and hands them back to the tab. The
// previous name must arrive normalised, as it is compared with normalised item categories.
void InHouseFacilityEditor::applySavedCategory(const QString& categoryId, const QString& name, const QString& previous,
                                               const QStringList& retiredIds)
{
    const MenuCategorySummary target{categoryId, name, kInHouseCategorySortOrder, true};
    QList<MenuCategorySummary> categories;
    bool placed = false;
    for (const MenuCategorySummary& category : m_tab.categories()) {
        // Retired ids are tested first, so a retired category is dropped before it could be
        // matched as the target.
        if (retiredIds.contains(category.id))
            continue;
        if (category.id == categoryId) {
            categories.append(target);
            placed = true;
        } else {
            categories.append(category);
        }
    }
    // A category the tab had not loaded yet goes to the front of the list.
    if (!placed)
        categories.prepend(target);
    QList<MenuItemSummary> items = m_tab.menuItems();
    for (MenuItemSummary& item : items) {
        const bool retiredCategory = item.category_id && retiredIds.contains(*item.category_id);
        // An item moves when it is untracked, sat in a retired category or carried the previous
        // name. A tracked item with stock 5 in a retired category therefore ends up untracked with
        // a stock of 999.
        if (!item.stock_enabled || retiredCategory || normalizeCategoryName(item.category) == previous) {
            item.category_id = categoryId;
            item.category = name;
            item.stock_enabled = false;
            item.stock_count = kFacilityStock;
        }
    }
    m_tab.setInHouseCategoryName(name);
    m_tab.replaceCategories(std::move(categories));
    m_tab.replaceMenuItems(std::move(items));
}

} // namespace kobu
