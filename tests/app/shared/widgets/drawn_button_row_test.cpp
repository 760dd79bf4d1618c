#include "app/shared/widgets/drawn_button_row.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/wrap_layout.h"
#include "tests/support/test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

struct Shown {
    const char* label;
    bool selected;
    bool enabled;
};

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
            row->addButton(label, shown.selected, shown.enabled, [this, label] { pressed << label; });
        }
        return row;
    }

    QStringList pressed;
};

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
                button->setProperty("kobuChoice", shown.selected ? "selected" : "plain");
                button->setEnabled(shown.enabled);
                wrap->addWidget(button);
            }
            QWidget painted;
            auto* column = new QVBoxLayout(&painted);
            column->setContentsMargins(0, 0, 0, 0);
            KobuDrawnButtonRow* row = makeRow(&painted);
            column->addWidget(row);
            const int height = wrap->heightForWidth(width);
            EXPECT_EQ(row->heightForWidth(width), height);
            buttons.resize(width, height);
            painted.resize(width, height);
            buttons.show();
            painted.show();
            processEvents();
            const QList<QPushButton*> shown = buttons.findChildren<QPushButton*>();
            for (int i = 0; i < shown.size(); ++i)
                EXPECT_EQ(row->buttonRect(i), shown[i]->geometry()) << shown[i]->text().toStdString();
            EXPECT_TRUE(buttons.grab().toImage() == painted.grab().toImage());
        }
    }
}

// A click presses an enabled button; one on a disabled button or between
// buttons is left to the widget below, as with push buttons; nothing is
// pressed while another action runs.
TEST_F(DrawnButtonRowTest, ClicksPressEnabledButtonsAndLeaveTheRestBelow)
{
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
    QTest::mouseClick(row, Qt::LeftButton, {}, row->buttonRect(2).topRight() + QPoint(4, 0));
    EXPECT_EQ(card.releases, 2) << "a click between buttons";

    row->setBusy(true);
    clickOn(QStringLiteral("Served"));
    EXPECT_EQ(pressed.size(), 1);
    row->setBusy(false);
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
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    before->setFocus();
    processEvents();

    const auto focused = [&] {
        if (row->hasFocus())
            return row->label(row->focusedButton());
        return QApplication::focusWidget() == after ? QStringLiteral("after") : QStringLiteral("?");
    };
    QStringList walk;
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walk << focused();
    }
    EXPECT_EQ(walk, QStringList({QStringLiteral("Ready"), QStringLiteral("Served"), QStringLiteral("Owner Tab"), QStringLiteral("after")}));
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
        EXPECT_EQ(button->parent(), group);
        EXPECT_EQ(group->indexOfChild(button), i);
        EXPECT_EQ(button->rect().center(), row->mapToGlobal(row->buttonRect(i).center()));
        ASSERT_NE(button->actionInterface(), nullptr);
        button->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    EXPECT_EQ(pressed, QStringList({QStringLiteral("Ready"), QStringLiteral("Served"), QStringLiteral("Owner Tab")}));
}

} // namespace
} // namespace kobu::test
