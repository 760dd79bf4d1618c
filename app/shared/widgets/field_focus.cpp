/*
 * Remembers the focused line edit by object name, so restore can find its successor in rebuilt
 * content; an edit without a name is not restored.
 */
#include "app/shared/widgets/field_focus.h"

#include <QApplication>
#include <QLineEdit>
#include <QScrollArea>

#include <algorithm>

namespace kobu {

ScrollFieldFocus::ScrollFieldFocus(const QScrollArea* scroll)
{
    const auto* focused = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    m_name = focused && scroll->isAncestorOf(focused) ? focused->objectName() : QString();
    m_cursor = focused ? focused->cursorPosition() : 0;
}

void ScrollFieldFocus::restore(const QScrollArea* scroll) const
{
    if (m_name.isEmpty())
        return;
    if (auto* field = scroll->widget()->findChild<QLineEdit*>(m_name)) {
        field->setFocus();
        // The new text may be shorter: cursor 5 in a text of 3 becomes 3.
        field->setCursorPosition(std::min<int>(m_cursor, int(field->text().size())));
    }
}

} // namespace kobu
