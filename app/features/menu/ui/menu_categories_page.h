#pragma once

#include "app/features/menu/ui/menu_page.h"

#include <QLayout>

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
class SquareTileLayout : public QLayout {
public:
    explicit SquareTileLayout(QWidget* parent = nullptr);
    ~SquareTileLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    QList<QLayoutItem*> m_items;
};

} // namespace kobu
