#pragma once

#include "app/shared/bill/bill_tax.h"
#include "app/shared/models/inventory_records.h"
#include "app/shared/models/menu_records.h"

#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// app/shared/menu: the menu as the Menu and POS tabs read and show it.

namespace kobu {

// What a snapshot reads besides branding, categories and items.
struct MenuSnapshotReads {
    bool stockRoomItems = true;
    // Velor lines: only for those who edit the menu.
    bool recipes = false;
    // The restaurant's GST settings.
    bool orderSettings = false;
    // Items under the Menu tab's shown-item rules; else as loaded.
    bool shownItems = true;
    // Only these items (and their variants), read straight from the table
    // with the procedure's filter: a cheap re-read of a few items.
    std::optional<QStringList> onlyItemIds;
};

// A restaurant's menu as one consistent read: branding, active categories,
// items, and what MenuSnapshotReads asks besides.
struct MenuSnapshot {
    QString brandingLogo;
    QString brandingName; // empty: the restaurant's own name applies
    QList<MenuCategorySummary> categories;
    QList<MenuItemSummary> items;
    QList<InventoryItemSummary> inventoryItems;
    QList<MenuInventoryRecipeSummary> velorRecipes;
    QString inHouseCategoryName;
    KobuOrderBillGstSetting gst;
};

// Reads the snapshot step by step; any failed read fails the whole load.
QCoro::Task<MenuSnapshot> loadMenuSnapshot(QString restaurantId, MenuSnapshotReads reads);

} // namespace kobu
