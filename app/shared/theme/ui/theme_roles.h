#pragma once

#include "app/shared/theme/text_tone.h"

#include <QColor>

#include <functional>

class QAbstractButton;
class QIcon;
class QWidget;

namespace kobu {

// How a screen follows the theme. Nothing keeps a colour it resolved once:
//
// - a text's colour is a role: setTextTone(label, TextTone::Muted), on a
//   QLabel or a QPushButton. The application style sheet maps each role to
//   the current theme's colour;
// - a panel's fill and border are a role: setSurfaceTone(frame,
//   SurfaceTone::Card) on a QFrame;
// - a widget that paints or caches colours reads them in applyTheme() of a
//   KobuThemedWidget (run again on every theme change) or at paint time;
// - a page drawn from its state, whose buttons and boxes carry resolved
//   colours, draws itself again: redrawOnThemeChange(this, [this] { rebuild(); }).
void setTextTone(QWidget* widget, TextTone tone);
void setSurfaceTone(QWidget* frame, SurfaceTone tone);

// The role's colour in the theme in use.
QColor currentToneColor(TextTone tone);

// Calls redraw on the next turn of the event loop after every theme change,
// for as long as the page lives.
void redrawOnThemeChange(QWidget* page, std::function<void()> redraw);

// The SVG asset tinted with the role's colour of the theme in use.
QIcon toneIcon(const QString& svgAsset, int size, TextTone tone, qreal devicePixelRatio = 1);
// The button's icon: the asset tinted so, and tinted again on every theme
// change.
void setToneIcon(QAbstractButton* button, const QString& svgAsset, int size, TextTone tone);

} // namespace kobu
