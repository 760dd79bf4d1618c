#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace kobu {

class StatusPill;

// The colours of each stage's pill, the same in both themes.
QColor statusForeground(const QString& shownStatus);
QColor statusBackground(const QString& shownStatus);

// The stage as a pill in its colours.
StatusPill* orderStatusPill(const QString& shownStatus, QWidget* parent);

} // namespace kobu
