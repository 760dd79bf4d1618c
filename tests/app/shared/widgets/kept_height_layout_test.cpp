#include "app/shared/widgets/kept_height_layout.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace kobu::test {
namespace {

const QString kLongText = QStringLiteral("Delivery - Gate 2, Lake View Apartments, Tower B, flat 1204 near the park, "
                                         "ring twice and leave it with the guard");

// A wrapped label that counts how often it is measured.
class CountingLabel : public QLabel {
public:
    using QLabel::QLabel;
    int heightForWidth(int width) const override
    {
        ++asked;
        return QLabel::heightForWidth(width);
    }
    mutable int asked = 0;
};

struct Card {
    QWidget& widget;
    KobuKeptHeightLayout* layout = new KobuKeptHeightLayout(&widget);
    CountingLabel* text = new CountingLabel(kLongText, &widget);

    explicit Card(QWidget& card)
        : widget(card)
    {
        layout->setContentsMargins(16, 14, 16, 14);
        text->setWordWrap(true);
        layout->addWidget(new QLabel(QStringLiteral("ORD-12"), &widget));
        layout->addWidget(text);
    }
    // What Qt's own layout measures now, kept nowhere.
    int measured(int width) { return layout->QVBoxLayout::heightForWidth(width); }
};

// Placed, shown and resized again and again, a card is measured once per
// width: Qt's layout would measure it after every activation.
TEST(KeptHeightLayoutTest, MeasuresOncePerWidthWhateverTheActivations)
{
    QWidget widget;
    Card card(widget);
    card.widget.resize(300, 200);
    card.widget.show();
    QCoreApplication::processEvents();
    const int at300 = card.widget.heightForWidth(300);
    const int at200 = card.widget.heightForWidth(200);
    EXPECT_LT(at300, at200);
    const int asked = card.text->asked;
    for (int round = 0; round < 3; ++round) {
        card.widget.resize(round % 2 ? 300 : 200, 180 + round);
        card.layout->invalidate();
        card.layout->activate();
        QCoreApplication::processEvents();
        EXPECT_EQ(card.widget.heightForWidth(300), at300);
        EXPECT_EQ(card.widget.heightForWidth(200), at200);
    }
    EXPECT_EQ(card.text->asked, asked);
    // The least height a box layout around it asks is kept per width too.
    for (int width : {300, 200}) {
        const int kept = card.layout->minimumHeightForWidth(width);
        // Qt's own answer, for this width measured last.
        card.layout->QVBoxLayout::heightForWidth(width);
        EXPECT_EQ(kept, card.layout->QVBoxLayout::minimumHeightForWidth(width)) << width;
    }
}

// Every kind of change gives the card the height its new content, font or
// look takes, as Qt's own layout measures it.
TEST(KeptHeightLayoutTest, AChangedCardIsMeasuredAgain)
{
    struct Case {
        const char* name;
        std::function<void(Card&)> change;
    };
    const Case cases[] = {
        {"new text, then forget", [](Card& card) {
             card.text->setText(kLongText + QLatin1Char(' ') + kLongText);
             card.layout->forget();
         }},
        {"a part hidden, then forget", [](Card& card) {
             card.text->hide();
             card.layout->forget();
         }},
        {"the card's font", [](Card& card) {
             QFont font = card.widget.font();
             font.setPixelSize(font.pixelSize() > 0 ? font.pixelSize() * 2 : 30);
             card.widget.setFont(font);
         }},
        {"the card's style sheet", [](Card& card) { card.widget.setStyleSheet(QStringLiteral("QLabel { font-size: 30px; }")); }},
        {"the window's font", [](Card& card) {
             QFont font = card.widget.window()->font();
             font.setPixelSize(30);
             card.widget.window()->setFont(font);
         }},
        {"a part added", [](Card& card) { card.layout->addWidget(new QLabel(QStringLiteral("Request: no onions"), &card.widget)); }},
        {"right to left", [](Card& card) { card.widget.setLayoutDirection(Qt::RightToLeft); }},
    };
    // Fonts reach the labels only where no application sheet sets theirs.
    const QString sheet = qApp->styleSheet();
    qApp->setStyleSheet(QString());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        Card* card = new Card(*new QWidget(&window));
        const std::unique_ptr<Card> owned(card);
        window.resize(400, 600);
        card->widget.setGeometry(0, 0, 300, 200);
        window.show();
        QCoreApplication::processEvents();
        const int before = card->widget.heightForWidth(300);
        c.change(*card);
        QCoreApplication::processEvents();
        const int after = card->widget.heightForWidth(300);
        EXPECT_EQ(after, card->measured(300));
        if (std::string(c.name) != "right to left")
            EXPECT_NE(after, before) << "the change was one a stale height would miss";
    }
    qApp->setStyleSheet(sheet);
}

} // namespace
} // namespace kobu::test
