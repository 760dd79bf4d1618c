/*
 * Drives shared widgets the way a layout or a user would and checks what they then show: cards
 * that follow the theme and the window width, a pill that cuts its label, a dropdown, and views
 * and sections that slide or fold. The theme mode is one setting shared by the tests, so the
 * fixture sets it before each of them and puts it back afterwards. Animations need the event loop,
 * so those tests check the state right after a call and then wait for the end state.
 */
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/collapsible.h"
#include "app/shared/widgets/directional_view_switcher.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/mobile_section.h"
#include "app/shared/widgets/pills.h"
#include "app/shared/widgets/responsive_grid.h"
#include "app/shared/widgets/state_cards.h"

#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kobu {
namespace {

class ComponentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installKobuTheme();
        // The expected colours are those of the light theme, so the mode is set outright instead
        // of being left at System.
        koBuThemeModeNotifier().setValue(ThemeMode::Light);
    }
    // Runs even when a test stops at a failed ASSERT, so a dark mode cannot leak into the next
    // test.
    void TearDown() override { koBuThemeModeNotifier().setValue(ThemeMode::System); }
};

QColor textColor(QLabel* label) { return label->palette().color(QPalette::WindowText); }

TEST_F(ComponentsTest, ThemeModeChangeRestylesOpenCards)
{
    QWidget window;
    window.resize(1200, 800);
    auto* empty = new EmptyStateCard("No orders", "Orders placed today show here.", &window);
    // Sales has the same colour as the light theme's text and must turn light with the theme. The
    // green of Refunds is a colour of its own and must stay as given.
    auto* metric = new MetricCard("Sales", "1,200", kobuArgb(0xFF141417), &window);
    auto* other = new MetricCard("Refunds", "2", kobuArgb(0xFF16A34A), &window);
    window.show();
    const auto labels = empty->findChildren<QLabel*>();
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(textColor(labels[0]), kobuArgb(0xFF141417));
    EXPECT_EQ(empty->fillColor(), kobuArgb(0xFFFFFFFF));
    EXPECT_EQ(metric->valueColor(), kobuArgb(0xFF141417));

    // The colours are read straight after this call without running the event loop, so the cards
    // have to restyle while the change is being announced.
    koBuThemeModeNotifier().setValue(ThemeMode::Dark);
    EXPECT_EQ(textColor(labels[0]), kobuArgb(0xFFF8F8FA));
    EXPECT_EQ(textColor(labels[1]), kobuArgb(0xFFA4A9B4));
    EXPECT_EQ(empty->fillColor(), kobuArgb(0xFF111217));
    EXPECT_EQ(empty->borderColor(), kobuArgb(0xFF272A32));
    EXPECT_EQ(metric->valueColor(), kobuArgb(0xFFF8FAFC));
    EXPECT_EQ(other->valueColor(), kobuArgb(0xFF16A34A));
}

TEST_F(ComponentsTest, CardsFollowTheLayoutWidth)
{
    QWidget window;
    window.resize(1200, 800);
    auto* metric = new MetricCard("Sales", "1,200", Qt::black, &window);
    window.show();
    metric->resize(300, 100);
    EXPECT_EQ(metric->radius(), 24);
    EXPECT_EQ(metric->minimumHeight(), 78);
    EXPECT_EQ(metric->shadows(), kobuSoftShadow()); // shadow on desktop
    window.resize(600, 800);
    // The card is in no layout, so resizing the window does not resize it. Giving it another size
    // afterwards sends it a resize event while the window is already 600 wide; the same size would
    // send none.
    metric->resize(280, 100);
    EXPECT_EQ(metric->radius(), 22);
    EXPECT_EQ(metric->minimumHeight(), 0);
    EXPECT_TRUE(metric->shadows().isEmpty());
}

// A card's shadow is drawn by the page under every container, so a card at
// the edge of a grid still casts it beyond the grid, rounded at its corners.
TEST_F(ComponentsTest, CardShadowsReachPastTheirContainer)
{
    QScrollArea scroll;
    scroll.setWidgetResizable(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // The margins leave bare page around the grid for the shadow to fall on, including the spot 5
    // pixels left of the card that is probed below.
    column->setContentsMargins(24, 16, 24, 60);
    auto* first = new MetricCard("Active", "8", Qt::black);
    auto* grid = new KobuResponsiveGrid({first, new MetricCard("Ready", "1", Qt::black)}, {}, page);
    column->addWidget(grid);
    column->addStretch(1);
    scroll.setWidget(page);
    scroll.resize(1200, 400);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    const QImage picture = page->grab().toImage();
    const QRect card(first->mapTo(page, QPoint(0, 0)), first->size());
    // A spot in the far corner, away from the cards, gives the plain page colour that the shadow
    // is compared with.
    const QColor background = picture.pixelColor(page->width() - 2, page->height() - 2);
    const auto darker = [&](QPoint at) { return picture.pixelColor(at).lightness() < background.lightness(); };
    // Below the card, and left of it outside the grid.
    EXPECT_TRUE(darker(QPoint(card.center().x(), card.bottom() + 10)));
    EXPECT_TRUE(darker(QPoint(card.left() - 5, card.center().y() + 10)));
    // These two lines guard the probe itself: it must lie on the page and yet left of the grid, or
    // it would prove nothing about leaving the container.
    EXPECT_GE(card.left() - 5, 0);
    EXPECT_LT(card.left() - 5, grid->mapTo(page, QPoint(0, 0)).x());
    // Under the rounded corner the shadow fades, no square of it is cut.
    EXPECT_GT(picture.pixelColor(card.bottomLeft() + QPoint(-10, 20)).lightness(),
              picture.pixelColor(card.bottomLeft() + QPoint(20, 20)).lightness());
}

TEST_F(ComponentsTest, HeaderPillStaysOneLineAndCutsLongLabels)
{
    KobuHeaderPill pill("A restaurant name far too long to fit in this pill", Qt::black, Qt::white);
    pill.resize(120, 50);
    // The height of 50 asked for above is not taken; the pill holds to its single line.
    EXPECT_EQ(pill.height(), 29);
    EXPECT_TRUE(pill.displayedText().endsWith(QStringLiteral("…")));
    EXPECT_FALSE(pill.displayedText().contains('\n'));
}

TEST_F(ComponentsTest, DropdownReportsTheChosenValue)
{
    QList<QVariant> chosen;
    KobuDropdownOptions options;
    options.labelText = "Paper";
    // Changes only the text of the closed box. The entries in the list keep their own labels, so
    // 58mm shows as "Size 58mm" but is listed as "58 mm roll".
    options.selectedItemBuilder = [](const QVariant& value) { return "Size " + value.toString(); };
    KobuDropdownFormField field(QVariant("58mm"), { { "58mm", "58 mm roll" }, { "80mm", "80 mm roll" } },
        [&](const QVariant& value) { chosen << value; }, options);
    field.show();
    EXPECT_EQ(field.value(), QVariant("58mm"));
    EXPECT_EQ(field.comboBox()->shownText(), "Size 58mm");
    EXPECT_EQ(field.comboBox()->itemText(0), "58 mm roll");
    QTest::keyClick(field.comboBox(), Qt::Key_Down);
    // One call in all: setting the first value must not report, and the key press must report
    // once.
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0], QVariant("80mm"));
    EXPECT_EQ(field.value(), QVariant("80mm"));
}

TEST_F(ComponentsTest, ViewSwitcherSlidesFromTheSideOfTheDirection)
{
    struct Case {
        int direction;
        bool fromRight;
    };
    for (const Case& c : { Case { 0, true }, Case { 2, true }, Case { -1, false } }) {
        KobuDirectionalViewSwitcher switcher("list", 0, new QWidget);
        switcher.resize(500, 300);
        switcher.show();
        auto* detail = new QWidget;
        switcher.setView("detail", c.direction, detail);
        EXPECT_TRUE(switcher.isSliding());
        // The new view starts 50 pixels off in a switcher 500 wide, to the right for 0 and 2 and
        // to the left for -1.
        EXPECT_EQ(detail->x(), c.fromRight ? 50 : -50) << c.direction;
        QTRY_VERIFY_WITH_TIMEOUT(!switcher.isSliding(), 20000);
        EXPECT_EQ(detail->geometry(), switcher.rect());

        auto* same = new QWidget; // a new child under the same key shows at once
        switcher.setView("detail", 1, same);
        EXPECT_FALSE(switcher.isSliding());
        // The replaced view is still read here, so the switcher has to hide it at once but may not
        // delete it before setView returns.
        EXPECT_FALSE(detail->isVisible());
        EXPECT_EQ(same->geometry(), switcher.rect());
    }
}

TEST_F(ComponentsTest, MobileSectionOpensAndClosesOnHeaderTaps)
{
    struct Case {
        bool chevron;
        // Turns are parts of a full circle: the chevron makes a quarter turn, the other icon a
        // half turn.
        double openTurns;
    };
    for (const Case& c : { Case { true, 0.25 }, Case { false, 0.5 } }) {
        auto* body = new QLabel("Body");
        body->setMinimumHeight(40);
        MobileSection section("Taxes", "GST and service charge", body, false, true, c.chevron);
        section.resize(400, 300);
        section.show();
        EXPECT_FALSE(section.isOpen());
        EXPECT_EQ(section.body()->height(), 0);
        QTest::mouseClick(section.header(), Qt::LeftButton);
        // The state flips with the click, while the icon and the height get there later and are
        // waited for.
        EXPECT_TRUE(section.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(section.turningIcon()->turns(), c.openTurns, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(section.body()->height() >= 54, 20000); // gap 14 + body
        QTest::mouseClick(section.header(), Qt::LeftButton);
        EXPECT_FALSE(section.isOpen());
        QTRY_COMPARE_WITH_TIMEOUT(section.body()->height(), 0, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(section.turningIcon()->turns(), 0.0, 20000);
    }
}

TEST_F(ComponentsTest, ACollapsibleShowsWhatItHoldsFromTheMomentItOpens)
{
    auto* body = new QLabel("Body");
    body->setMinimumHeight(40);
    KobuCollapsible part(false, body);
    part.resize(300, 0);
    part.show();
    // isVisibleTo asks about the label's own state within the part, whether or not the window is
    // on screen.
    EXPECT_FALSE(body->isVisibleTo(&part));
    part.setExpanded(true);
    // Nothing drawn yet, but the content is there to be found and reached.
    EXPECT_TRUE(body->isVisibleTo(&part));
    EXPECT_EQ(part.height(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(part.height(), 40, 20000);
    part.setExpanded(false);
    EXPECT_TRUE(body->isVisibleTo(&part));
    // The content is hidden only once the fold has ended. From then on Tab cannot reach anything
    // inside, as Qt passes over hidden widgets.
    QTRY_VERIFY_WITH_TIMEOUT(!body->isVisibleTo(&part), 20000);
    EXPECT_EQ(part.height(), 0);
}

} // namespace
} // namespace kobu
