/*
 * Compares remembered measurements with those Qt works out itself. For labels, a plain QLabel and
 * a MeasuredLabel get the same text and setup in one window, answer the same questions, are
 * changed alike and are asked again, so an answer kept too long shows as a difference. For fonts,
 * the remembered key is compared with the font's own key over a set of near-identical fonts, asked
 * in two orders.
 */
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/widgets/measure_memo.h"
#include "app/shared/widgets/measured_label.h"
#include "app/shared/widgets/themed_widget.h"
#include "tests/support/test_support.h"

#include <QLabel>
#include <QVBoxLayout>
#include <functional>

#include <gtest/gtest.h>

namespace kobu::test {
namespace {

// A remembered label answers as a plain label set up the same way, also
// after its text, font or box changed and when another label with the same
// text but another setup asked first.
TEST(MeasuredLabelTest, AnswersAsAPlainLabelInEverySetup)
{
    installKobuTheme();
    const QString sentence = QStringLiteral("Dine In - Table 12 by the window, two high chairs");
    struct Case {
        const char* name;
        QString text;
        // Takes a plain QLabel pointer so that one function can set up both labels of a pair and
        // they cannot drift apart.
        std::function<void(QLabel*)> setUp;
    };
    const Case cases[] = {
        {"one line", QStringLiteral("₹480.00"), [](QLabel*) {}},
        {"wrapped", sentence, [](QLabel* label) { label->setWordWrap(true); }},
        {"wrapped, bold and large", sentence,
         [](QLabel* label) {
             label->setWordWrap(true);
             label->setFont(kobuWindowsFont(900, 20));
         }},
        {"wrapped with a margin and an indent", sentence,
         [](QLabel* label) {
             label->setWordWrap(true);
             label->setMargin(5);
             label->setIndent(9);
         }},
        {"wrapped in a box", sentence,
         [](QLabel* label) {
             label->setWordWrap(true);
             label->setContentsMargins(3, 4, 7, 2);
         }},
        {"wrapped, narrow at most", sentence,
         [](QLabel* label) {
             label->setWordWrap(true);
             label->setMaximumWidth(120);
         }},
        {"centred, at least wide", QStringLiteral("5 item(s)"),
         [](QLabel* label) {
             label->setAlignment(Qt::AlignCenter);
             label->setMinimumSize(90, 30);
         }},
        {"markup", QStringLiteral("<b>Asha</b> / 98765 43210"),
         [](QLabel* label) {
             // The next case has the same text and wrapping but sets no format, so the pair shows
             // whether the format counts in what is remembered, and not the text alone.
             label->setTextFormat(Qt::RichText);
             label->setWordWrap(true);
         }},
        {"typed tags", QStringLiteral("<b>Asha</b> / 98765 43210"), [](QLabel* label) { label->setWordWrap(true); }},
        {"styled markup", QStringLiteral("<span style=\"color:#141417; font-weight:800\">Monthly: </span>1 Dec - 30 Dec 2026"),
         [](QLabel* label) {
             label->setTextFormat(Qt::RichText);
             label->setWordWrap(true);
             label->setFont(kobuWindowsFont(600, 13));
         }},
        {"several lines", QStringLiteral("Request:\nno onion\nextra lemon"), [](QLabel*) {}},
    };
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    // The plain label is the reference throughout. No expected size is written down, so the test
    // holds whatever fonts the machine has.
    const auto same = [](const QLabel* plain, const QLabel* measured, const std::string& name) {
        EXPECT_EQ(measured->sizeHint(), plain->sizeHint()) << name;
        EXPECT_EQ(measured->minimumSizeHint(), plain->minimumSizeHint()) << name;
        // The widths lie below, at and above the 120 pixel maximum that one case sets, and run
        // from many wrapped lines to few.
        for (const int width : {40, 120, 260, 390, 700})
            EXPECT_EQ(measured->heightForWidth(width), plain->heightForWidth(width)) << name << " at " << width;
    };
    for (const Case& c : cases) {
        // Both labels belong to the window and stay until the test ends, so later cases with the
        // same sentence ask after earlier ones have answered under another setup.
        QLabel* plain = new QLabel(c.text, &window);
        QLabel* measured = new MeasuredLabel(c.text, &window);
        for (QLabel* label : {plain, measured}) {
            c.setUp(label);
            column->addWidget(label);
        }
        window.show();
        // From the second case on the window is already visible; running the events is what shows
        // and lays out the two labels just added.
        processEvents();
        same(plain, measured, c.name);
        // Changed after it answered once: the old answers no longer hold.
        for (QLabel* label : {plain, measured}) {
            // Text, font and margin all change with no event loop run before the next comparison,
            // so old answers have to be dropped at once and not at the next layout.
            label->setText(label->text() + QStringLiteral(" and a longer ending for a second line"));
            label->setFont(kobuWindowsFont(700, 15));
            // The margin grows from what the case set, so it differs from before in each case: 5
            // becomes 7, and an unset 0 becomes 2.
            label->setMargin(label->margin() + 2);
        }
        same(plain, measured, std::string(c.name) + ", changed");
    }
}

// A remembered font key is that font's own, also for fonts that differ
// from one asked before in a single setting.
TEST(MeasuredLabelTest, FontKeysAreEachFontsOwn)
{
    installKobuTheme();
    const QFont base = kobuWindowsFont(500);
    // The first entry leaves the base font as it is, and the others each change one setting of it.
    // Letter spacing comes twice because its kind counts as well as its amount.
    const std::function<void(QFont&)> changes[] = {
        [](QFont&) {},
        [](QFont& f) { f.setPixelSize(19); },
        [](QFont& f) { f.setPointSizeF(13.5); },
        [](QFont& f) { f.setWeight(QFont::Black); },
        [](QFont& f) { f.setItalic(true); },
        [](QFont& f) { f.setUnderline(true); },
        [](QFont& f) { f.setStrikeOut(true); },
        [](QFont& f) { f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5); },
        [](QFont& f) { f.setLetterSpacing(QFont::PercentageSpacing, 110); },
        [](QFont& f) { f.setWordSpacing(2); },
        [](QFont& f) { f.setCapitalization(QFont::AllUppercase); },
        [](QFont& f) { f.setStretch(QFont::Condensed); },
        [](QFont& f) { f.setStyleStrategy(QFont::PreferNoShaping); },
        [](QFont& f) { f.setFamilies({QStringLiteral("Noto Sans Mono")}); },
        [](QFont& f) { f.setStyleName(QStringLiteral("Bold")); },
    };
    QList<QFont> fonts;
    for (const auto& change : changes) {
        // Starting from a fresh copy keeps the changes from adding up, so each font stays one
        // setting away from the base.
        QFont font = base;
        change(font);
        fonts << font;
    }
    // The second round asks for the same fonts in reverse, so keys are now read back after all the
    // others were asked, and each font follows a different neighbour. A key mixed up with that of
    // a similar font would fail in one of the rounds.
    for (int round = 0; round < 2; ++round) {
        for (const QFont& font : fonts)
            EXPECT_EQ(kobuFontKey(font), font.key()) << font.toString().toStdString();
        std::reverse(fonts.begin(), fonts.end());
    }
}

} // namespace
} // namespace kobu::test
