#pragma once

#include "app/features/menu/ui/menu_page.h"
#include "app/shared/widgets/item_list_layout.h"

namespace kobu {

class AddMenuItemCard;
class CategoryHeaderCard;

// The category overview: one card per category holding items, the in-house
// category first, and for menu editors the "+" card first of all.
class MenuCategoriesPage : public MenuPage {
    Q_OBJECT
public:
    explicit MenuCategoriesPage(AdminMenuTabState* state, QWidget* parent = nullptr);

    void rebuild() override;
    // The category cards shown now, in order.
    QList<CategoryHeaderCard*> categoryCards() const { return m_cards; }
    AddMenuItemCard* addItemCard() const { return m_addCard; }

private:
    QList<CategoryHeaderCard*> m_cards;
    AddMenuItemCard* m_addCard = nullptr;
};

// Two columns of tiles a little taller than wide (the compact category grid).
class SquareTileLayout : public ItemListLayout {
public:
    explicit SquareTileLayout(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
};

} // namespace kobu
