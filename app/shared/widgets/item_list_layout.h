#pragma once

#include <QLayout>
#include <QList>

namespace kobu {

// A layout that keeps its items in one list and owns them, without margins;
// subclasses say only how the items are placed.
class ItemListLayout : public QLayout {
public:
    explicit ItemListLayout(QWidget* parent = nullptr);
    ~ItemListLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    bool hasHeightForWidth() const override { return true; }

protected:
    QList<QLayoutItem*> m_items;
};

} // namespace kobu
