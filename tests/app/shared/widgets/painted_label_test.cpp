/*
 * Holds a painted label against a real QLabel, pixel by pixel. Each case puts the two in separate
 * windows with the same layout, size, font and tone, then compares size hints, position and a grab
 * of the whole window, for both themes and two widths. A last test reads the painted label through
 * Qt's accessibility interface, since it has to offer its text there as well as draw it.
 */
#include "app/shared/theme/theme_mode.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/painted_label.h"
#include "app/shared/widgets/themed_widget.h"
#include "tests/support/test_support.h"

#include <QAccessible>
#include <QLabel>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// A painted label is sized and drawn exactly as a label with the same text,
// font, role and wrapping, in both themes: typed text (markup, tabs, a
// right-to-left name) stays plain text.
TEST(PaintedLabelTest, SizedAndDrawnAsALabel)
{
    installKobuTheme();
    const struct {
        const char* name;
        QString text;
        bool wordWrap;
        QFont font;
        TextTone tone;
    } cases[] = {
        {"number", QStringLiteral("ORD-109"), false, kobuWindowsFont(900, 18), TextTone::Strong},
        {"amount", QStringLiteral("INR 1,250.50"), false, kobuWindowsFont(900, 20), TextTone::Strong},
        {"wrapped heading", QStringLiteral("Delivery - Gate 2, Lake View Apartments, Tower B, flat 1204 near the park"), true,
         kobuWindowsFont(700), TextTone::Body},
        {"markup stays text", QStringLiteral("<b>Asha</b> / 98765 43210"), true, kobuWindowsFont(500), TextTone::Muted},
        {"a tab", QStringLiteral("Table\t4"), false, kobuWindowsFont(500), TextTone::Muted},
        {"right to left", QStringLiteral("\u0623\u062D\u0645\u062F / 98765 43210"), true, kobuWindowsFont(500), TextTone::Muted},
    };
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // The mode is shared by the application, so it is set before the widgets of a case are
        // built, and both windows get the same theme.
        koBuThemeModeNotifier().setValue(mode);
        for (const auto& c : cases) {
            // The narrow width makes the long heading wrap onto more lines, while texts that do
            // not wrap must still match when space is short.
            for (int width : {360, 140}) {
                SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width) + (mode == ThemeMode::Light ? " light" : " dark"));
                QWidget labels;
                auto* labelColumn = new QVBoxLayout(&labels);
                // As every label of the application draws typed text.
                auto* label = new QLabel(c.text, &labels);
                label->setTextFormat(Qt::PlainText);
                label->setWordWrap(c.wordWrap);
                kobuStyleLabel(label, c.font, c.tone);
                labelColumn->addWidget(label);
                labelColumn->addStretch(1);
                QWidget painted;
                auto* paintedColumn = new QVBoxLayout(&painted);
                auto* text = new KobuPaintedLabel(c.text, c.wordWrap, &painted);
                // The counterpart of the kobuStyleLabel call above: the same font and tone must
                // give both the same look.
                text->setLook(c.font, c.tone);
                paintedColumn->addWidget(text);
                paintedColumn->addStretch(1);
                // Equal window sizes are needed for the comparison, as images of different sizes
                // are never equal.
                for (QWidget* shown : {&labels, &painted}) {
                    shown->resize(width, 160);
                    shown->show();
                }
                processEvents();
                EXPECT_EQ(text->sizeHint(), label->sizeHint());
                EXPECT_EQ(text->minimumSizeHint(), label->minimumSizeHint());
                // Each position is relative to its own window, and the layouts are set up alike,
                // so the two can be compared directly.
                EXPECT_EQ(text->geometry(), label->geometry());
                // Compares the whole windows, so text that is off by one pixel or one shade fails
                // too.
                EXPECT_TRUE(labels.grab().toImage() == painted.grab().toImage());
            }
        }
    }
    // Puts the shared mode back to System, so tests run later in this process do not inherit Dark
    // from the last round.
    koBuThemeModeNotifier().setValue(ThemeMode::System);
}

TEST(PaintedLabelTest, AssistiveToolsReadItsText)
{
    installKobuTheme();
    QWidget window;
    auto* text = new KobuPaintedLabel(QStringLiteral("15 Jan, 7:20 AM"), true, &window);
    window.show();
    // QAccessible keeps ownership of the interface, so it is not deleted here. It may be null, and
    // the assertion stops the test before it is used.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(text);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::StaticText);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("15 Jan, 7:20 AM"));
}

} // namespace
} // namespace kobu::test
