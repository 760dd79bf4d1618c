#include "app/shared/theme/ui/polish_surface.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/horizontal_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kobu {
namespace {

// A page as the screens build them: a tall list in a scroll area under the
// polish surface, with a button, a text field and a sideways strip on it.
class DragScrollTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        installKobuTheme();
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        button = new QPushButton(QStringLiteral("Open"), page);
        field = new QLineEdit(QStringLiteral("Table twelve by the window"), page);
        auto* row = new QWidget;
        auto* chips = new QHBoxLayout(row);
        for (int i = 0; i < 12; ++i)
            chips->addWidget(new QPushButton(QStringLiteral("Chip %1").arg(i)));
        strip = new KobuHorizontalStrip(row, page);
        column->addWidget(button);
        column->addWidget(field);
        column->addWidget(strip);
        for (int i = 0; i < 60; ++i)
            column->addWidget(new QLabel(QStringLiteral("Line %1").arg(i), page));
        scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setWidget(page);
        surface = new KobuWindowsPolishSurface(scroll);
        surface->resize(400, 300);
        surface->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(surface));
        ASSERT_GT(scroll->verticalScrollBar()->maximum(), 200);
    }
    void TearDown() override { delete surface; }

    // Press, move in small steps as a hand does, release: from `from` in
    // the widget by `by`. The pointer moves on the screen; the widget under
    // it may move too, as the content scrolls.
    static void drag(QWidget* widget, QPoint from, QPoint by)
    {
        const QPoint start = widget->mapToGlobal(from);
        QTest::mousePress(widget, Qt::LeftButton, {}, from);
        const int steps = 10;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(widget, widget->mapFromGlobal(start + by * i / steps));
        QTest::mouseRelease(widget, Qt::LeftButton, {}, widget->mapFromGlobal(start + by));
    }

    QWidget* surface = nullptr;
    QScrollArea* scroll = nullptr;
    QPushButton* button = nullptr;
    QLineEdit* field = nullptr;
    KobuHorizontalStrip* strip = nullptr;
};

TEST_F(DragScrollTest, DraggingTheContentScrollsItAndTheButtonDoesNotClick)
{
    QSignalSpy clicks(button, &QPushButton::clicked);
    drag(button, button->rect().center(), QPoint(0, -120));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 120);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(button->isDown());

    // Dragging back down returns; a plain click still clicks.
    drag(button, button->rect().center(), QPoint(0, 50));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 70);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(DragScrollTest, DraggingInATextFieldSelectsTextAndLeavesThePage)
{
    const QPoint start(4, field->height() / 2);
    drag(field, start, QPoint(90, -6));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(field->selectedText().isEmpty());
    EXPECT_TRUE(field->text().startsWith(field->selectedText()));
    // Up and down over the field does not move the page either.
    drag(field, start, QPoint(0, -80));
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

TEST_F(DragScrollTest, ASidewaysDragMovesTheStripAndNotThePage)
{
    ASSERT_GT(strip->horizontalScrollBar()->maximum(), 60);
    QWidget* chip = strip->widget()->childAt(10, strip->height() / 2);
    ASSERT_NE(chip, nullptr);
    drag(chip, QPoint(8, chip->height() / 2), QPoint(-60, 3));
    EXPECT_EQ(strip->horizontalScrollBar()->value(), 60);
    EXPECT_EQ(scroll->verticalScrollBar()->value(), 0);
}

} // namespace
} // namespace kobu
