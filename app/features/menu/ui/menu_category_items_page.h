#pragma once

#include "app/features/menu/ui/menu_page.h"

#include <QHash>

namespace kobu {

class KobuCardFiller;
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
    // Cards below the first screen are still being made.
    bool isFillingCards() const;
    // Makes them all now.
    void finishCards();
    MenuItemCard* cardFor(const QString& itemId) const { return m_cards.value(itemId); }

private:
    QString m_category;
    KobuResponsiveGrid* m_grid = nullptr;
    KobuCardFiller* m_filler = nullptr;
    QWidget* m_gridHolder = nullptr;
    // The cards made so far, by item id.
    QHash<QString, MenuItemCard*> m_cards;
};

} // namespace kobu
