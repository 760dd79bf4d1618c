#pragma once

#include "app/shared/widgets/themed_widget.h"

#include <QAbstractButton>

#include <functional>

class QVariantAnimation;

namespace kobu {

// The tab icon: the item's SVG tinted, else its fallback icon.
QPixmap footerIconPixmap(int tabIndex, const QColor& color, double size, qreal devicePixelRatio);

// One footer item: icon over label.
class BottomNavItem : public QAbstractButton {
    Q_OBJECT
public:
    BottomNavItem(int tabIndex, QWidget* parent = nullptr);
    int tabIndex() const { return m_tabIndex; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_tabIndex;
    bool m_selected = false;
};

// The narrow layout's floating tab bar with a sliding highlight.
class AnimatedAdminFooter : public KobuThemedWidget {
    Q_OBJECT
public:
    using OnTap = std::function<void(int tabIndex)>;

    explicit AnimatedAdminFooter(OnTap onTap, QWidget* parent = nullptr);

    void setTabs(int currentTab, const QList<int>& visibleIndexes);
    QList<BottomNavItem*> items() const { return m_items; }
    int activeSlot() const { return m_activeSlot; }

protected:
    void applyTheme() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF barRect() const;
    double itemWidth() const;
    void placeItems();

    OnTap m_onTap;
    QList<int> m_indexes;
    QList<BottomNavItem*> m_items;
    int m_activeSlot = 0;
    QVariantAnimation* m_highlight;
};

} // namespace kobu
