/*
 * Checks that text typed by people is drawn with its tags visible, whatever window its label is
 * in. Each case creates a label in a window it is given, and the text actually drawn is compared
 * with the expected one, in a themed card and in a plain dialog. Labels that ask for rich text
 * keep their formatting, and a tooltip has to follow the plain text rule as well.
 */
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/card_frame.h"
#include "tests/support/drawn_text.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QToolTip>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// Read as markup this would draw only the word PAID in large letters, so a drawn text that still
// has its tags proves it was taken as plain.
const QString kPaid = QStringLiteral("<span style=\"font-size:60px\">PAID</span>");
const QString kBold = QStringLiteral("<b>x</b>");

// A themed card, shown as a window.
class Card : public KobuCardFrame {
public:
    Card() { refreshTheme(); }

protected:
    void applyTheme() override {}
};

TEST(PlainTextLabelsTest, TypedTextIsDrawnAsTypedWhereverTheLabelIs)
{
    installKobuTheme();
    struct Case {
        const char* where;
        std::function<QLabel*(QWidget& window)> show;
        QString drawn;
    };
    const Case cases[] = {
        {"built with the text", [](QWidget& window) { return new QLabel(kPaid, &window); }, kPaid},
        {"text set once shown",
         [](QWidget& window) {
             auto* label = new QLabel(QStringLiteral("Customer"), &window);
             // Showing the window first covers a label that was already set up with harmless text
             // when the tags arrive.
             window.show();
             label->setText(QStringLiteral("Request: ") + kBold);
             return label;
         },
         QStringLiteral("Request: ") + kBold},
        {"escaped text on a label left to guess", [](QWidget& window) { return new QLabel(QStringLiteral("&lt;b&gt;"), &window); },
         QStringLiteral("&lt;b&gt;")},
        // Fixed markup of a screen's own keeps its formatting.
        {"a label that asks for markup",
         [](QWidget& window) {
             auto* label = new QLabel(&window);
             label->setTextFormat(Qt::RichText);
             // Only the fixed part is markup: the escaped part turns back into the typed <b>x</b>
             // when drawn, and the <br> counts as a line break in the expected text.
             label->setText(QStringLiteral("<b>ORD-7</b><br>") + kBold.toHtmlEscaped());
             return label;
         },
         QStringLiteral("ORD-7\n") + kBold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        // A plain dialog too: the rule is the application's, not the card's.
        for (bool themed : {true, false}) {
            SCOPED_TRACE(themed ? "in a themed card" : "in a plain dialog");
            // The cast gives both branches a common type, QWidget. The window is deleted after
            // each round and takes its label with it.
            std::unique_ptr<QWidget> window(themed ? static_cast<QWidget*>(new Card) : new QDialog);
            QLabel* label = c.show(*window);
            window->show();
            processEvents();
            EXPECT_EQ(drawnText(label).toStdString(), c.drawn.toStdString());
        }
    }
}

TEST(PlainTextLabelsTest, ATooltipShowsAStoredNameAsTyped)
{
    Card card;
    card.show();
    processEvents();
    QToolTip::showText(card.mapToGlobal(QPoint(4, 4)), kPaid, &card);
    QLabel* tip = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // Qt's tooltip label is a private class, so it is found by its class name among the
        // top-level windows; the visibility test skips one that is hidden.
        if (window->inherits("QTipLabel") && window->isVisible())
            tip = qobject_cast<QLabel*>(window);
    }
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(drawnText(tip).toStdString(), kPaid.toStdString());
    // The tip is a window of its own, so it is hidden here rather than left on screen for later
    // tests.
    QToolTip::hideText();
}

} // namespace
} // namespace kobu::test
