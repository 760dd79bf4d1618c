/*
 * Opens the Menu tab at two widths, switches the theme in both directions while each page is
 * shown, and measures the contrast of the text as drawn. The tab and its state come from the
 * shared page fixture, while the theme is one setting for the whole process, so each page starts
 * by putting the old theme back and the test ends in the light one.
 */
#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/ui/menu_category_items_page.h"
#include "app/features/menu/ui/menu_item_card.h"
#include "app/shared/theme/theme_mode.h"
#include "tests/app/features/menu/menu_test_support.h"
#include "tests/support/contrast.h"
#include "tests/support/test_support.h"

#include <QPushButton>
#include <QTest>

namespace kobu::test {
namespace {

// Every text of the Menu pages stays readable when the theme changes while
// the page is shown: built in one theme, switched, measured as drawn.
class MenuThemeContrastTest : public MenuPageFixture {};

TEST_F(MenuThemeContrastTest, EveryPageAfterASwitch)
{
    const QString mains = seedCategory(QStringLiteral("Mains"));
    // Stock 0, a variant switched off and an item without stock keeping put differing item states
    // on the pages.
    const QString thali = seedItem(QStringLiteral("Thali"), mains, 200, 0, {{"description", "Rice, dal and two curries."}});
    seedVariant(thali, QStringLiteral("Mini"), 150);
    seedVariant(thali, QStringLiteral("Full"), 250, false);
    seedItem(QStringLiteral("Wifi"), seedInHouseCategory(), 0, 999, {{"stock_enabled", false}});
    struct Page {
        const char* name;
        std::function<void(AdminMenuTabState&)> open;
    };
    const Page pages[] = {
        {"list", [](AdminMenuTabState&) {}},
        {"categories", [](AdminMenuTabState& state) { state.openExistingMenuCategoriesView(); }},
        {"category items",
         [](AdminMenuTabState& state) {
             state.openExistingMenuCategoriesView();
             state.openExistingMenuCategoryItemsView(QStringLiteral("Mains"));
         }},
        {"in-house tool", [](AdminMenuTabState& state) { state.openMenuToolView(); }},
    };
    for (const auto& [from, to] : {std::pair{ThemeMode::Light, ThemeMode::Dark}, std::pair{ThemeMode::Dark, ThemeMode::Light}}) {
        for (int width : {1200, 800}) {
            koBuThemeModeNotifier().setValue(from);
            AdminMenuTabState& state = showTab(QStringLiteral("manager"), width);
            for (const Page& page : pages) {
                SCOPED_TRACE(std::string(page.name) + " at " + std::to_string(width)
                             + (from == ThemeMode::Light ? " light to dark" : " dark to light"));
                // The previous page left the new theme set, so it is put back before this page
                // opens.
                koBuThemeModeNotifier().setValue(from);
                state.resetToMainPageFromFooter();
                page.open(state);
                processEvents();
                // Measured mid-slide, labels could be out of place.
                QTest::qWait(320); // the slide
                koBuThemeModeNotifier().setValue(to);
                processEvents();
                QList<DrawnText> drawn = drawnLabels(tab.get());
                // Item cards paint their name and description themselves.
                if (auto* items = qobject_cast<MenuCategoryItemsPage*>(shownPage())) {
                    for (const MenuItemCard* card : items->cards()) {
                        const MenuItemCardTexts* texts = card->texts();
                        drawn << drawnAreas(tab.get(), texts,
                                  {{texts->nameRect(), texts->name()}, {texts->descriptionRect(), texts->description()}});
                    }
                }
                // Without a minimum, a page that drew nothing would pass, as an empty list has no
                // low contrast.
                EXPECT_GE(drawn.size(), 4);
                const QStringList low = belowContrast(drawn, 3.0);
                EXPECT_TRUE(low.isEmpty()) << low.join(QLatin1Char('\n')).toStdString();
            }
            // Loads must end before the tab goes. The pointer is cleared first, because the state
            // it refers to belongs to the tab.
            settle();
            active = nullptr;
            tab.reset();
        }
    }
    // Later tests in this process would otherwise start in the dark theme.
    koBuThemeModeNotifier().setValue(ThemeMode::Light);
}

} // namespace
} // namespace kobu::test
