#pragma once

#include "app/shared/models/inventory_records.h"
#include "app/shared/models/menu_records.h"

#include <QCoro/QCoroTask>

namespace kobu {

// The Menu tab's menu as one consistent read: branding, active categories,
// items as shown, stock-room items and Velor lines.
struct MenuSnapshot {
    QString brandingLogo;
    QString brandingName; // empty: the restaurant's own name applies
    QList<MenuCategorySummary> categories;
    QList<MenuItemSummary> items;
    QList<InventoryItemSummary> inventoryItems;
    QList<MenuInventoryRecipeSummary> velorRecipes;
    QString inHouseCategoryName;
};

// Reads the snapshot step by step; any failed read fails the whole load.
// Recipe lines are read only for those who edit the menu.
QCoro::Task<MenuSnapshot> loadMenuSnapshot(QString restaurantId, bool withRecipes);

} // namespace kobu
