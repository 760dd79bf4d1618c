/*
 * Arranges cards in equal columns on the desktop layout and in one column, or one row, on mobile.
 * The widget keeps the list of cards and hands each to its layout. There arrange() does the
 * sizing, as a dry run for heightForWidth() and with the boxes applied for setGeometry(), so the
 * height asked for and the height used come from the same sums. The measured height is cached
 * until the width or the desktop state changes or invalidate() is called.
 */
#include "app/shared/widgets/responsive_grid.h"

#include "app/shared/theme/ui/theme_access.h"

#include <algorithm>
#include <cmath>

namespace kobu {

namespace {

constexpr double kGap = 12;

// A fixed height wins outright, even over taller content; least is only a floor, so 100 with
// content of 120 gives 120.
int itemHeight(QLayoutItem* item, int width, const std::optional<double>& fixed, const std::optional<double>& least = {})
{
    if (fixed)
        return int(std::lround(*fixed));
    const int content = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return least ? std::max(int(std::lround(*least)), content) : content;
}

} // namespace

KobuGridColumns kobuResponsiveGridColumns(double width, double minItemWidth, int maxColumns, double windowWidth)
{
    if (!std::isfinite(width))
        width = windowWidth;
    // n columns need n * minItemWidth + (n - 1) * kGap, so one gap is added above and below the
    // division. Width 700 with a minimum of 220 gives 712 / 232 = 3.07, so up to 3 columns of (700
    // - 24) / 3 = 225.3; width 200 gives 0, raised to 1.
    const double fitting = std::floor((width + kGap) / (minItemWidth + kGap));
    const int columns = std::min(std::max(maxColumns, 1), std::max(1, int(std::isfinite(fitting) ? fitting : 1)));
    return { columns, (width - (columns - 1) * kGap) / columns };
}

KobuResponsiveGrid::KobuResponsiveGrid(const QList<QWidget*>& children,
    const KobuResponsiveGridOptions& options, QWidget* parent)
    : QWidget(parent)
{
    // The layout must be in place first, as addCard() adds to layout().
    new KobuResponsiveGridLayout(options, this);
    for (QWidget* child : children)
        addCard(child);
}

void KobuResponsiveGrid::setCards(const QList<QWidget*>& cards)
{
    // m_cards never holds a null, so a list with one always counts as different and is laid out
    // again.
    if (cards == m_cards)
        return;
    QLayout* grid = layout();
    while (QLayoutItem* item = grid->takeAt(0))
        delete item;
    m_cards.clear();
    for (QWidget* card : cards)
        addCard(card);
    grid->invalidate();
}

void KobuResponsiveGrid::addCard(QWidget* card)
{
    if (!card)
        return;
    m_cards.append(card);
    layout()->addWidget(card);
}

KobuResponsiveGridLayout::KobuResponsiveGridLayout(const KobuResponsiveGridOptions& options, QWidget* parent)
    : ItemListLayout(parent)
    , m_options(options)
{
}

QSize KobuResponsiveGridLayout::sizeHint() const
{
    const int width = parentWidget() && parentWidget()->width() > 0 ? parentWidget()->width() : 640;
    return QSize(width, heightForWidth(width));
}

QSize KobuResponsiveGridLayout::minimumSize() const { return QSize(0, 0); }

int KobuResponsiveGridLayout::heightForWidth(int width) const
{
    // Asked many times per layout pass; each answer measures every card.
    const bool onDesktop = desktop();
    if (width != m_cachedWidth || onDesktop != m_cachedDesktop) {
        m_cachedHeight = arrange(QRect(0, 0, width, 0), false);
        m_cachedWidth = width;
        m_cachedDesktop = onDesktop;
    }
    return m_cachedHeight;
}

void KobuResponsiveGridLayout::invalidate()
{
    m_cachedWidth = -1;
    QLayout::invalidate();
}

void KobuResponsiveGridLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

bool KobuResponsiveGridLayout::desktop() const
{
    return kobuIsDesktopLayout(parentWidget());
}

int KobuResponsiveGridLayout::arrange(const QRect& rect, bool apply) const
{
    const QList<QLayoutItem*>& items = m_items;
    if (items.isEmpty())
        return 0;
    const double width = rect.width();
    auto place = [&](QLayoutItem* item, double x, double y, double w, int h) {
        if (!apply)
            return;
        // Boxes are exact: a card is given this size whatever its own policy.
        const QRect box(int(std::lround(rect.x() + x)), int(std::lround(rect.y() + y)), int(std::lround(w)), h);
        if (QWidget* widget = item->widget())
            widget->setGeometry(box);
        else
            item->setGeometry(box);
    };

    if (desktop()) {
        const double windowWidth = parentWidget() ? parentWidget()->window()->width() : width;
        const KobuGridColumns grid = kobuResponsiveGridColumns(width, m_options.minItemWidth,
            m_options.maxColumns, windowWidth);
        // Heights are measured at the same rounded width place() gives the box, so wrapped text
        // gets the lines it was measured for.
        const int itemWidth = int(std::lround(grid.itemWidth));
        double y = 0;
        for (int start = 0; start < items.size(); start += grid.columns) {
            const int end = std::min(int(items.size()), start + grid.columns);
            int rowHeight = 0;
            for (int i = start; i < end; ++i)
                rowHeight = std::max(rowHeight, itemHeight(items[i], itemWidth, m_options.itemHeight, m_options.leastItemHeight));
            for (int i = start; i < end; ++i) {
                // With a fixed or least height the cards of a row share its height; otherwise each
                // keeps its own and only the next row waits for the tallest. After cards of 80 and
                // 120, with a runSpacing of 12, the next row starts at 132.
                const int height = m_options.itemHeight || m_options.leastItemHeight ? rowHeight
                                                        : itemHeight(items[i], itemWidth, std::nullopt);
                place(items[i], (i - start) * (grid.itemWidth + kGap), y, grid.itemWidth, height);
            }
            y += rowHeight + (end < items.size() ? m_options.runSpacing : 0);
        }
        return int(std::ceil(y));
    }

    if (m_options.mobileRow) {
        const int n = int(items.size());
        // Three cards in a width of 360 get (360 - 24) / 3 = 112 each, and all take the tallest
        // one's height unless itemHeight fixes it.
        const double share = (width - (n - 1) * kGap) / n;
        int rowHeight = 0;
        for (QLayoutItem* item : items)
            rowHeight = std::max(rowHeight, itemHeight(item, int(share), m_options.itemHeight));
        for (int i = 0; i < n; ++i)
            place(items[i], i * (share + kGap), 0, share, rowHeight);
        return rowHeight;
    }

    // In one column neither itemHeight nor leastItemHeight counts: each card takes the height its
    // content needs at the full width.
    double y = 0;
    for (int i = 0; i < items.size(); ++i) {
        const int height = itemHeight(items[i], int(width), std::nullopt);
        place(items[i], 0, y, width, height);
        y += height + (i + 1 < items.size() ? m_options.mobileSpacing : 0);
    }
    return int(std::ceil(y));
}

} // namespace kobu
