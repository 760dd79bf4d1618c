#pragma once

#include <QStringList>

class QLabel;
class QWidget;

namespace kobu::test {

// What a label draws: its characters, or what its markup spells out when
// it draws markup, decided the way the label decides it.
QString drawnText(QLabel* label);
// What the labels (and painted labels) shown under the widget draw.
QStringList drawnTexts(const QWidget* within);

} // namespace kobu::test
