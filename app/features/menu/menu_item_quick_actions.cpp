/*
 * Carries out menu card actions as coroutines that work on the shared tab state and the backend.
 * The availability switch and the delete each open a RestaurantAction first, call a stored
 * procedure, start the audit entry detached and then reload the menu. After a wait they ask that
 * action whether it is still current before touching the tab, so a late answer does not change a
 * tab that has moved on. The add path only clears the form and shows the dialog.
 */
#include "app/features/menu/menu_item_quick_actions.h"

#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/new_menu_item_form.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"

#include <QPointer>

namespace kobu {

namespace {

const QString kAuditTag = QStringLiteral("[Kobu Audit]");

} // namespace

MenuItemQuickActions::MenuItemQuickActions(AdminMenuTabState& tab)
    : QObject(&tab)
    , m_tab(tab)
{
}

QCoro::Task<> MenuItemQuickActions::toggleAvailability(MenuItemSummary item)
{
    const RestaurantAction action(m_tab);
    // Only switching on is refused, and only for a stock-tracked item at exactly 0; switching off
    // at zero stock still goes through.
    if (item.stock_enabled && !item.is_available && item.stock_count == 0) {
        m_tab.showSnack(QStringLiteral("This item has zero stock. Restock before making it available."), true);
        co_return;
    }
    const bool next = !item.is_available;
    // The card changes at once; the load afterwards settles what is stored.
    QList<MenuItemSummary> shown = m_tab.menuItems();
    for (MenuItemSummary& entry : shown) {
        if (entry.id == item.id)
            entry.is_available = next;
    }
    m_tab.replaceMenuItems(std::move(shown));
    // Copied before the wait, so the audit entry names the same restaurant and access that were in
    // force when the call was made.
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    // The error text is carried out of the catch block because C++ does not allow co_await inside
    // a handler, and the failure path has to await a reload.
    std::optional<QString> failure;
    try {
        auto call = backend().rpc(QStringLiteral("set_menu_item_availability"),
                                  {{QStringLiteral("target_item_id"), item.id},
                                   {QStringLiteral("target_restaurant_id"), restaurant.id},
                                   {QStringLiteral("next_available"), next}});
        co_await std::move(call);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    if (failure) {
        if (!action.current())
            co_return;
        // The load brings back what is stored.
        m_tab.showSnack(QStringLiteral("Could not update availability: ") + *failure, true);
        co_await m_tab.loadMenu();
        co_return;
    }
    // Recorded before the current() check, since the change is already stored even if the tab has
    // moved on. The item parameter is a copy that the card update does not touch, so it still
    // holds the old value: true is logged as true to false.
    AuditLogDetails details;
    details.entityId = item.id;
    details.oldData = QVariantMap{{QStringLiteral("is_available"), item.is_available}};
    details.newData = QVariantMap{{QStringLiteral("is_available"), next}};
    runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.item.availability_changed"), item.name, QStringLiteral("menu_item"),
                                  restaurant,
                                  item.name + QStringLiteral(" marked ") + QLatin1String(next ? "available" : "unavailable")
                                      + QLatin1Char('.'),
                                  details),
                kAuditTag);
    if (!action.current())
        co_return;
    co_await m_tab.loadMenu();
}

QCoro::Task<> MenuItemQuickActions::deleteItem(MenuItemSummary item)
{
    const RestaurantAction action(m_tab);
    // Without prompts nobody can confirm, so nothing is deleted.
    if (!m_tab.prompts())
        co_return;
    auto ask = m_tab.prompts()->confirmDelete(
        QStringLiteral("Delete menu item?"),
        QStringLiteral("Delete \"") + item.name + QStringLiteral("\"? It will be hidden from the customer and POS menus."));
    const bool confirmed = co_await std::move(ask);
    // The tab can move on while the question is open, so a yes alone is not enough to go ahead.
    if (!action.current() || !confirmed)
        co_return;
    // Set only after the confirmation, so a cancelled delete has no saving state to undo.
    m_tab.setSaving(true);
    const RestaurantSummary restaurant = action.restaurant();
    const UserAccess access = m_tab.access();
    try {
        auto call = backend().rpc(QStringLiteral("soft_delete_menu_item"),
                                  {{QStringLiteral("target_item_id"), item.id},
                                   {QStringLiteral("target_restaurant_id"), restaurant.id}});
        co_await std::move(call);
        AuditLogDetails details;
        details.entityId = item.id;
        details.oldData = QVariantMap{{QStringLiteral("name"), item.name}, {QStringLiteral("category"), item.category}};
        runDetached(kobuWriteAuditLog(access, QStringLiteral("menu.item.deleted"), item.name, QStringLiteral("menu_item"),
                                      restaurant, QStringLiteral("Menu item ") + item.name + QStringLiteral(" removed."), details),
                    kAuditTag);
        if (action.current()) {
            m_tab.showSnack(QStringLiteral("Menu item deleted."));
            co_await m_tab.loadMenu();
        }
    } catch (const std::exception& error) {
        if (action.current())
            m_tab.showSnack(QStringLiteral("Could not delete item: ") + cleanSupabaseErrorText(error), true);
    }
    // Reached after success and failure alike, because the handler above swallows the exception.
    if (action.current())
        m_tab.setSaving(false);
}

QCoro::Task<> MenuItemQuickActions::openAddMenuItemDialog()
{
    if (!m_tab.canEditMenu() || !m_tab.prompts())
        co_return;
    // Must come before the dialog is shown, so that it opens on a cleared form.
    m_tab.newItemForm().clear();
    auto dialog = m_tab.prompts()->showAddMenuItemDialog();
    co_await std::move(dialog);
}

} // namespace kobu
