#include "tests/support/pointer_gestures.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace kobu::test {

namespace {

// Where the last drag left the pointer, on the screen.
QPoint lastGlobal;

} // namespace

void mouseDrag(QWidget* widget, QPoint from, QPoint by, bool release)
{
    const QPoint start = widget->mapToGlobal(from);
    QTest::mousePress(widget, Qt::LeftButton, {}, from);
    const int steps = 10;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(widget, widget->mapFromGlobal(start + by * i / steps));
    lastGlobal = start + by;
    if (release)
        releasePointer(widget);
}

QWidget* pullDown(QScrollArea* area, int beyond, bool release)
{
    // The page's own margin, clear of the controls on it.
    const QPoint at(4, 6);
    QWidget* under = area->viewport()->childAt(at);
    QWidget* pressed = under ? under : area->viewport();
    const int back = area->verticalScrollBar()->value() - area->verticalScrollBar()->minimum();
    mouseDrag(pressed, pressed->mapFrom(area->viewport(), at), QPoint(0, back + beyond), release);
    return pressed;
}

void releasePointer(QWidget* pressed)
{
    QTest::mouseRelease(pressed, Qt::LeftButton, {}, pressed->mapFromGlobal(lastGlobal));
}

} // namespace kobu::test
