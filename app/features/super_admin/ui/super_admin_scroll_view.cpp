/*
 * Gives the console's views a scrolling column that can be emptied and refilled without losing its
 * visual continuity. A redraw creates new widgets, so what was on screen is remembered here by
 * key, outside them. entry, collapsible and expandArrow look up the earlier state, store the new
 * one and animate only the difference.
 */
#include "app/features/super_admin/ui/super_admin_scroll_view.h"

#include "app/features/super_admin/ui/super_admin_kit.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/widgets/collapsible.h"
#include "app/shared/widgets/scroll_place.h"

#include <QLayoutItem>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kobu {

SuperAdminScrollView::SuperAdminScrollView(SuperAdminPageState& state, QWidget* parent)
    : QScrollArea(parent)
    , m_state(state)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(14, 10, 14, 28);
    m_column->setSpacing(12);
    setWidget(content);
    // Every change of the state redraws the column; the reader stays put.
    new KobuScrollPlace(this);
}

void SuperAdminScrollView::clearLayout(QBoxLayout* layout, int from)
{
    while (layout->count() > from) {
        // Taking an item shifts the later ones down, so the index stays at from until the count
        // shrinks to it.
        QLayoutItem* item = layout->takeAt(from);
        if (QWidget* widget = item->widget()) {
            // deleteLater waits for the event loop, so a button may trigger the redraw from its
            // own click; hiding keeps the old widget from showing meanwhile.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
}

QWidget* SuperAdminScrollView::entry(const QString& list, int index, QWidget* child)
{
    const QString key = list + QLatin1Char(':') + QString::number(index);
    const bool fresh = !m_entered.contains(key);
    m_entered.insert(key);
    return new SuperAdminStaggeredEntry(index, child, fresh);
}

KobuCollapsible* SuperAdminScrollView::collapsible(const QString& key, bool expanded, QWidget* child)
{
    // An unknown key falls back to the requested state, so a first drawing doesn't animate.
    const bool before = m_expanded.value(key, expanded);
    m_expanded.insert(key, expanded);
    auto* part = new KobuCollapsible(before, child, 220);
    if (before != expanded)
        part->setExpanded(expanded);
    return part;
}

QWidget* SuperAdminScrollView::expandArrow(const QString& key, bool expanded, QWidget* parent)
{
    const bool before = m_turned.value(key, expanded);
    m_turned.insert(key, expanded);
    auto* arrow = new KobuSharpSvgIcon(superadmin::icon("expand_more"), superadmin::ink, 24, 24, parent);
    // Starts where the last drawing ended: going from closed to expanded turns from 0 to 0.5 in
    // 130 ms.
    arrow->setTurns(before ? 0.5 : 0);
    if (before != expanded) {
        auto* turn = new QVariantAnimation(arrow);
        turn->setStartValue(before ? 0.5 : 0.0);
        turn->setEndValue(expanded ? 0.5 : 0.0);
        turn->setDuration(130);
        turn->setEasingCurve(QEasingCurve::OutCubic);
        QObject::connect(turn, &QVariantAnimation::valueChanged, arrow, [arrow](const QVariant& value) { arrow->setTurns(value.toDouble()); });
        turn->start(QAbstractAnimation::DeleteWhenStopped);
    }
    return arrow;
}

} // namespace kobu
