#pragma once

#include <QPoint>

class QScrollArea;
class QWidget;

namespace kobu::test {

// A left-button drag as a hand makes it: press at `from` in the widget, move
// by `by` in small steps, then release unless asked to hold. The pointer
// moves on the screen; the widget under it may move too, as content scrolls.
void mouseDrag(QWidget* widget, QPoint from, QPoint by, bool release = true);

// Drags the area's content down from near its top-left corner until it has
// come past its top by `beyond` (scrolling back to the top on the way);
// gives the widget pressed.
QWidget* pullDown(QScrollArea* area, int beyond, bool release = true);

// The left button let go where the pointer is now, over the widget it
// pressed.
void releasePointer(QWidget* pressed);

} // namespace kobu::test
