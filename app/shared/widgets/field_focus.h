#pragma once

#include <QString>

class QScrollArea;

namespace kobu {

// The line edit that has focus inside a scroll area, noted before the area's
// content is rebuilt and given focus back after (found by its object name,
// with its cursor), so a field that redraws with every keystroke keeps the
// typing.
class ScrollFieldFocus {
public:
    explicit ScrollFieldFocus(const QScrollArea* scroll);
    void restore(const QScrollArea* scroll) const;

private:
    QString m_name;
    int m_cursor = 0;
};

} // namespace kobu
