#pragma once

#include <QLayout>
#include <QList>

namespace kobu {

// Items left to right at their preferred widths, wrapping onto new rows
// when the width runs out; gaps between items and between rows.
class KobuWrapLayout : public QLayout {
public:
    explicit KobuWrapLayout(int spacing, int runSpacing, QWidget* parent = nullptr);
    ~KobuWrapLayout() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return {}; }

private:
    int arrange(const QRect& rect, bool apply) const;

    int m_spacing;
    int m_runSpacing;
    QList<QLayoutItem*> m_items;
};

} // namespace kobu
