#pragma once

#include "app/features/menu/ui/menu_page.h"

#include <QHash>

namespace kobu {

class KobuResponsiveGrid;
class MenuItemCard;
class MenuInternalHeaderCard;

// The items of one category, one card each, sorted by name. A card whose
// item and flags are unchanged is kept across redraws.
class MenuCategoryItemsPage : public MenuPage {
    Q_OBJECT
public:
    explicit MenuCategoryItemsPage(AdminMenuTabState* state, QWidget* parent = nullptr);

    void rebuild() override;
    // The category shown (the group's own name when one matched).
    QString categoryName() const { return m_category; }
    QList<MenuItemCard*> cards() const;
    MenuItemCard* cardFor(const QString& itemId) const { return m_cards.value(itemId); }

private:
    QString m_category;
    KobuResponsiveGrid* m_grid = nullptr;
    QWidget* m_gridHolder = nullptr;
    QHash<QString, MenuItemCard*> m_cards;
};

} // namespace kobu
