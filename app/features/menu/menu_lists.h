#pragma once

#include "app/shared/models/menu_records.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What the Menu tab's lists show, decided from the loaded menu: the category
// names and groups, the out-of-stock markers, the Velor mapping and the
// texts of the main page's cards.
namespace kobu {

// The in-house name first (when not empty), then every other distinct
// normalised name of the categories and of the items' categories, ordered
// without regard to case. Names differing only in case stay apart.
QStringList menuCategoryNames(const QList<MenuCategorySummary>& categories, const QList<MenuItemSummary>& items,
                              const QString& inHouseCategoryName);
// The same without the in-house name: what the item forms offer.
QStringList regularMenuCategoryNames(const QStringList& categoryNames, const QString& inHouseCategoryName);

struct MenuCategoryGroup {
    QString name;
    QList<MenuItemSummary> items; // by lower-cased name
};

// One group per name, in the names' order, with the items filed under it
// (empty groups included; the views show only the others).
QList<MenuCategoryGroup> menuCategoryGroups(const QStringList& categoryNames, const QList<MenuItemSummary>& items);
int nonEmptyGroupCount(const QList<MenuCategoryGroup>& groups);

// The group a category page shows: the exact name, else the first whose
// normalised name matches; nullptr when none does.
const MenuCategoryGroup* findMenuCategoryGroup(const QList<MenuCategoryGroup>& groups, const QString& name);

// Regular items that cannot be sold (no stock or switched off) carry the
// red marker; in-house items never do.
bool showStockMarkerForMenuItem(const MenuItemSummary& item, const QString& inHouseCategoryName);
bool showStockMarkerForCategory(const QList<MenuItemSummary>& items, const QString& inHouseCategoryName);

// The active Velor lines by what they serve. An item is mapped when every
// variant has an active line of its own, or, without variants, when the
// item has an active item-level line.
class MenuVelorLines {
public:
    explicit MenuVelorLines(const QList<MenuInventoryRecipeSummary>& recipes);
    bool mapped(const MenuItemSummary& item) const;

private:
    QSet<std::pair<QString, QString>> m_served; // item id, variant id (empty: the item)
};

struct MenuMetrics {
    int items = 0;
    int available = 0;
    int noStock = 0;
};
MenuMetrics menuMetrics(const QList<MenuItemSummary>& items);

// The navigation card's line below its title.
QString menuNavigationText(bool loading, int categoryCount, int itemCount);
// "12 items in this category." and its singular.
QString categoryItemsSubtitle(int itemCount);

} // namespace kobu
