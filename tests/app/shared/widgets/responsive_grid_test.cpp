/*
 * Checks how a width is split into columns and where a grid puts its cards. The first test runs
 * the bare arithmetic over a table of widths; the others build real widgets, set the geometry by
 * hand, activate the layout and compare rectangles. Window width and grid width are set apart on
 * purpose: the window's picks the desktop or mobile arrangement, the grid's is what gets divided.
 */
#include "app/shared/widgets/responsive_grid.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kobu {
namespace {

TEST(ResponsiveGrid, ColumnArithmetic)
{
    struct Case {
        double width, minItemWidth;
        int maxColumns;
        // Used in place of width only when that is infinite or not a number; the finite rows leave
        // it at 0.
        double windowWidth;
        int columns;
        double itemWidth;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The gaps of 12 come off first: 1000 holds four items of 220 and three gaps (916) but not
    // five items (1148), so a cap of 3 gives 3 columns and a cap of 5 gives 4.
    const Case cases[] = {
        { 1000, 220, 3, 0, 3, (1000 - 24) / 3.0 },
        { 1000, 220, 5, 0, 4, (1000 - 36) / 4.0 },
        { 1000, 220, 0, 0, 1, 1000 },   // maxColumns 0 counts as 1
        { 150, 220, 3, 0, 1, 150 },     // narrower than one item: one full-width column
        { 452, 220, 3, 0, 2, 220 },     // exactly two items and the gap
        { 451, 220, 3, 0, 1, 451 },
        { inf, 220, 4, 1200, 4, (1200 - 36) / 4.0 }, // unbounded: the window's width
        { std::nan(""), 300, 4, 1000, 3, (1000 - 24) / 3.0 },
    };
    for (const Case& c : cases) {
        const KobuGridColumns grid = kobuResponsiveGridColumns(c.width, c.minItemWidth, c.maxColumns, c.windowWidth);
        EXPECT_EQ(grid.columns, c.columns) << c.width << " " << c.minItemWidth;
        EXPECT_NEAR(grid.itemWidth, c.itemWidth, 1e-9) << c.width;
    }
}

// A plain QWidget has no size hint, so the minimum height is what gives the card its height.
QWidget* card(int height)
{
    auto* widget = new QWidget;
    widget->setMinimumHeight(height);
    widget->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    return widget;
}

TEST(ResponsiveGrid, PlacesCardsPerLayout)
{
    struct Case {
        const char* name;
        int windowWidth;
        bool mobileRow;
        std::optional<double> itemHeight;
        QList<QRect> expected; // for cards of heights 40, 60, 50, 30 in a 1000-wide grid
    };
    // Columns of 325.33 start at 0, 337.33 and 674.67, rounded to 0, 337 and 675. The second row
    // starts below the tallest card of the first: 60 + 20 = 80. The mobile row ignores maxColumns
    // and sets all four side by side, (1000 - 36) / 4 = 241 wide.
    const Case cases[] = {
        { "desktop", 1200, false, std::nullopt,
            { QRect(0, 0, 325, 40), QRect(337, 0, 325, 60), QRect(675, 0, 325, 50), QRect(0, 80, 325, 30) } },
        { "desktop fixed height", 1200, false, 70.0,
            { QRect(0, 0, 325, 70), QRect(337, 0, 325, 70), QRect(675, 0, 325, 70), QRect(0, 90, 325, 70) } },
        { "mobile column", 800, false, std::nullopt,
            { QRect(0, 0, 1000, 40), QRect(0, 50, 1000, 60), QRect(0, 120, 1000, 50), QRect(0, 180, 1000, 30) } },
        { "mobile row", 800, true, std::nullopt,
            { QRect(0, 0, 241, 60), QRect(253, 0, 241, 60), QRect(506, 0, 241, 60), QRect(759, 0, 241, 60) } },
    };
    for (const Case& c : cases) {
        QWidget window;
        window.resize(c.windowWidth, 900);
        KobuResponsiveGridOptions options;
        options.minItemWidth = 220;
        options.maxColumns = 3;
        options.runSpacing = 20;
        options.mobileSpacing = 10;
        options.mobileRow = c.mobileRow;
        options.itemHeight = c.itemHeight;
        QList<QWidget*> cards { card(40), nullptr, card(60), card(50), nullptr, card(30) };
        auto* grid = new KobuResponsiveGrid(cards, options, &window);
        grid->setGeometry(0, 0, 1000, 600);
        // The window is never shown, so no resize event arrives to place the cards; this does it
        // at once.
        grid->layout()->activate();
        ASSERT_EQ(grid->cards().size(), 4) << c.name;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(grid->cards()[i]->geometry(), c.expected[i]) << c.name << " card " << i;
    }
}

TEST(ResponsiveGrid, OnlyPlaceholdersDrawNothingAndOneCardStandsAlone)
{
    // Declared before the grids so that they are destroyed first; a parent still holding them
    // would delete objects on the stack.
    QWidget window;
    window.resize(1200, 800);
    KobuResponsiveGrid empty({ nullptr, nullptr }, {}, &window);
    EXPECT_TRUE(empty.cards().isEmpty());
    EXPECT_EQ(empty.layout()->heightForWidth(1000), 0);

    auto* only = card(44);
    KobuResponsiveGrid single({ nullptr, only, nullptr }, {}, &window);
    single.setGeometry(0, 0, 1000, 200);
    single.layout()->activate();
    // A lone card keeps the width of one of three columns instead of filling the row.
    EXPECT_EQ(only->geometry(), QRect(0, 0, 325, 44));
    EXPECT_EQ(single.layout()->heightForWidth(1000), 44);
}

} // namespace
} // namespace kobu
