/*
 * Checks how an elided label cuts its text to a line limit and a width. A small helper puts the
 * label in a real window and runs the event loop, so the checks read text already cut for its
 * final width. One test walks a table of texts, limits and widths; the other keeps a single label
 * and changes first its window's width, then its text.
 */
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/elided_label.h"
#include "tests/support/test_support.h"

#include <QFontMetrics>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

const QChar kEllipsis(0x2026);

// A label in a column of the given width, laid out and shown.
struct Shown {
    explicit Shown(const QString& text, int maxLines, int width)
    {
        auto* column = new QVBoxLayout(&window);
        // Without margins the label is offered the window's full width, so the width in a case is
        // the one the text is cut for.
        column->setContentsMargins(0, 0, 0, 0);
        // The window owns the label, so this pointer is good only while the Shown lives.
        label = new KobuElidedLabel(text, maxLines, &window);
        column->addWidget(label);
        // The stretch takes the spare part of the 400 pixels, which lets the label keep the height
        // its width asks for, as the last check of each case expects.
        column->addStretch(1);
        window.resize(width, 400);
        window.show();
        processEvents();
    }
    QWidget window;
    KobuElidedLabel* label = nullptr;
};

TEST(ElidedLabelTest, ATextCutToItsLinesEndsInAnEllipsis)
{
    installKobuTheme();
    const QString sentence = QStringLiteral("Less spice please, no onion, extra lemon on the side and the chutney in a separate cup");
    struct Case {
        const char* name;
        QString text;
        int maxLines;
        int width;
        // Here -1 leaves the exact count unchecked, as it depends on where the font wraps; a
        // maxLines above 0 still bounds it.
        int lines;
        bool cut;
    };
    const Case cases[] = {
        {"fits on one line", QStringLiteral("Table 4"), 1, 300, 1, false},
        {"wraps within its lines", sentence, 4, 300, -1, false},
        {"two lines, cut", sentence + sentence + sentence, 2, 200, 2, true},
        {"one line, cut", QStringLiteral("UPI ID: lotus.kitchen.and.bar.on.the.long.road@okhdfcbank"), 1, 120, 1, true},
        {"a word longer than the line", QStringLiteral("Kothukuzhambuvaruvalspecial"), 1, 60, 1, true},
        {"any number of lines", sentence + sentence, 0, 150, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown(c.text, c.maxLines, c.width);
        KobuElidedLabel* label = shown.label;
        // The label keeps its line breaks in its own text, so splitting at them gives the drawn
        // lines, each of which must fit the width.
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        if (c.lines > 0)
            EXPECT_EQ(lines.size(), c.lines);
        if (c.maxLines > 0)
            EXPECT_LE(lines.size(), c.maxLines);
        EXPECT_EQ(label->isCut(), c.cut);
        EXPECT_EQ(lines.last().endsWith(kEllipsis), c.cut);
        // The tooltip carries the whole text only when some of it was cut, and is empty otherwise.
        EXPECT_EQ(label->toolTip(), c.cut ? c.text : QString());
        EXPECT_EQ(label->fullText(), c.text);
        const QFontMetrics metrics(label->font());
        for (const QString& line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
        EXPECT_EQ(label->height(), label->heightForWidth(label->width()));
    }
}

// Stored text is shown as typed; a new text and a wider box show it whole.
TEST(ElidedLabelTest, TheTextIsPlainAndFollowsItsTextAndWidth)
{
    installKobuTheme();
    Shown shown(QStringLiteral("<b>Chef</b> & Co's very long special of the day"), 1, 90);
    KobuElidedLabel* label = shown.label;
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_TRUE(label->isCut());
    // Only the window grows here: the label has to cut again from its full text, not from the
    // shortened one.
    shown.window.resize(800, 400);
    processEvents();
    EXPECT_FALSE(label->isCut());
    EXPECT_EQ(label->text(), QStringLiteral("<b>Chef</b> & Co's very long special of the day"));
    label->setFullText(QStringLiteral("Offline"));
    EXPECT_EQ(label->text(), QStringLiteral("Offline"));
    EXPECT_EQ(label->fullText(), QStringLiteral("Offline"));
}

} // namespace
} // namespace kobu::test
