#pragma once

#include "app/shared/theme/text_style.h"
#include "app/shared/theme/text_tone.h"

#include <QWidget>

#include <optional>

class QLabel;

namespace kobu {

// A component that draws from the current theme and layout: applyTheme()
// runs once built, on every theme change and whenever the window crosses
// the desktop width.
class KobuThemedWidget : public QWidget {
    Q_OBJECT
public:
    explicit KobuThemedWidget(QWidget* parent = nullptr);
    bool isDesktop() const { return m_desktop; }

protected:
    virtual void applyTheme() = 0;
    // Subclasses call this at the end of their constructor.
    void refreshTheme();
    bool event(QEvent* event) override;

private:
    bool m_desktop = true;
};

// The desktop font of this weight (size in logical pixels; none inherits).
QFont kobuWindowsFont(int weight, std::optional<double> pixelSize = std::nullopt);
// The label's font, and its colour by role (it follows the theme by itself).
void kobuStyleLabel(QLabel* label, const QFont& font, TextTone tone);
// A colour no role names: only inside applyTheme(), which runs again on
// every theme change.
void kobuStyleLabel(QLabel* label, const QFont& font, const QColor& color);

} // namespace kobu
