/*
 * Shows one menu item as a card with its picture, texts, status pills and, for managers, action
 * buttons. The inputs are moved into the card, whose constructor lays out the child widgets;
 * applyTheme then sets the fonts and turns the item's data into coloured pills, so the card is not
 * complete before that has run. The texts widget measures and paints the name and description
 * itself, and takes its text measurements through a memo that outlives the single card. Button
 * presses go back out through the callbacks in the inputs.
 */
#include "app/features/menu/ui/menu_item_card.h"

#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/theme/theme_colors.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/drawn_button_row.h"
#include "app/shared/widgets/image_smart.h"
#include "app/shared/widgets/measure_memo.h"
#include "app/shared/widgets/pills.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kobu {

namespace {

// Packed colours that kobuArgb turns into a QColor. Pills that use these pairs look the same in
// both themes.
struct PillColors {
    quint32 background;
    quint32 foreground;
};

constexpr PillColors kAvailable{0xFFD1FAE5, 0xFF065F46};
constexpr PillColors kUnavailable{0xFFFEE2E2, 0xFF991B1B};
constexpr PillColors kStock{0xFFE0F2FE, 0xFF075985};
constexpr PillColors kVelorMapped{0xFFEDE9FE, 0xFF5B21B6};
constexpr PillColors kVelorUnmapped{0xFFFEF3C7, 0xFF92400E};

// A word-wrapped label's text flags; the gap between name and description.
constexpr int kTextFlags = Qt::AlignLeft | Qt::TextExpandTabs | Qt::TextWordWrap;
// Counted alike in heightForWidth, descriptionRect and minimumSizeHint. If one of them differed,
// the height asked for would no longer fit what is painted.
constexpr int kTextGap = 4;

// What a measure of a text in a font gave: a height at a width, the
// widest word, the whole advance.
enum class Measure { wrappedHeight, widestWord, advance };

// The measure belongs in the key: widestWord and advance both pass width 0, so for one font and
// text their keys would otherwise be equal.
struct MeasureKey {
    QString font;
    QString text;
    int width;
    Measure measure;

    bool operator==(const MeasureKey&) const = default;
};

// Mixes in the same four fields that operator== compares. A field added to the key has to be added
// here too, or keys that differ in it alone will share a hash.
size_t qHash(const MeasureKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.font, key.text, key.width, int(key.measure));
}

// A category's cards are made again on every return to it, with the same
// names and descriptions at the same widths, and a layout pass asks each
// card several times.
template <typename Measured>
int remembered(Measure measure, const QFont& font, int width, const QString& text, Measured measured)
{
    // A static in a function template exists once per instantiation, and each lambda passed in has
    // its own type. The three helpers below therefore keep separate memos, which last until the
    // program ends.
    static MeasureMemo<MeasureKey, int> results;
    return results.value(MeasureKey {font.key(), text, width, measure}, measured);
}

// Measures with the same flags that paintEvent draws with, so lines break at the same places. The
// 2000 is the height of the box the text is laid out in.
int wrappedHeight(const QFont& font, int width, const QString& text)
{
    return remembered(Measure::wrappedHeight, font, width, text,
                      [&] { return QFontMetrics(font).boundingRect(0, 0, width, 2000, kTextFlags, text).height(); });
}

// Splits at spaces alone, so a hyphenated word counts as one, and runs of spaces add no empty
// words. Empty text gives 0.
int widestWord(const QFont& font, const QString& text)
{
    return remembered(Measure::widestWord, font, 0, text, [&] {
        const QFontMetrics metrics(font);
        int widest = 0;
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        return widest;
    });
}

// The width of the text on one line, without wrapping.
int advance(const QFont& font, const QString& text)
{
    return remembered(Measure::advance, font, 0, text, [&] { return QFontMetrics(font).horizontalAdvance(text); });
}

} // namespace

// The three callbacks are left out, as std::function objects can't be compared with each other.
// True therefore says nothing about whether the handlers match. A new field that changes the
// card's look has to be added here, or a change in it goes unnoticed.
bool MenuItemCardInputs::sameLook(const MenuItemCardInputs& other) const
{
    return item == other.item && inHouseCategoryName == other.inHouseCategoryName && canManage == other.canManage
        && hidePrices == other.hidePrices && velorStatus == other.velorStatus && showStockMarker == other.showStockMarker
        && busy == other.busy;
}

MenuItemCardTexts::MenuItemCardTexts(const QString& name, const QString& description, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_description(description)
{
    // Wrapped text gets taller as it gets narrower. The policy says so, in agreement with
    // hasHeightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void MenuItemCardTexts::setFonts(const QFont& name, const QFont& description)
{
    // As a label's own font: what it leaves unset comes from the card.
    m_nameFont = name.resolve(font());
    m_descriptionFont = description.resolve(font());
    // The kept heights are checked by width alone, so after a font change at the same width the
    // old ones would still be used. Resetting sets the width to -1, which no real width matches.
    m_heights = {};
    updateGeometry();
    update();
}

// Keeps the result for the last width asked for, since a layout pass and a repaint ask repeatedly.
// The reference returned points into m_heights, so a call with another width changes what it
// refers to; read it before asking again.
const MenuItemCardTexts::Heights& MenuItemCardTexts::heightsFor(int width) const
{
    if (m_heights.width == width)
        return m_heights;
    m_heights.width = width;
    m_heights.name = wrappedHeight(m_nameFont, width, m_name);
    // With a line spacing of 16 the limit is 34: a description that wraps to 48 is cut to 34,
    // while a single line of 16 stays 16.
    const int twoLines = QFontMetrics(m_descriptionFont).lineSpacing() * 2 + 2;
    m_heights.description = std::min(wrappedHeight(m_descriptionFont, width, m_description), twoLines);
    return m_heights;
}

QRect MenuItemCardTexts::nameRect() const
{
    return QRect(0, 0, width(), heightsFor(width()).name);
}

// A name 44 high puts the description's top at 48.
QRect MenuItemCardTexts::descriptionRect() const
{
    const Heights& heights = heightsFor(width());
    return QRect(0, heights.name + kTextGap, width(), heights.description);
}

// Has to add up to the bottom edge of descriptionRect: a name of 44, the gap of 4 and a
// description of 34 give 82.
int MenuItemCardTexts::heightForWidth(int width) const
{
    const Heights& heights = heightsFor(width);
    return heights.name + kTextGap + heights.description;
}

// Asks for enough width to keep both texts on one line, up to 80 average characters of the
// description font. With an average of 7, a text 900 wide gets a hint of 560 and the height it
// needs when wrapped there. The 1 keeps the width above zero when both texts are empty.
QSize MenuItemCardTexts::sizeHint() const
{
    const int width = std::max({advance(m_nameFont, m_name), advance(m_descriptionFont, m_description), 1});
    const int preferred = std::min(width, QFontMetrics(m_descriptionFont).averageCharWidth() * 80);
    return QSize(preferred, heightForWidth(preferred));
}

// Wide enough for the longest word, so that wrapping at spaces is sufficient, and high enough for
// one line of each text.
QSize MenuItemCardTexts::minimumSizeHint() const
{
    const int width = std::max(widestWord(m_nameFont, m_name), widestWord(m_descriptionFont, m_description));
    return QSize(width, QFontMetrics(m_nameFont).height() + kTextGap + QFontMetrics(m_descriptionFont).height());
}

void MenuItemCardTexts::paintEvent(QPaintEvent*)
{
    // Where and how a label draws its text: its box, centred upright.
    QPainter painter(this);
    painter.setClipRect(nameRect());
    painter.setFont(m_nameFont);
    painter.setPen(currentToneColor(TextTone::Strong));
    painter.drawText(nameRect(), kTextFlags | Qt::AlignVCenter, m_name);
    const QRect description = descriptionRect();
    // Replaces the name's clip. If that one stayed, the description, which lies below it, would
    // not be painted at all.
    painter.setClipRect(description);
    painter.setFont(m_descriptionFont);
    painter.setPen(currentToneColor(TextTone::Muted));
    painter.drawText(description, kTextFlags | Qt::AlignVCenter, m_description);
}

// The initialisers after the first read m_inputs, not the parameter, which has been moved from by
// then. This depends on m_inputs being declared before the other members.
MenuItemCard::MenuItemCard(MenuItemCardInputs inputs, QWidget* parent)
    : KobuCardFrame(parent)
    , m_inputs(std::move(inputs))
    , m_texts(new MenuItemCardTexts(m_inputs.item.name.isEmpty() ? QStringLiteral("Unnamed item") : m_inputs.item.name,
                                    m_inputs.item.description.isEmpty() ? QStringLiteral("No description") : m_inputs.item.description,
                                    this))
    , m_pills(new StatusPillRow(6, 6, this))
{
    setObjectName(QStringLiteral("menu-internal-item-card-") + m_inputs.item.id);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    top->addWidget(new ImagePreviewBox(m_inputs.item.image_url, this), 0, Qt::AlignTop);
    top->addWidget(m_texts, 1);
    column->addLayout(top);
    m_pills->setObjectName(QStringLiteral("menu-item-pills"));
    column->addWidget(m_pills);

    if (m_inputs.canManage) {
        // Drawn in one widget as the push buttons they stand for: a list
        // makes a set for every card.
        m_actions = new KobuDrawnButtonRow(8, 8, this);
        m_actions->setOneLine(true);
        const bool available = m_inputs.item.is_available;
        // Takes a pointer to the callback's member, so one lambda serves all three buttons. The
        // callback is looked up in m_inputs at the moment of the press, and one that was not set
        // is skipped.
        const auto add = [this](const QString& label, const QString& icon, std::function<void()> MenuItemCardInputs::*onPress) {
            KobuDrawnButton button;
            button.label = label;
            button.icon = icon;
            button.enabled = !m_inputs.busy;
            button.onPress = [this, onPress] {
                if (m_inputs.*onPress)
                    (m_inputs.*onPress)();
            };
            return button;
        };
        m_actions->addButton(add(QStringLiteral("Edit"), kMenuIconEdit, &MenuItemCardInputs::onEdit));
        KobuDrawnButton toggle = add(available ? QStringLiteral("Disable") : QStringLiteral("Enable"),
                                     available ? QStringLiteral(":/icons/visibility_off_rounded.svg")
                                               : QStringLiteral(":/icons/visibility_rounded.svg"),
                                     &MenuItemCardInputs::onToggleAvailability);
        // The toggle stays pressable while a save runs.
        toggle.enabled = true;
        m_actions->addButton(std::move(toggle));
        // As menuIconButton makes it.
        KobuDrawnButton remove = add({}, kMenuIconDelete, &MenuItemCardInputs::onDelete);
        remove.look = KobuButtonLook::RoundIcon;
        remove.iconSize = 18;
        remove.iconTone = TextTone::Danger;
        remove.toolTip = QStringLiteral("Delete item");
        remove.atEnd = true;
        m_actions->addButton(std::move(remove));
        column->addWidget(m_actions);
    }
    // Not added to the layout; the card owns it as its parent and deletes it.
    if (m_inputs.showStockMarker)
        new OutOfStockMarkerDot(this);
    // Comes last because applyTheme works on m_texts and m_pills.
    refreshTheme();
}

QStringList MenuItemCard::pillLabels() const
{
    return m_pills->labels();
}

// Builds the whole pill list anew, because theme colours are fixed into the pills as they are
// made. The order is price, availability, stock, Velor status, then the variants, and pillLabels()
// gives the same order back.
void MenuItemCard::applyTheme()
{
    setFilledCardLook(kobuSurface(this), kobuBorder(this), 20);
    m_texts->setFonts(kobuWindowsFont(900, 17), kobuWindowsFont(500));

    // The price and variant pills take the theme's colours.
    QList<StatusPillRow::Pill> pills;
    const MenuItemSummary& item = m_inputs.item;
    const auto add = [&](const QString& label, const QColor& background, const QColor& foreground) {
        pills.append({label, background, foreground});
    };
    const auto addFixed = [&](const QString& label, PillColors colors) {
        add(label, kobuArgb(colors.background), kobuArgb(colors.foreground));
    };
    if (!m_inputs.hidePrices)
        add(formatMenuPrice(item), kobuSurfaceMuted(this), kobuTextStrong(this));
    addFixed(item.is_available ? QStringLiteral("Available") : QStringLiteral("Unavailable"),
             item.is_available ? kAvailable : kUnavailable);
    // An in-house item shows no count; another item with 12 in stock shows "Stock 12".
    addFixed(isInHouseMenuItem(item, m_inputs.inHouseCategoryName) ? QStringLiteral("In house")
                                                                    : QStringLiteral("Stock ") + QString::number(item.stock_count),
             kStock);
    // A blank status makes no pill. Text other than the exact "Velor mapped" takes the unmapped
    // colours.
    if (!m_inputs.velorStatus.trimmed().isEmpty())
        addFixed(m_inputs.velorStatus, m_inputs.velorStatus == QLatin1String("Velor mapped") ? kVelorMapped : kVelorUnmapped);
    // A variant named Large reads "Large - " and its price, or just "Large" when prices are
    // hidden. An unavailable one takes the same fixed colours as the "Unavailable" pill.
    for (const MenuVariantSummary& variant : item.variants) {
        const QString label = m_inputs.hidePrices ? variant.name : variant.name + QStringLiteral(" - ") + formatCurrency(variant.price);
        if (variant.is_available)
            add(label, kobuSurfaceMuted(this), kobuText(this));
        else
            addFixed(label, kUnavailable);
    }
    m_pills->setPills(std::move(pills));
}

} // namespace kobu
