#pragma once

#include "app/shared/widgets/item_list_layout.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace kobu {

struct KobuGridColumns {
    int columns = 1;
    double itemWidth = 0;
};

// The desktop column arithmetic; the gap between columns is always 12.
// A width that is not a finite number is replaced by windowWidth.
KobuGridColumns kobuResponsiveGridColumns(double width, double minItemWidth, int maxColumns,
    double windowWidth = 0);

struct KobuResponsiveGridOptions {
    double minItemWidth = 220;
    int maxColumns = 3;
    double spacing = 12;
    double runSpacing = 12;
    double mobileSpacing = 12;
    bool mobileRow = false;
    std::optional<double> itemHeight;
    // On the desktop layout, rows at least this tall that grow with their
    // tallest card instead of cutting it off.
    std::optional<double> leastItemHeight;
};

// Cards in columns on the desktop layout, in one column (or one row) on
// mobile. Null entries are placeholders for cards a screen leaves out.
class KobuResponsiveGrid : public QWidget {
    Q_OBJECT
public:
    KobuResponsiveGrid(const QList<QWidget*>& children, const KobuResponsiveGridOptions& options = {},
        QWidget* parent = nullptr);

    QList<QWidget*> cards() const { return m_cards; }
    // Cards made with the grid as their parent join it without being moved
    // between parents, which restyles them.
    void addCard(QWidget* card);
    // These cards, in this order; widgets left out stay with their owner.
    void setCards(const QList<QWidget*>& cards);

private:
    QList<QWidget*> m_cards;
};

class KobuResponsiveGridLayout : public ItemListLayout {
public:
    explicit KobuResponsiveGridLayout(const KobuResponsiveGridOptions& options, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    int heightForWidth(int width) const override;
    void invalidate() override;
    void setGeometry(const QRect& rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int arrange(const QRect& rect, bool apply) const;
    bool desktop() const;

    KobuResponsiveGridOptions m_options;
    mutable int m_cachedWidth = -1;
    mutable bool m_cachedDesktop = false;
    mutable int m_cachedHeight = 0;
};

} // namespace kobu
