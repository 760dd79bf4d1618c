#pragma once

#include "app/features/menu/menu_item_edit_changes.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace kobu {

class AdminMenuTabState;

// The item card's Edit action: opens the edit sheet with what the user's
// role allows and writes what it hands back; and the recipe saves of the
// sheet's ingredient boxes.
class MenuItemEditor : public QObject {
    Q_OBJECT
public:
    explicit MenuItemEditor(AdminMenuTabState& tab);

    QCoro::Task<> openEditSheet(MenuItemSummary item);
    // Writes only what changed. A stock change holds only while the stored
    // count is still the one the sheet showed; when a sale moved it, the
    // other changes are saved without it and the message says so.
    QCoro::Task<> applyEditResult(MenuItemSummary item, MenuItemEditResult result);
    // Replaces the lines of the item (variantId empty) or of one variant,
    // records the change and refreshes lightly. Failures reach the caller.
    QCoro::Task<> replaceVelorRecipes(QString menuItemId, QList<MenuInventoryRecipeDraft> lines, QString variantId = {});

private:
    AdminMenuTabState& m_tab;
};

} // namespace kobu
