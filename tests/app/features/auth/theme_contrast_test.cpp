/*
 * Checks that text on the sign-in gate, splash and error pages stays legible when the theme
 * changes while they are on screen. Each test runs once per direction: it sets the starting mode,
 * builds and shows the widgets, lets events run, switches the mode and measures the drawn labels.
 * The mode lives in a shared notifier, so it must be set before a widget is built.
 */
#include "app/features/auth/ui/auth_gate.h"
#include "app/features/auth/ui/login_page.h"
#include "app/features/auth/ui/splash_screen.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "tests/app/features/auth/app_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/test_support.h"

#include <QPushButton>

#include <memory>

namespace kobu::test {
namespace {

// One theme change to test; the name goes into the failure trace to tell the loop's passes apart.
struct Direction {
    ThemeMode from;
    ThemeMode to;
    const char* name;
};

const Direction kDirections[] = {{ThemeMode::Light, ThemeMode::Dark, "light to dark"},
                                 {ThemeMode::Dark, ThemeMode::Light, "dark to light"}};

// Every text of a gate page stays readable when the theme changes under it:
// built in one theme, switched, then measured as drawn.
class GateThemeContrastTest : public AppFixture {
protected:
    void switchTheme(ThemeMode mode)
    {
        koBuThemeModeNotifier().setValue(mode);
        processEvents();
    }

    // Requires each expected text among the drawn ones by exact match, then rejects any drawn text
    // with contrast below 3.0. The first check matters because an empty list of labels would pass
    // the second.
    void expectReadable(QWidget* window, const QStringList& mustShow)
    {
        const QList<DrawnText> texts = drawnLabels(window);
        QStringList shown;
        for (const DrawnText& text : texts)
            shown << text.text;
        for (const QString& text : mustShow)
            EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " not among " << shown.join(" | ").toStdString();
        const QStringList low = belowContrast(texts, 3.0);
        EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
    }
};

TEST_F(GateThemeContrastTest, LoginPageTexts)
{
    for (const Direction& direction : kDirections) {
        SCOPED_TRACE(direction.name);
        koBuThemeModeNotifier().setValue(direction.from);
        AuthGate gate;
        gate.resize(1440, 900);
        gate.show();
        settle();
        auto* login = qobject_cast<LoginPage*>(gate.page());
        ASSERT_NE(login, nullptr);
        // An empty sign-in shows the error box too.
        login->findChild<QWidget*>(QStringLiteral("kobu-login-card"))->findChild<QPushButton*>(QStringLiteral("primaryButton"))->click();
        settle();
        switchTheme(direction.to);
        expectReadable(&gate, {QStringLiteral("Welcome to Kobu"), login->errorText()});

        // The gate now shows the "to" theme, so what this click opens is built there and measured
        // after switching back: in the "light to dark" pass, built dark and read light.
        login->findChild<QWidget*>(QStringLiteral("kobu-login-card"))->findChild<QPushButton*>(QStringLiteral("secondaryButton"))->click();
        settle();
        switchTheme(direction.from);
        expectReadable(&gate, {QStringLiteral("Used for branding and the customer ordering link.")});
    }
}

TEST_F(GateThemeContrastTest, SplashAndErrorPageTexts)
{
    for (const Direction& direction : kDirections) {
        SCOPED_TRACE(direction.name);
        koBuThemeModeNotifier().setValue(direction.from);
        SplashScreen splash(QStringLiteral("Loading workspace"), QStringLiteral("Checking your restaurant access."));
        ErrorPage error(QStringLiteral("No restaurant access"), QStringLiteral("This account is not assigned to any restaurant."),
                        [] {}, [] {});
        // The casts give the braced list a single element type, which the loop needs to deduce it.
        for (QWidget* page : {static_cast<QWidget*>(&splash), static_cast<QWidget*>(&error)}) {
            page->resize(800, 700);
            page->show();
        }
        // Lets both pages process their show events in the starting theme, so the switch reaches
        // pages already on screen.
        processEvents();
        switchTheme(direction.to);
        expectReadable(&splash, {QStringLiteral("Loading workspace"), QStringLiteral("Checking your restaurant access.")});
        expectReadable(&error, {QStringLiteral("No restaurant access")});
    }
}

} // namespace
} // namespace kobu::test
