// The item card's painted name and description against the two word-wrapped
// labels they replace, pixel for pixel: short texts, a wrapping name and a
// description cut after two lines, in both themes; and its buttons.
#include "app/features/menu/ui/menu_item_card.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/widgets/drawn_button_row.h"
#include "tests/support/test_support.h"

#include <QAccessible>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace kobu {
namespace {

// Builds a reference column from ordinary labels and grabs both it and the painted widget as
// images, so a difference in wrapping, cutting, colour or position fails the comparison. A second
// test clicks through a real card and collects in a string list what its callbacks report. The
// label helper gives each reference label the font and tone the painted text is expected to have,
// and the grab helper brings both images to one pixel format. The theme mode is shared state
// outside the widgets, so the texts test sets it back to System at the end.
QLabel* wrappedLabel(const QString& text, const QFont& font, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Left to itself a label guesses the format from its text, and a name that looks like markup
    // would be drawn as rich text.
    label->setTextFormat(Qt::PlainText);
    kobuStyleLabel(label, font, tone);
    return label;
}

QImage drawn(QWidget& widget)
{
    // Images of different formats compare as unequal even when they look the same, so both sides
    // are converted before the comparison.
    return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

// Two texts and the width in pixels they are laid out at; the height is worked out from the width
// during the test.
struct TextsCase {
    const char* name;
    const char* description;
    int width;
};

TEST(MenuItemCardTextsTest, DrawsAsTwoWrappedLabels)
{
    installKobuTheme();
    // The last row has an ampersand and tabs, which text drawing can treat as a shortcut mark and
    // as jumps to tab stops.
    const TextsCase cases[] = {
        {"Dal", "No description", 300},
        {"Paneer butter masala with two garlic naan and a bowl of rice", "House special number 7.", 250},
        {"Thali", "Rice, dal, two curries, curd, pickle, papad and a sweet of the day, served with salad and fresh rotis "
                  "from the tandoor; refills of rice and dal are free.", 280},
        {"Fish & Chips", "Tab\tseparated\tnotes", 600},
    };
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        // Set before the widgets are built, so each pair is made and drawn under the same mode.
        koBuThemeModeNotifier().setValue(mode);
        for (const TextsCase& c : cases) {
            SCOPED_TRACE(c.name);
            const QFont nameFont = kobuWindowsFont(900, 17);
            const QFont descriptionFont = kobuWindowsFont(500);
            QWidget reference;
            auto* column = new QVBoxLayout(&reference);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(4);
            column->addWidget(wrappedLabel(QLatin1String(c.name), nameFont, TextTone::Strong, &reference));
            QLabel* description = wrappedLabel(QLatin1String(c.description), descriptionFont, TextTone::Muted, &reference);
            // Room for two lines and 2 pixels more: with a line spacing of 20 the label gets at
            // most 42 pixels, and a third line is cut off.
            description->setMaximumHeight(description->fontMetrics().lineSpacing() * 2 + 2);
            column->addWidget(description);
            // Takes up the spare height, so the labels are not spread out when the reference is
            // made taller.
            column->addStretch(1);

            MenuItemCardTexts texts(QLatin1String(c.name), QLatin1String(c.description));
            texts.setFonts(nameFont, descriptionFont);
            // Wrapping makes the height depend on the width. The layout adds both labels and the
            // gap of 4, and respects the cap on the description.
            const int height = column->totalHeightForWidth(c.width);
            EXPECT_EQ(texts.heightForWidth(c.width), height);
            // Taller than the texts, as beside the picture: they stay on top.
            reference.resize(c.width, height + 20);
            texts.resize(c.width, height + 20);
            reference.show();
            texts.show();
            EXPECT_EQ(drawn(texts), drawn(reference));
        }
    }
    koBuThemeModeNotifier().setValue(ThemeMode::System);
}

// The card's Edit, Disable and delete buttons: each press reaches its
// action; while a save runs only the toggle can be pressed; assistive tools
// see three push buttons, the delete one by its tip. Those who cannot
// manage items get none.
TEST(MenuItemCardTest, ActionButtonsPressTheirActions)
{
    installKobuTheme();
    for (bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "busy" : "idle");
        // Declared before the card, whose callbacks refer to it: locals are destroyed in reverse
        // order, so the list outlives the card.
        QStringList pressed;
        MenuItemCardInputs inputs;
        inputs.item.id = QStringLiteral("item-1");
        inputs.item.name = QStringLiteral("Dal");
        inputs.item.is_available = true;
        inputs.canManage = true;
        inputs.busy = busy;
        inputs.onEdit = [&] { pressed << QStringLiteral("edit"); };
        inputs.onToggleAvailability = [&] { pressed << QStringLiteral("toggle"); };
        inputs.onDelete = [&] { pressed << QStringLiteral("delete"); };
        MenuItemCard card(inputs);
        card.resize(430, 260);
        card.show();
        test::processEvents();
        KobuDrawnButtonRow* actions = card.actions();
        ASSERT_NE(actions, nullptr);
        ASSERT_EQ(actions->count(), 3);
        QAccessibleInterface* group = QAccessible::queryAccessibleInterface(actions);
        ASSERT_NE(group, nullptr);
        QStringList names;
        for (int i = 0; i < actions->count(); ++i) {
            QAccessibleInterface* button = group->child(i);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->role(), QAccessible::Button);
            names << button->text(QAccessible::Name);
            EXPECT_EQ(button->state().disabled, busy && i != 1) << i;
            // The buttons are areas of one widget, so the click goes to the row at the centre of
            // the button's rectangle. Disabled buttons are clicked too and must add nothing to the
            // list.
            QTest::mouseClick(actions, Qt::LeftButton, {}, actions->buttonRect(i).center());
        }
        EXPECT_EQ(names, (QStringList {QStringLiteral("Edit"), QStringLiteral("Disable"), QStringLiteral("Delete item")}));
        EXPECT_EQ(group->child(2)->text(QAccessible::Description), QStringLiteral("Delete item"));
        EXPECT_EQ(pressed, busy ? QStringList {QStringLiteral("toggle")}
                                : (QStringList {QStringLiteral("edit"), QStringLiteral("toggle"), QStringLiteral("delete")}));
    }
    // The item keeps its default values here, and the second button must then offer Enable instead
    // of Disable.
    MenuItemCardInputs unavailable;
    unavailable.canManage = true;
    EXPECT_EQ(MenuItemCard(unavailable).actions()->label(1), QStringLiteral("Enable"));
    // Without canManage there is no row at all, not an empty or disabled one, so a caller of
    // actions() has to expect null.
    EXPECT_EQ(MenuItemCard(MenuItemCardInputs {}).actions(), nullptr);
}

} // namespace
} // namespace kobu
