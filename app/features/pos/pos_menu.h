#pragma once

#include "app/shared/bill/bill_tax.h"
#include "app/shared/menu/menu_snapshot.h"
#include "app/shared/models/menu_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

// The counter's menu: how it is read and which items it shows under which
// chip. The in-house category and the in-house items follow the Menu tab's
// rules, so both tabs agree on them.
namespace kobu {

struct PosMenu {
    QString brandingName; // empty: the restaurant's own name applies
    QList<MenuItemSummary> items;
    QString inHouseCategoryName;
    KobuOrderBillGstSetting gst;
};

// Branding name, active categories, items, order settings, available
// variants and tax codes of the restaurant; any failed read fails the load.
// With item ids, only those items are read (the rest as for a full load).
QCoro::Task<PosMenu> loadPosMenu(QString restaurantId, std::optional<QStringList> onlyItemIds = std::nullopt);
// What loadPosMenu reads, and the counter's menu from what it read.
MenuSnapshotReads posMenuReads(std::optional<QStringList> onlyItemIds = std::nullopt);
PosMenu posMenuFrom(MenuSnapshot snapshot);

// A loaded item as the counter holds it: the lowest variant price, and
// in-house items filed under the in-house name, untracked, with stock 999.
MenuItemSummary posMenuItem(const MenuItemSummary& loaded, const QString& inHouseCategoryName);

bool isPosInHouseItem(const MenuItemSummary& item, const QString& inHouseCategoryName);
// Unavailable, or a tracked item without stock.
bool isPosItemBlocked(const MenuItemSummary& item, const QString& inHouseCategoryName);

// "All", the in-house name, then the other categories by their lower-case names.
QStringList posCategoryNames(const QList<MenuItemSummary>& items, const QString& inHouseCategoryName);
// The items under the chip whose name holds the search text (trimmed, any
// case), by category then name. "All" leaves in-house items to their chip.
QList<MenuItemSummary> filterPosItems(const QList<MenuItemSummary>& items, const QString& inHouseCategoryName,
                                      const QString& selectedCategory, const QString& searchText);

} // namespace kobu
