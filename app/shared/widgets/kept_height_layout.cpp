#include "app/shared/widgets/kept_height_layout.h"

#include <QChildEvent>
#include <QEvent>
#include <QWidget>

#include <algorithm>

namespace kobu {

KobuKeptHeightLayout::KobuKeptHeightLayout(QWidget* parent)
    : QVBoxLayout(parent)
{
    parent->installEventFilter(this);
}

int KobuKeptHeightLayout::heightForWidth(int width) const
{
    const auto kept = std::find_if(m_heights.cbegin(), m_heights.cend(),
        [width](const std::pair<int, int>& entry) { return entry.first == width; });
    if (kept != m_heights.cend())
        return kept->second;
    const int height = QVBoxLayout::heightForWidth(width);
    if (m_heights.size() == kKeptWidths)
        m_heights.erase(m_heights.begin());
    m_heights.append({ width, height });
    return height;
}

void KobuKeptHeightLayout::drop()
{
    m_recheck = m_recheck || !m_heights.isEmpty();
    m_heights.clear();
}

void KobuKeptHeightLayout::forget()
{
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
