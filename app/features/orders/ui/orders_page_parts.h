#pragma once

#include "app/shared/theme/text_tone.h"

#include <QString>

#include <optional>

class QLabel;
class QScrollArea;
class QWidget;

namespace kobu {

// A wrapping label in the workspace font and a text role, used by every
// Orders page.
QLabel* styledLabel(const QString& text, int weight, std::optional<double> size, TextTone tone, QWidget* parent);

// Gives a page one frameless, resizable scroll area filling it.
QScrollArea* addPageScroll(QWidget* page);

} // namespace kobu
