/*
 * Holds a row that paints its buttons inside one widget to the behaviour of real push buttons:
 * place, pixels, clicks, keyboard, assistive tools and hover. The tests of its look build the same
 * buttons twice, once as widgets in a layout and once as a drawn row, and pass both to one helper
 * that sizes, shows and compares them. The tests of clicks, keys and assistive tools use a row
 * whose callbacks note the pressed labels in the fixture. Buttons are known by index in the order
 * they were added, so both versions must add them in the same order.
 */
#include "app/shared/widgets/drawn_button_row.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/wrap_layout.h"
#include "tests/support/test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// Filled by position, and the two flags are both bool, so swapping them would compile unnoticed.
struct Shown {
    const char* label;
    bool selected;
    bool enabled;
};

// Covers plain and selected buttons that are disabled, and plain ones that are enabled. The order
// matters, as a test below takes Ready by its index 2.
constexpr Shown kButtons[] = {
    {"Accept", false, false}, {"Preparing", true, false}, {"Ready", false, true}, {"Served", false, true}, {"Owner Tab", false, true}};

class DrawnButtonRowTest : public ::testing::Test {
protected:
    void SetUp() override { installKobuTheme(); }
    void TearDown() override { koBuThemeModeNotifier().setValue(ThemeMode::System); }

    // The row of kButtons; presses are recorded by label.
    KobuDrawnButtonRow* makeRow(QWidget* parent)
    {
        auto* row = new KobuDrawnButtonRow(8, 8, parent);
        for (const Shown& shown : kButtons) {
            const QString label = QLatin1String(shown.label);
            // The label is copied into the callback because the loop's variable is gone by the
            // time a button is pressed. The callback also holds the fixture, which outlives the
            // rows made in a test.
            row->addButton(label, shown.selected, shown.enabled, [this, label] { pressed << label; });
        }
        return row;
    }

    // Starts empty in each test, since GoogleTest builds a new fixture object every time.
    QStringList pressed;
};

// The push buttons in `buttons` and the row in `painted`, both at this
// size: each button where the push button is, and the same pixels.
void expectDrawnAs(QWidget& buttons, QWidget& painted, const KobuDrawnButtonRow* row, const QSize& size)
{
    buttons.resize(size);
    painted.resize(size);
    buttons.show();
    painted.show();
    // Lets the layouts place their buttons before any geometry is read.
    processEvents();
    // Children are found in the order they were created, which is what lets index i mean the same
    // button on both sides.
    const QList<QPushButton*> shown = buttons.findChildren<QPushButton*>();
    // A failed ASSERT leaves this helper only, not the test that called it. It keeps the loop from
    // reading past the row's last button.
    ASSERT_EQ(shown.size(), row->count());
    for (int i = 0; i < shown.size(); ++i)
        EXPECT_EQ(row->buttonRect(i), shown[i]->geometry()) << i;
    // Compares the whole widgets, so a wrong pixel in the gaps fails just as one inside a button
    // does.
    EXPECT_TRUE(buttons.grab().toImage() == painted.grab().toImage());
}

// The row looks and wraps exactly as the push buttons it stands for, with
// the sheet's choice rules, in both themes and at widths that wrap it.
TEST_F(DrawnButtonRowTest, DrawnAndPlacedAsChoicePushButtonsWould)
{
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        koBuThemeModeNotifier().setValue(mode);
        for (int width : {520, 330, 150}) {
            SCOPED_TRACE(std::to_string(width) + (mode == ThemeMode::Light ? " light" : " dark"));
            QWidget buttons;
            auto* wrap = new KobuWrapLayout(8, 8, &buttons);
            wrap->setContentsMargins(0, 0, 0, 0);
            for (const Shown& shown : kButtons) {
                auto* button = new QPushButton(QLatin1String(shown.label), &buttons);
                // Set before the button is first shown, because style sheet rules that look at a
                // property are not worked out again when it changes later.
                button->setProperty("kobuChoice", shown.selected ? "selected" : "plain");
                button->setEnabled(shown.enabled);
                wrap->addWidget(button);
            }
            QWidget painted;
            auto* column = new QVBoxLayout(&painted);
            // Without margins the row starts at the corner of its parent, so buttonRect, counted
            // from the row, can be compared directly with the geometry of push buttons in the
            // other widget.
            column->setContentsMargins(0, 0, 0, 0);
            KobuDrawnButtonRow* row = makeRow(&painted);
            column->addWidget(row);
            // The height comes from the real layout and is used for both sides, so a row that
            // wraps differently cannot hide behind a size of its own.
            const int height = wrap->heightForWidth(width);
            EXPECT_EQ(row->heightForWidth(width), height);
            expectDrawnAs(buttons, painted, row, QSize(width, height));
        }
    }
}

// A click presses an enabled button; one on a disabled button or between
// buttons is left to the widget below, as with push buttons; nothing is
// pressed while another action runs.
TEST_F(DrawnButtonRowTest, ClicksPressEnabledButtonsAndLeaveTheRestBelow)
{
    // Qt hands a mouse event that a widget ignores on to its parent, so releases counts the clicks
    // the row did not take.
    struct Below : QWidget {
        int releases = 0;
        void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    } card;
    auto* column = new QVBoxLayout(&card);
    KobuDrawnButtonRow* row = makeRow(&card);
    column->addWidget(row);
    card.resize(600, 200);
    card.show();
    processEvents();
    const auto clickOn = [row](const QString& label) {
        QTest::mouseClick(row, Qt::LeftButton, {}, row->buttonRect(row->indexOf(label)).center());
    };
    clickOn(QStringLiteral("Ready"));
    clickOn(QStringLiteral("Accept"));
    EXPECT_EQ(pressed, QStringList {QStringLiteral("Ready")});
    EXPECT_EQ(card.releases, 1) << "the disabled button's click";
    // Four pixels past the right edge of Ready lies inside the gap of 8 before Served.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->buttonRect(2).topRight() + QPoint(4, 0));
    EXPECT_EQ(card.releases, 2) << "a click between buttons";

    row->setBusy(true);
    clickOn(QStringLiteral("Served"));
    EXPECT_EQ(pressed.size(), 1);
    row->setBusy(false);
    // The same click as above now works, which shows that the busy state stopped it and not a
    // missed spot.
    clickOn(QStringLiteral("Served"));
    EXPECT_EQ(pressed.last(), QStringLiteral("Served"));
}

// Tab and Backtab (and the arrows) walk the enabled buttons as they would
// walk push buttons, then leave the row; Space presses the one in focus.
TEST_F(DrawnButtonRowTest, TheKeyboardReachesAndPressesEachEnabledButton)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* before = new QLineEdit(&window);
    column->addWidget(before);
    KobuDrawnButtonRow* row = makeRow(&window);
    column->addWidget(row);
    auto* after = new QLineEdit(&window);
    column->addWidget(after);
    window.show();
    QApplication::setActiveWindow(&window);
    // Keyboard focus needs an active window, so without one the rest of the test would say
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    processEvents();

    // To Qt the row is a single focus widget, so which button has the focus has to be asked of the
    // row.
    const auto focused = [&] {
        if (row->hasFocus())
            return row->label(row->focusedButton());
        return QApplication::focusWidget() == after ? QStringLiteral("after") : QStringLiteral("?");
    };
    QStringList walk;
    // Four steps: the three enabled buttons, then the field after the row. Accept and Preparing
    // are disabled and passed over.
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walk << focused();
    }
    EXPECT_EQ(walk, QStringList({QStringLiteral("Ready"), QStringLiteral("Served"), QStringLiteral("Owner Tab"), QStringLiteral("after")}));
    // Coming in backwards lands on the last enabled button, not on the first or on the one focused
    // before.
    QTest::keyClick(after, Qt::Key_Backtab);
    EXPECT_EQ(focused(), QStringLiteral("Owner Tab"));
    QTest::keyClick(row, Qt::Key_Left);
    EXPECT_EQ(focused(), QStringLiteral("Served"));
    QTest::keyClick(row, Qt::Key_Space);
    EXPECT_EQ(pressed, QStringList {QStringLiteral("Served")});

    // Shut while another action runs: the focus moves on.
    row->setBusy(true);
    EXPECT_FALSE(row->hasFocus());
}

// Assistive tools see one push button per label, with its state, and can
// press it.
TEST_F(DrawnButtonRowTest, AssistiveToolsSeeAPushButtonPerLabel)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    KobuDrawnButtonRow* row = makeRow(&window);
    column->addWidget(row);
    window.show();
    processEvents();
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->childCount(), int(std::size(kButtons)));
    for (int i = 0; i < group->childCount(); ++i) {
        QAccessibleInterface* button = group->child(i);
        ASSERT_NE(button, nullptr);
        SCOPED_TRACE(kButtons[i].label);
        EXPECT_EQ(button->role(), QAccessible::Button);
        EXPECT_EQ(button->text(QAccessible::Name), QLatin1String(kButtons[i].label));
        EXPECT_EQ(button->state().disabled, !kButtons[i].enabled);
        // Tools walk this tree both up and down, so parent and child index have to agree although
        // no button has a widget of its own.
        EXPECT_EQ(button->parent(), group);
        EXPECT_EQ(group->indexOfChild(button), i);
        // Accessible rectangles are in screen coordinates, while buttonRect is counted from the
        // row, hence the mapping.
        EXPECT_EQ(button->rect().center(), row->mapToGlobal(row->buttonRect(i).center()));
        ASSERT_NE(button->actionInterface(), nullptr);
        // Asked of the disabled buttons too; the list checked after the loop shows that they
        // ignore it.
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(pressed, QStringList({QStringLiteral("Ready"), QStringLiteral("Served"), QStringLiteral("Owner Tab")}));
}

// A line of icon buttons, the last a round icon button pushed to the end,
// looks and sits exactly as those push buttons in a QHBoxLayout with a
// stretch before the last, in both themes, enabled or not.
TEST_F(DrawnButtonRowTest, OnOneLineDrawnAndPlacedAsAPushButtonLineWould)
{
    const QString edit = QStringLiteral(":/icons/menu/edit_rounded.svg");
    const QString hide = QStringLiteral(":/icons/visibility_off_rounded.svg");
    const QString bin = QStringLiteral(":/icons/menu/delete_rounded.svg");
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        koBuThemeModeNotifier().setValue(mode);
        for (bool enabled : {true, false}) {
            for (int width : {420, 260}) {
                SCOPED_TRACE(std::to_string(width) + (enabled ? " enabled" : " disabled") + (mode == ThemeMode::Light ? " light" : " dark"));
                QWidget buttons;
                auto* line = new QHBoxLayout(&buttons);
                line->setContentsMargins(0, 0, 0, 0);
                line->setSpacing(8);
                const auto choice = [&](const QString& text, const QString& icon) {
                    auto* button = new QPushButton(text, &buttons);
                    button->setProperty("kobuChoice", "plain");
                    setToneIcon(button, icon, 16, TextTone::Body);
                    button->setEnabled(enabled);
                    line->addWidget(button);
                };
                choice(QStringLiteral("Edit"), edit);
                choice(QStringLiteral("Disable"), hide);
                // Takes up the spare width and so pushes the round button to the right edge. The
                // drawn row gets the same from atEnd.
                line->addStretch(1);
                auto* round = new QPushButton(&buttons);
                round->setFlat(true);
                round->setFixedSize(34, 34);
                round->setProperty("kobuRoundIcon", true);
                setToneIcon(round, bin, 18, TextTone::Danger);
                round->setEnabled(enabled);
                line->addWidget(round);

                QWidget painted;
                auto* column = new QVBoxLayout(&painted);
                column->setContentsMargins(0, 0, 0, 0);
                auto* row = new KobuDrawnButtonRow(8, 8, &painted);
                row->setOneLine(true);
                const auto add = [&](const QString& label, const QString& icon) {
                    // Look, icon size and icon tone are left alone, so their defaults have to
                    // match the plain choice button with its 16 pixel Body icon built above.
                    KobuDrawnButton button;
                    button.label = label;
                    button.icon = icon;
                    button.enabled = enabled;
                    return button;
                };
                row->addButton(add(QStringLiteral("Edit"), edit));
                row->addButton(add(QStringLiteral("Disable"), hide));
                KobuDrawnButton remove = add({}, bin);
                remove.look = KobuButtonLook::RoundIcon;
                remove.iconSize = 18;
                remove.iconTone = TextTone::Danger;
                remove.toolTip = QStringLiteral("Delete item");
                remove.atEnd = true;
                row->addButton(remove);
                column->addWidget(row);

                // The outer layout sizes the row by these hints, so they must equal those of the
                // line it replaces, or it would be given a different space.
                EXPECT_EQ(row->sizeHint(), line->sizeHint());
                EXPECT_EQ(row->minimumSizeHint(), line->minimumSize());
                const int height = line->sizeHint().height();
                expectDrawnAs(buttons, painted, row, QSize(width, height));
                // The bin has no label, so it is found by its tool tip; it was added third, which
                // gives index 2.
                EXPECT_EQ(row->indexOf(QStringLiteral("Delete item")), 2);
            }
        }
    }
}

// Over an enabled button the pointer is a hand, as each push button set
// it; the icon button's tip shows over it, and elsewhere the widget below
// answers.
TEST_F(DrawnButtonRowTest, HoverShowsTheHandAndTheIconButtonsTip)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* row = new KobuDrawnButtonRow(8, 8, &window);
    row->setOneLine(true);
    KobuDrawnButton edit;
    edit.label = QStringLiteral("Edit");
    row->addButton(edit);
    KobuDrawnButton off;
    off.label = QStringLiteral("Off");
    off.enabled = false;
    row->addButton(off);
    KobuDrawnButton remove;
    remove.look = KobuButtonLook::RoundIcon;
    remove.icon = QStringLiteral(":/icons/menu/delete_rounded.svg");
    remove.toolTip = QStringLiteral("Delete item");
    remove.atEnd = true;
    row->addButton(remove);
    column->addWidget(row);
    window.resize(400, 80);
    window.show();
    processEvents();
    const auto hover = [row](int index) {
        const QPoint at = row->buttonRect(index).center();
        // Built by hand and sent straight to the row, so the real pointer plays no part. sendEvent
        // returns once the event is handled, and the cursor can be read at once.
        QMouseEvent move(QEvent::MouseMove, at, row->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(row, &move);
        return row->cursor().shape();
    };
    EXPECT_EQ(hover(0), Qt::PointingHandCursor);
    // Comes after a button that set the hand, so this also shows that the cursor goes back to the
    // arrow.
    EXPECT_EQ(hover(1), Qt::ArrowCursor);
    EXPECT_EQ(hover(2), Qt::PointingHandCursor);
    const auto tip = [row](int index) {
        const QPoint at = row->buttonRect(index).center();
        QHelpEvent help(QEvent::ToolTip, at, row->mapToGlobal(at));
        QApplication::sendEvent(row, &help);
        // Both conditions count: the tip of the bin may still be on screen when Edit is asked, and
        // then only the event left unaccepted shows that the row gave no tip for Edit.
        return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tip(2), QStringLiteral("Delete item"));
    EXPECT_EQ(tip(0), QString());
}

} // namespace
} // namespace kobu::test
