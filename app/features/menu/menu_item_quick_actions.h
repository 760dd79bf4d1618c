#pragma once

#include "app/shared/models/menu_records.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace kobu {

class AdminMenuTabState;

// The item card's actions that need no form: switching an item on or off
// for sale and deleting it (the store keeps its history), and the "+" card
// that opens the add-item dialog. Each write records its audit entry and
// ends with a full load.
class MenuItemQuickActions : public QObject {
    Q_OBJECT
public:
    explicit MenuItemQuickActions(AdminMenuTabState& tab);

    QCoro::Task<> toggleAvailability(MenuItemSummary item);
    QCoro::Task<> deleteItem(MenuItemSummary item);
    QCoro::Task<> openAddMenuItemDialog();

private:
    AdminMenuTabState& m_tab;
};

} // namespace kobu
