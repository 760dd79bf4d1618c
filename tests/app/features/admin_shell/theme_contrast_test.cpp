/*
 * Opens the whole shell in one theme, switches to the other while it is on screen, and measures
 * the contrast of the labels it draws. The fixture prepares a restaurant, an admin member and the
 * access record; each case then shows a new shell, moves to Orders, changes the theme notifier and
 * collects the drawn labels. The steps depend on this order, as the starting theme must be stored
 * before the restaurant is read.
 */
#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/shared/app/shell_tabs.h"
#include "app/features/admin_shell/ui/shell_chrome.h"
#include "app/shared/utils/restaurant_queries.h"
#include "tests/app/features/auth/app_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/test_support.h"

#include <QTest>

namespace kobu::test {
namespace {

// The shell's texts stay readable when the theme changes under it, at the
// wide layout (sidebar) and the narrow one (app bar and footer).
class ShellThemeContrastTest : public AppFixture {
protected:
    // Membership is added before actAs, so the fetch runs as a user who already belongs to the
    // restaurant. The number keeps the owners' addresses distinct across the cases.
    UserAccess adminOf(const QString& restaurantId, int number)
    {
        const QString email = QStringLiteral("owner%1@example.test").arg(number);
        const QString user = createUser(email);
        addMember(restaurantId, user, QStringLiteral("admin"));
        actAs(user);
        UserAccess access;
        access.rolesByRestaurantId.insert(restaurantId, QStringLiteral("admin"));
        access.restaurants = await(fetchRestaurantsByIds({restaurantId}));
        return access;
    }
};

TEST_F(ShellThemeContrastTest, EveryTextOfTheShellAfterASwitch)
{
    struct Case {
        const char* from;
        ThemeMode to;
        int width;
    };
    // Both switch directions at both layouts: 1440 lies above the 900 limit used for the expected
    // texts, 800 below it.
    const Case cases[] = {{"light", ThemeMode::Dark, 1440}, {"dark", ThemeMode::Light, 1440},
                          {"light", ThemeMode::Dark, 800}, {"dark", ThemeMode::Light, 800}};
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.width));
        // The restaurant's appearance is the theme the shell opens in.
        const QString restaurant = createRestaurant(QStringLiteral("Lotus Kitchen %1").arg(++made));
        await(service(QStringLiteral("restaurants"))
                  .eq(QStringLiteral("id"), restaurant)
                  .update({{QStringLiteral("app_appearance"), QLatin1String(c.from)}}));
        AdminShell shell(adminOf(restaurant, made), {});
        shell.resize(c.width, 900);
        shell.show();
        settle();
        // The Orders tab, tapped as the user would.
        shell.tapTab(kOrdersTab);
        settle();
        // Past the slide between the tabs.
        QTest::qWait(600);
        // The shell is already shown, so this tests that existing labels follow the switch, not
        // that new ones are built in the right theme.
        koBuThemeModeNotifier().setValue(c.to);
        processEvents();

        const QList<DrawnText> texts = drawnLabels(&shell);
        QStringList shown;
        for (const DrawnText& text : texts)
            shown << text.text;
        const QStringList expected = c.width > 900
            ? QStringList{QStringLiteral("Kobu"), QStringLiteral("Lotus Kitchen %1").arg(made), QStringLiteral("Orders")}
            : QStringList{QStringLiteral("Orders")};
        // Without this check an empty label list would pass the contrast test below.
        for (const QString& text : expected)
            EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " not among " << shown.join(" | ").toStdString();
        const QStringList low = belowContrast(texts, 3.0);
        EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
} // namespace kobu::test
