/*
 * Keeps a light and a dark theme built, picks one by the theme mode and pushes its font, palette
 * and style sheet onto the running application. The first call to instance(), direct or through
 * installKobuTheme() or kobuCurrentTheme(), does the whole setup, so the QApplication must exist
 * by then for the style to take effect. Later the mode notifier's signal drives rebuild(), which
 * restyles between the controller's own two signals.
 */
#include "app/shared/theme/ui/theme_controller.h"

#include "app/shared/theme/application_style.h"
#include "app/shared/theme/typography.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>

// Stays at global scope: Q_INIT_RESOURCE declares the resource's init function where it is used,
// which does not work inside a namespace.
static void initKobuAssets()
{
    // The resources live in a static library; without this the linker may
    // drop them.
    Q_INIT_RESOURCE(kobu_assets);
}

namespace kobu {

namespace {

void loadBundledFonts()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    initKobuAssets();
    for (const char* weight : { "Regular", "Medium", "SemiBold", "Bold", "ExtraBold", "Black" })
        QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Inter-%1.otf").arg(QLatin1String(weight)));
}

} // namespace

KobuThemeController& KobuThemeController::instance()
{
    static KobuThemeController controller;
    return controller;
}

KobuThemeController::KobuThemeController()
{
    loadBundledFonts();
    // Qt 6.4 reports no colour scheme of its own: read the platform palette
    // once, before the application's palette replaces it.
    if (qApp)
        m_systemPrefersDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    m_light = kobuApplyWindowsDesktopTypography(buildKobuLightTheme());
    m_dark = kobuApplyWindowsDesktopTypography(buildKobuDarkTheme());
    connect(&koBuThemeModeNotifier(), &ThemeModeNotifier::changed, this, &KobuThemeController::rebuild);
    // The theme is handed over as an argument; fetching it through kobuCurrentTheme() would
    // re-enter instance() while its static is still being constructed.
    applyKobuApplicationStyle(current());
}

const KobuTheme& KobuThemeController::current() const
{
    switch (koBuThemeModeNotifier().value()) {
    case ThemeMode::Light:
        return m_light;
    case ThemeMode::Dark:
        return m_dark;
    case ThemeMode::System:
        break;
    }
    return m_systemPrefersDark ? m_dark : m_light;
}

void KobuThemeController::rebuild()
{
    // Both themes are then overwritten in place, so a reference taken from current() stays valid
    // but shows new contents.
    emit aboutToChange();
    m_light = kobuApplyWindowsDesktopTypography(buildKobuLightTheme());
    m_dark = kobuApplyWindowsDesktopTypography(buildKobuDarkTheme());
    applyKobuApplicationStyle(current());
    emit changed();
}

void installKobuTheme()
{
    KobuThemeController::instance();
}

const KobuTheme& kobuCurrentTheme()
{
    return KobuThemeController::instance().current();
}

void applyKobuApplicationStyle(const KobuTheme& theme)
{
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    const std::optional<TextStyle>& body = theme.textTheme[TextRole::BodyMedium];
    if (body)
        QApplication::setFont(body->toFont(QApplication::font()));
    QApplication::setPalette(kobuApplicationPalette(theme));
    application->setStyleSheet(kobuApplicationStyleSheet(theme));
}

} // namespace kobu
