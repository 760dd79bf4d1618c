#pragma once

#include "app/shared/models/menu_records.h"

#include <QHash>
#include <QList>
#include <QString>

// How a stored menu row becomes the item the Menu tab and the point of sale
// show: its category name, variants, tax codes, displayed price, stock and
// availability, and the in-house facilities category. No widgets here: the
// POS tab reads its menu through the same rules.
namespace kobu {

inline const QString kDefaultInHouseCategoryName = QStringLiteral("In house facilities");
// The in-house category's stored sort order, which puts it first.
constexpr qint64 kInHouseCategorySortOrder = -999999;

// The in-house category's name: that of the first category marked in-house
// (negative sort order or the in-house flag), normalised; else the default.
// Never guessed from where untracked items happen to be filed.
QString inHouseCategoryNameFor(const QList<MenuCategorySummary>& categories);

// Food type, SAC code and GST percent by item id, from `menu_items` rows
// ("id, vavu_type, sac_code, gst_percent").
struct MenuItemTaxLookup {
    QHash<QString, QString> vavuType;
    QHash<QString, QString> sacCode;
    QHash<QString, double> gstPercent;

    static MenuItemTaxLookup fromRows(const Rows& rows);
    static MenuItemTaxLookup fromTable(const RowTable& table);
};

// Variants by their item's id, each list in the loaded order.
QHash<QString, QList<MenuVariantSummary>> variantsByItem(const QList<MenuVariantSummary>& variants);

// One row of `get_menu_items_safe` as loaded, before the shown-item rules:
// the category's name comes from the first loaded category with that id
// (empty for an inactive or missing one); tax codes from the lookup, else
// from the row itself.
MenuItemSummary menuItemFromRow(const Row& row, const QHash<QString, QString>& categoryNameById,
                                const QHash<QString, QList<MenuVariantSummary>>& variants, const MenuItemTaxLookup& taxes);
// The same for every row of a table read by column with menuItemColumns().
QList<MenuItemSummary> menuItemsFromColumns(const ColumnTable& table, const QHash<QString, QString>& categoryNameById,
                                            const QHash<QString, QList<MenuVariantSummary>>& variants,
                                            const MenuItemTaxLookup& taxes);
// The columns menuItemFromRow reads, as a select list.
QString menuItemColumns();
// The first name of each category id, as menuItemFromRow reads it.
QHash<QString, QString> categoryNamesById(const QList<MenuCategorySummary>& categories);

// Whether the item is shown as an in-house facility: stock tracking off, or
// filed under the in-house category (names compared normalised).
bool isInHouseMenuItem(const MenuItemSummary& item, const QString& inHouseCategoryName);

// The price an item card shows: its base price without variants; else the
// lowest of its available variants, else of all its variants (negative
// prices never count), else the base price.
double displayedMenuItemPrice(const MenuItemSummary& item);

// The item as shown: in-house items sit in the in-house category untracked
// with stock 999 and keep their availability; tracked items never show
// negative stock and are unavailable without stock.
MenuItemSummary syncMenuItem(MenuItemSummary item, const QString& inHouseCategoryName);

// The price text of an item card: the price, "From " the lowest variant
// price, or "No variants" when none of its variants is available.
QString formatMenuPrice(const MenuItemSummary& item);

} // namespace kobu
