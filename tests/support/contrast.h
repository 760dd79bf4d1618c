#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QRect>
#include <QString>

class QWidget;

namespace kobu::test {

// WCAG contrast of two opaque colours, 1 to 21.
double contrastRatio(const QColor& a, const QColor& b);

// A text as drawn: its most common colour in its box is its background, and
// the pixel that stands out most from that is its text colour.
struct DrawnText {
    QString text;
    QColor foreground;
    QColor background;
    double ratio = 1;
};

// Every label with text that the window shows now, measured on the window's
// own rendering.
QList<DrawnText> drawnLabels(QWidget* window);
// The same for one box of the window (an icon, a button).
DrawnText drawnBox(QWidget* window, const QWidget* box, const QString& name);
// The same for texts a widget paints itself, each in its area of it.
QList<DrawnText> drawnAreas(QWidget* window, const QWidget* widget, const QList<QPair<QRect, QString>>& areas);

// Waits (at most 2 s) until the window's fades of a theme or mode change
// ended, so that a picture of it shows what stays on screen.
void waitForFades(QWidget* window);

// "text: fg on bg (ratio)" for each below the ratio; empty when none.
QStringList belowContrast(const QList<DrawnText>& texts, double minimum);

} // namespace kobu::test
