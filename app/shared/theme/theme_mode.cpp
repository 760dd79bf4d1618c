/*
 * Stores the new theme mode before signalling, so a slot that reads value() already sees it.
 */
#include "app/shared/theme/theme_mode.h"

namespace kobu {

void ThemeModeNotifier::setValue(ThemeMode mode)
{
    if (mode == m_value)
        return;
    m_value = mode;
    emit changed();
}

ThemeModeNotifier& koBuThemeModeNotifier()
{
    static ThemeModeNotifier notifier;
    return notifier;
}

} // namespace kobu
