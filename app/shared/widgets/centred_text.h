#pragma once

#include <QRect>
#include <QString>

class QPainter;

namespace kobu {

// Draws text as painter.drawText(rect, Qt::AlignCenter, text) does, in the
// painter's font and pen, with its layout kept for every caller alike: a
// list paints the same few short texts (pill labels, placeholders) on
// every card, and each drawText shapes its text again.
void kobuDrawCentredText(QPainter& painter, const QRect& rect, const QString& text);

} // namespace kobu
