/*
 * Draws a rounded tab bar whose buttons sit over a highlight that slides to the selected slot.
 * setTabs() is the entry point: it filters the tab indexes, rebuilds the buttons if the list
 * changed, marks one selected and starts the slide. The footer paints bar and highlight itself,
 * and the buttons, being children, paint only icon and label on top. Placement, painting and the
 * slide's target all derive from barRect() and itemWidth(), so they must keep using the same sums.
 */
#include "app/shared/widgets/animated_admin_footer.h"

#include "app/shared/app/shell_tabs.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"

#include <QPainter>
#include <QVariantAnimation>

namespace kobu {

namespace {

constexpr double kBarMaxWidth = 430;
constexpr double kBarInset = 12;
constexpr double kBarPadding = 8;
constexpr double kRowHeight = 58;
constexpr double kItemGap = 4;

QColor footerSurface(const QWidget* context) { return kobuArgb(kobuIsDark(context) ? 0xF2111217 : 0xF6FFFFFF); }
QColor footerShadow(const QWidget* context) { return kobuArgb(kobuIsDark(context) ? 0x99000000 : 0x14000000); }

} // namespace

QPixmap footerIconPixmap(int tabIndex, const QColor& color, double size, qreal devicePixelRatio)
{
    const auto item = adminFooterItem(tabIndex);
    // An index without a footer item gives a null pixmap, which draws as nothing.
    if (!item)
        return {};
    const QString path = item->asset.isEmpty() ? item->fallbackIcon : item->asset;
    return kobuSvgPixmap(path, QSizeF(size, size), color, devicePixelRatio);
}

BottomNavItem::BottomNavItem(int tabIndex, QWidget* parent)
    : QAbstractButton(parent)
    , m_tabIndex(tabIndex)
{
    setText(shellTabLabel(tabIndex));
    setAccessibleName(text());
    setCursor(Qt::PointingHandCursor);
}

void BottomNavItem::setSelected(bool selected)
{
    m_selected = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

void BottomNavItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown())
        painter.setOpacity(0.85);
    const QColor color = m_selected ? kobuOnPrimary(this) : kobuTextStrong(this);
    const QPixmap icon = footerIconPixmap(m_tabIndex, color, 22, devicePixelRatioF());
    // In a row 58 high, top is (58 - 22 - 16) / 2 = 10: the icon spans 10 to 32 and the label 34
    // to 50, the extra 2 being the gap between them.
    const double top = (height() - 22 - 16) / 2.0;
    painter.drawPixmap(QPointF((width() - 22) / 2.0, top), icon);
    QFont font = kobuWindowsFont(700, 11);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(QRectF(0, top + 24, width(), 16), Qt::AlignHCenter | Qt::AlignTop, text());
}

AnimatedAdminFooter::AnimatedAdminFooter(OnTap onTap, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_onTap(std::move(onTap))
    , m_highlight(new QVariantAnimation(this))
{
    setFixedHeight(int(kRowHeight + 2 * kBarPadding + kBarInset));
    m_highlight->setDuration(320);
    m_highlight->setEasingCurve(QEasingCurve::OutCubic);
    // Equal start and end values give the highlight a defined position, slot 0, before the first
    // slide.
    m_highlight->setStartValue(0.0);
    m_highlight->setEndValue(0.0);
    connect(m_highlight, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    refreshTheme();
}

void AnimatedAdminFooter::setTabs(int currentTab, const QList<int>& visibleIndexes)
{
    QList<int> indexes;
    // An empty list falls back to the orders tab, but a list holding only out-of-range indexes
    // leaves the bar without buttons.
    for (int index : visibleIndexes.isEmpty() ? QList<int>{kOrdersTab} : visibleIndexes) {
        if (index >= 0 && index < kShellTabCount)
            indexes.append(index);
    }
    // Buttons are kept while the list is unchanged, so a mere change of tab only moves the
    // selection.
    if (indexes != m_indexes) {
        qDeleteAll(m_items);
        m_items.clear();
        m_indexes = indexes;
        for (int index : m_indexes) {
            auto* item = new BottomNavItem(index, this);
            connect(item, &QAbstractButton::clicked, this, [this, index] { m_onTap(index); });
            // A child added to a parent that is already visible stays hidden until shown.
            item->show();
            m_items.append(item);
        }
    }
    // Slots are positions in the filtered list, not tab indexes: with tabs 0, 2 and 3, current tab
    // 2 gives slot 1. A current tab that is not in the list gives slot 0.
    const int slot = std::max<int>(0, int(m_indexes.indexOf(currentTab)));
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->setSelected(i == slot);
    placeItems();
    const double target = slot * (itemWidth() + kItemGap);
    // The target can change while the slot does not, as when the number of tabs alters the item
    // width.
    if (slot != m_activeSlot || m_highlight->endValue().toDouble() != target) {
        m_activeSlot = slot;
        m_highlight->stop();
        // Starting from the current value lets a slide that is interrupted halfway go on from
        // there instead of jumping.
        m_highlight->setStartValue(m_highlight->currentValue().isValid() ? m_highlight->currentValue() : target);
        m_highlight->setEndValue(target);
        m_highlight->start();
    }
    update();
}

QRectF AnimatedAdminFooter::barRect() const
{
    // A footer 400 wide gets a bar of 400 - 24 = 376; one 800 wide gets the full 430, centred with
    // 185 on each side.
    const double width = std::min(kBarMaxWidth, this->width() - 2 * kBarInset);
    const double height = kRowHeight + 2 * kBarPadding;
    return QRectF((this->width() - width) / 2, this->height() - kBarInset - height, width, height);
}

double AnimatedAdminFooter::itemWidth() const
{
    // Counting at least one item avoids a division by zero before setTabs() has made any. With a
    // bar of 376 and four items, each is (376 - 16 - 12) / 4 = 87 wide.
    const int n = std::max<int>(1, int(m_items.size()));
    return (barRect().width() - 2 * kBarPadding - (n - 1) * kItemGap) / n;
}

void AnimatedAdminFooter::placeItems()
{
    const QRectF bar = barRect();
    const double w = itemWidth();
    for (int i = 0; i < m_items.size(); ++i) {
        m_items[i]->setGeometry(QRectF(bar.left() + kBarPadding + i * (w + kItemGap), bar.top() + kBarPadding, w,
            kRowHeight)
                                    .toRect());
    }
}

void AnimatedAdminFooter::resizeEvent(QResizeEvent* event)
{
    KobuThemedWidget::resizeEvent(event);
    placeItems();
    m_highlight->stop();
    // With both ends at the slot's new offset the highlight snaps there instead of sliding, and a
    // later setTabs() for the same slot finds its target already met.
    m_highlight->setStartValue(m_activeSlot * (itemWidth() + kItemGap));
    m_highlight->setEndValue(m_activeSlot * (itemWidth() + kItemGap));
}

void AnimatedAdminFooter::applyTheme() { update(); }

void AnimatedAdminFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = barRect();
    painter.setPen(Qt::NoPen);
    painter.setBrush(footerShadow(this));
    painter.drawRoundedRect(bar.translated(0, -2).adjusted(-1, -1, 1, 1), 26, 26);
    painter.setBrush(footerSurface(this));
    painter.setPen(QPen(kobuBorder(this), 1));
    painter.drawRoundedRect(bar, 26, 26);
    // The animated value is an offset from the first item's left edge, not a widget coordinate, so
    // the bar's left and padding are added below.
    const double x = m_highlight->currentValue().toDouble();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kobuPrimary(this));
    painter.drawRoundedRect(QRectF(bar.left() + kBarPadding + x, bar.top() + kBarPadding, itemWidth(), kRowHeight), 16, 16);
}

} // namespace kobu
