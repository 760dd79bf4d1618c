/*
 * Answers a card's height questions from a short list of measures, one entry per width, and goes
 * to QVBoxLayout only for a width not in it. An event filter on the parent widget empties the list
 * when the card's look or widget children change; forget() does so for other changes.
 */
#include "app/shared/widgets/kept_height_layout.h"

#include <QChildEvent>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace kobu {

KobuKeptHeightLayout::KobuKeptHeightLayout(QWidget* parent)
    : QVBoxLayout(parent)
{
    // The parent is used at once, so it must not be null.
    parent->installEventFilter(this);
}

const KobuKeptHeightLayout::Kept& KobuKeptHeightLayout::kept(int width) const
{
    const auto found = std::find_if(m_heights.cbegin(), m_heights.cend(), [width](const Kept& entry) { return entry.width == width; });
    if (found != m_heights.cend())
        return *found;
    const int height = QVBoxLayout::heightForWidth(width);
    // When four widths are held the oldest entry goes: after 300, 320, 340 and 360, asking for 380
    // drops 300.
    if (m_heights.size() == kKeptWidths)
        m_heights.erase(m_heights.begin());
    // Stored before its minimum is known, with the height in its place, so a call back into
    // heightForWidth() for this width finds the entry instead of measuring again.
    m_heights.append({width, height, height});
    // Qt's answer reads what the measure of this same width left behind.
    m_heights.last().minimum = QVBoxLayout::minimumHeightForWidth(width);
    return m_heights.last();
}

int KobuKeptHeightLayout::heightForWidth(int width) const
{
    return kept(width).height;
}

int KobuKeptHeightLayout::minimumHeightForWidth(int width) const
{
    return kept(width).minimum;
}

void KobuKeptHeightLayout::drop()
{
    // Keeps a flag that is already set: a second drop() finds the list empty but must not cancel
    // the recheck the first one asked for.
    m_recheck = m_recheck || !m_heights.isEmpty();
    m_heights.clear();
}

void KobuKeptHeightLayout::forget()
{
    // drop() clears only the measures kept here; invalidate() makes the base layout discard its
    // own cached sizes as well.
    drop();
    invalidate();
}

bool KobuKeptHeightLayout::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent()) {
        switch (event->type()) {
        case QEvent::FontChange:
        case QEvent::StyleChange:
        case QEvent::LayoutDirectionChange:
        case QEvent::LocaleChange:
        case QEvent::Polish:
            drop();
            break;
        case QEvent::ChildAdded:
        case QEvent::ChildRemoved:
            // Layouts, animations and other plain objects take no room. isWidgetType() can be
            // asked even while an added child is still being constructed.
            if (static_cast<QChildEvent*>(event)->child()->isWidgetType())
                drop();
            break;
        case QEvent::LayoutRequest:
            // Before the pass itself measures: every part has its new look.
            if (m_recheck) {
                m_heights.clear();
                m_recheck = false;
            }
            break;
        default:
            break;
        }
    }
    return QVBoxLayout::eventFilter(watched, event);
}

} // namespace kobu
