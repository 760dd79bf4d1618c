/*
 * Places items from left to right and starts a new row when the next one does not fit. arrange()
 * serves both measuring and placing: heightForWidth() runs it without moving anything and
 * setGeometry() runs it for real, so the height reported matches the rows drawn. Empty items take
 * neither room nor spacing there.
 */
#include "app/shared/widgets/wrap_layout.h"

#include <QWidget>

#include <algorithm>

namespace kobu {

KobuWrapLayout::KobuWrapLayout(int spacing, int runSpacing, QWidget* parent)
    : ItemListLayout(parent)
    , m_spacing(spacing)
    , m_runSpacing(runSpacing)
{
}

QSize KobuWrapLayout::sizeHint() const
{
    // One row when there is room for it.
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        // The gap goes only between items: widths 50 and 60 with a spacing of 8 give 118.
        width += (width > 0 ? m_spacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return QSize(width + margins.left() + margins.right(), height + margins.top() + margins.bottom());
}

QSize KobuWrapLayout::minimumSize() const
{
    QSize size;
    // The largest single item is enough, since each item can have a row to itself.
    for (QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

int KobuWrapLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void KobuWrapLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int KobuWrapLayout::arrange(const QRect& rect, bool apply) const
{
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int rowHeight = 0;
    bool any = false;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        // Never wider than the row itself.
        const QSize hint = item->sizeHint().boundedTo(QSize(std::max(1, area.width()), QWIDGETSIZE_MAX));
        // x already includes the gap. In a row of 100 with spacing 8, items of 60 and 40 wrap, as
        // 68 + 40 is over 100. The first test keeps a row's first item from wrapping and leaving
        // an empty row.
        if (x > area.x() && x + hint.width() > area.x() + area.width()) {
            x = area.x();
            y += rowHeight + m_runSpacing;
            rowHeight = 0;
        }
        if (apply)
            item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_spacing;
        rowHeight = std::max(rowHeight, hint.height());
        any = true;
    }
    const QMargins margins = contentsMargins();
    // y stands at the last row's top, so its height is added: two rows of 30 with a run spacing of
    // 10 give 70. Without items only the margins remain.
    return (any ? y + rowHeight - area.y() : 0) + margins.top() + margins.bottom();
}

} // namespace kobu
