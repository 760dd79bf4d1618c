#pragma once

#include "app/shared/theme/kobu_theme.h"
#include "app/shared/theme/theme_mode.h"

#include <QObject>

namespace kobu {

// Holds the two themes (desktop typography applied) and the one in use, and
// restyles the whole application when the mode changes.
class KobuThemeController : public QObject {
    Q_OBJECT
public:
    static KobuThemeController& instance();

    const KobuTheme& lightTheme() const { return m_light; }
    const KobuTheme& darkTheme() const { return m_dark; }
    const KobuTheme& current() const;
    bool systemPrefersDark() const { return m_systemPrefersDark; }

signals:
    // Emitted before the application is restyled for a new mode.
    void aboutToChange();
    // Emitted after the application palette and style sheet are updated.
    void changed();

private:
    KobuThemeController();
    void rebuild();

    KobuTheme m_light;
    KobuTheme m_dark;
    bool m_systemPrefersDark = false;
};

// Loads the bundled fonts and applies the current theme to the application.
// Safe to call more than once.
void installKobuTheme();

const KobuTheme& kobuCurrentTheme();

// Sets the palette, the default font and the style sheet of the running
// application, so every open window follows the theme at once.
void applyKobuApplicationStyle(const KobuTheme& theme);

} // namespace kobu
