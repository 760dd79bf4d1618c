/*
 * Builds the visual pieces that stock room screens are put together from: cards, statistic tiles,
 * badges, pills, chips and small rows. Most of the functions are factories that return a widget
 * owned by its Qt parent, and the larger cards are composed from the small file-local helpers at
 * the top. StockRoomCard is the frame under most of them and carries the tap: setOnTap stores a
 * callback, and a left release inside the card runs it. Colours taken from the theme are worked
 * out inside small functions that run once at creation and again on a theme change.
 * StockRoomSummaryGrid is the one piece that rearranges itself, as its width changes.
 */
#include "app/features/stock_room/ui/stock_room_cards.h"

#include "app/features/stock_room/stock_room_rules.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/themed_widget.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace kobu {

namespace {

// One line that is clipped, without an ellipsis, when it does not fit. The plain text format shows
// markup characters in the text as they are.
QLabel* oneLine(const QString& text, int weight, double size, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    kobuStyleLabel(label, kobuWindowsFont(weight, size), tone);
    label->setTextFormat(Qt::PlainText);
    // Ignored keeps the length of the text out of the layout's width calculation, so a long label
    // cannot push its tile wider.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return label;
}

// One line, cut with an ellipsis when its space is short.
QLabel* oneLineCut(const QString& text, int weight, double size, TextTone tone, QWidget* parent)
{
    auto* label = new KobuElidedLabel(text, 1, parent);
    kobuStyleLabel(label, kobuWindowsFont(weight, size), tone);
    return label;
}

// The pixmap is drawn in a fixed tone colour, so a theme change needs a new one: the same function
// paints it now and is registered to paint it again. Everything it needs is captured by value,
// since it outlives this call.
QLabel* iconLabel(const QString& icon, int size, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setFixedSize(size, size);
    const auto paint = [label, icon, size, tone] {
        label->setPixmap(toneIcon(icon, size, tone, label->devicePixelRatioF()).pixmap(size, size));
    };
    paint();
    redrawOnThemeChange(label, paint);
    return label;
}

// A statistic: its icon, the value on one line and the label under it.
QWidget* statisticTile(const StockRoomSummaryCardData& entry, bool compact, QWidget* parent)
{
    auto* card = new StockRoomCard(parent, compact ? 14 : 18);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(compact ? 10 : 14, compact ? 8 : 12, compact ? 10 : 14, compact ? 8 : 12);
    column->setSpacing(compact ? 2 : 4);
    // An entry without an icon of its own gets the inventory icon.
    column->addWidget(iconLabel(entry.icon.isEmpty() ? stock_icon::inventory : entry.icon, compact ? 16 : 20, TextTone::Muted, card));
    QLabel* value = oneLineCut(entry.value, 900, compact ? 14 : 18, TextTone::Strong, card);
    value->setObjectName(QStringLiteral("stockStatValue"));
    column->addWidget(value);
    column->addWidget(oneLine(entry.label, 700, compact ? 11 : 12, TextTone::Muted, card));
    // Spare height goes below the texts, so icon, value and label stay together at the top.
    column->addStretch(1);
    return card;
}

QWidget* toolTile(const QString& icon, int size, QWidget* parent)
{
    return new SettingsToolIcon(icon, parent, std::nullopt, std::nullopt, size);
}

// With titleLines at 0 the title is an ordinary settings label; a positive number cuts it with an
// ellipsis after that many lines. An empty subtitle adds no label, so it leaves no gap under the
// title.
QWidget* titleBlock(const QString& title, const QString& subtitle, double titleSize, QWidget* parent, int titleLines = 0)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    if (titleLines > 0) {
        auto* cut = new KobuElidedLabel(title, titleLines, box);
        kobuStyleLabel(cut, kobuWindowsFont(900, titleSize), TextTone::Strong);
        column->addWidget(cut);
    } else {
        column->addWidget(settingsLabel(title, 900, titleSize, TextTone::Strong, box));
    }
    if (!subtitle.isEmpty())
        column->addWidget(settingsLabel(subtitle, 600, 12, TextTone::Muted, box));
    return box;
}

// Sets fill and border only; callers choose the text tone themselves. A filled pill that is
// enabled is primary throughout, a filled one that is disabled keeps the primary border over a
// muted fill, and an unfilled one looks the same whether enabled or not.
void stylePill(QPushButton* button, bool filled, bool enabled)
{
    const auto restyle = [button, filled, enabled] {
        const QColor fill = filled ? kobuPrimary(button) : kobuSurfaceSoft(button);
        const QColor border = filled ? kobuPrimary(button) : kobuBorder(button);
        // This replaces the button's whole stylesheet, again on each theme change, so a rule set
        // on the button elsewhere would be lost.
        button->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: 1px solid %2; border-radius: 15px; padding: 5px 12px; }")
                                  .arg(kobuCssColor(enabled || !filled ? fill : kobuSurfaceMuted(button)), kobuCssColor(border)));
    };
    restyle();
    redrawOnThemeChange(button, restyle);
}

} // namespace

QWidget* stockRoomToolTile(const QString& icon, int size, QWidget* parent)
{
    return toolTile(icon, size, parent);
}

QWidget* stockRoomTitleBlock(const QString& title, const QString& subtitle, double titleSize, QWidget* parent, int titleLines)
{
    return titleBlock(title, subtitle, titleSize, parent, titleLines);
}

QLabel* stockRoomIconLabel(const QString& icon, int size, TextTone tone, QWidget* parent)
{
    return iconLabel(icon, size, tone, parent);
}

// The value takes all the width the label leaves and is aligned to the right edge. Both sit at the
// top, so a value taller than one line still starts level with its label.
QWidget* stockRoomInfoLine(const QString& label, const QString& value, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(settingsLabel(label, 700, 12, TextTone::Muted, row), 0, Qt::AlignTop);
    QLabel* shown = settingsLabel(value, 800, 12, TextTone::Strong, row);
    shown->setAlignment(Qt::AlignRight | Qt::AlignTop);
    layout->addWidget(shown, 1);
    return row;
}

// Takes over both widgets, which must not be null. Equal stretch shares the width left after the
// gap: a row 412 wide gives (412 - 12) / 2 = 200 to each, unless a minimum width demands more.
QWidget* stockRoomHalves(QWidget* left, QWidget* right, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    left->setParent(row);
    right->setParent(row);
    layout->addWidget(left, 1);
    layout->addWidget(right, 1);
    return row;
}

// Takes over the widgets, none of which may be null, and shows them from top to bottom in list
// order. The closing stretch takes up spare height, so they are not spread apart.
QWidget* stockRoomStack(const QList<QWidget*>& widgets, int gap, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(gap);
    for (QWidget* widget : widgets) {
        widget->setParent(box);
        column->addWidget(widget);
    }
    column->addStretch(1);
    return box;
}

// Finds the icon by looking for words anywhere in the lowercased label, and the first match wins,
// so the order of the tests matters: "Rice Packaging" gets the rice bowl, not the box. A label
// that matches nothing gets the last icon.
QString stockLedgerCategoryIcon(const QString& categoryLabel)
{
    const QString label = categoryLabel.toLower();
    const auto has = [&label](const char* word) { return label.contains(QLatin1String(word)); };
    if (has("meat") || has("fish"))
        return QStringLiteral(":/icons/stock/set_meal.svg");
    if (has("ration") || has("rice"))
        return QStringLiteral(":/icons/stock/rice_bowl.svg");
    if (has("vegetable"))
        return QStringLiteral(":/icons/stock/eco.svg");
    if (has("beverage"))
        return QStringLiteral(":/icons/stock/local_drink.svg");
    if (has("packaging"))
        return QStringLiteral(":/icons/stock/inventory_2.svg");
    if (has("fuel") || has("utility"))
        return QStringLiteral(":/icons/stock/local_fire_department.svg");
    if (has("cleaning"))
        return QStringLiteral(":/icons/stock/cleaning_services.svg");
    return QStringLiteral(":/icons/stock/spa.svg");
}

StockRoomCard::StockRoomCard(QWidget* parent, double radius)
    : KobuCardFrame(parent)
    , m_radius(radius)
{
    // Done here because applyTheme needs m_radius, and a base constructor could not reach this
    // class's override.
    refreshTheme();
}

// Replaces any earlier callback. With enabled false the callback is kept but not run, and the card
// still takes left clicks instead of letting them through to what lies behind it.
void StockRoomCard::setOnTap(std::function<void()> onTap, bool enabled)
{
    m_onTap = std::move(onTap);
    m_tapEnabled = enabled;
    // Set after both fields, so the cursor follows the new state.
    setCursor(isTapEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// Recolours at once, without waiting for a theme change.
void StockRoomCard::setDanger(bool danger)
{
    m_danger = danger;
    applyTheme();
}

void StockRoomCard::applyTheme()
{
    // The danger border is one fixed colour in all themes; surface and normal border are read
    // afresh from the current theme.
    setCardLook(kobuSurface(this), m_danger ? QColor::fromRgba(0xFFFCA5A5) : kobuBorder(this), m_radius);
}

void StockRoomCard::mousePressEvent(QMouseEvent* event)
{
    // A card with a tap takes the press, so the release comes back to it.
    if (m_onTap && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    KobuCardFrame::mousePressEvent(event);
}

void StockRoomCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_onTap) {
        event->accept();
        // Letting go outside the card cancels the tap, as with a normal button.
        if (!isTapEnabled() || !rect().contains(event->position().toPoint()))
            return;
        // Run from a copy: the callback may replace m_onTap or delete the card, and no member is
        // touched after it returns.
        const std::function<void()> tap = m_onTap;
        tap();
        return;
    }
    KobuCardFrame::mouseReleaseEvent(event);
}

// The tiles are made once from the entries and later only moved between cells, so new figures need
// a new grid.
StockRoomSummaryGrid::StockRoomSummaryGrid(const QList<StockRoomSummaryCardData>& entries, QWidget* parent)
    : QWidget(parent)
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    for (const StockRoomSummaryCardData& entry : entries)
        m_cards << statisticTile(entry, false, this);
    arrange();
}

void StockRoomSummaryGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void StockRoomSummaryGrid::arrange()
{
    const bool desktop = kobuIsDesktopLayout(this);
    // Before the grid has a width of its own, the window's width stands in for it.
    const int columns = stockRoomSummaryGridColumns(desktop, width() > 0 ? width() : window()->width(), int(m_cards.size()));
    const int gap = desktop ? 12 : 10;
    // A cell of the phone's shape grows with the window and leaves a wide
    // tile mostly empty: a tile is as tall as its icon, value and label.
    for (QWidget* card : m_cards)
        card->setFixedHeight(card->sizeHint().height());
    // The heights above are refreshed on each call, but the cells are laid out anew only when the
    // column count changes, which spares that work on most steps of a window drag.
    if (columns == m_columns)
        return;
    m_columns = columns;
    m_grid->setHorizontalSpacing(gap);
    m_grid->setVerticalSpacing(gap);
    // Taking a card out of the layout does not delete it; it stays a child of the grid and gets
    // its new cell below.
    for (QWidget* card : m_cards)
        m_grid->removeWidget(card);
    // Fills row by row: with 3 columns, the card at index 4 goes to row 4 / 3 = 1, column 4 % 3 =
    // 1. The column count must be at least 1 whenever there are cards.
    for (int i = 0; i < m_cards.size(); ++i)
        m_grid->addWidget(m_cards.at(i), i / columns, i % columns);
    // Also clears the stretch of columns no longer used; going from 4 columns to 2, the old ones
    // would otherwise keep their share of the width as empty space. A layout of more than 4
    // columns needs a higher bound here.
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

// The subtitle comes before the title here, the reverse of titleBlock; both are strings, so the
// compiler will not notice a swap.
QWidget* stockRoomHeaderCard(const QString& icon, const QString& subtitle, const QString& title, QWidget* parent)
{
    auto* card = new StockRoomCard(parent, 24);
    card->setObjectName(QStringLiteral("stockRoomHeaderCard"));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(18, 16, 18, 16);
    row->setSpacing(14);
    // Asked once, while building: the icon tile keeps its size if the layout changes later.
    const bool desktop = kobuIsDesktopLayout(parent);
    row->addWidget(toolTile(icon, desktop ? 54 : 48, card), 0, Qt::AlignTop);
    row->addWidget(titleBlock(title, subtitle, 22, card), 1);
    return card;
}

QWidget* stockRoomCompactStats(const QList<StockRoomSummaryCardData>& entries, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* wrap = new KobuWrapLayout(8, 8, box);
    wrap->setContentsMargins(0, 0, 0, 0);
    for (const StockRoomSummaryCardData& entry : entries) {
        QWidget* chip = statisticTile(entry, true, box);
        // A fixed width lets the chips wrap like words: three in one row need 3 * 136 + 2 * 8 =
        // 424, and in a narrower box the third moves down.
        chip->setFixedWidth(136);
        wrap->addWidget(chip);
    }
    return box;
}

StockRoomCard* stockRoomOptionDashboardCard(const QString& buttonLabel, const QString& description, const QString& icon,
                                            std::function<void()> onTap, bool tapEnabled,
                                            const QList<StockRoomSummaryCardData>& statistics, const QString& subtitle,
                                            const QString& title, QWidget* parent)
{
    auto* card = new StockRoomCard(parent, 24);
    card->setOnTap(std::move(onTap), tapEnabled);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(12);
    head->addWidget(toolTile(icon, 48, card), 0, Qt::AlignTop);
    head->addWidget(titleBlock(title, subtitle, 18, card), 1);
    head->addWidget(iconLabel(stock_icon::chevron, 20, TextTone::Muted, card), 0, Qt::AlignVCenter);
    column->addLayout(head);
    column->addWidget(settingsLabel(description, 600, 13, TextTone::Body, card));
    column->addWidget(stockRoomCompactStats(statistics, card));
    // Pushes the pill to the bottom edge when the card is taller than its content, so cards of
    // equal height have their pills in line.
    column->addStretch(1);
    auto* pill = new QPushButton(buttonLabel, card);
    pill->setObjectName(QStringLiteral("stockRoomOptionPill"));
    pill->setFont(kobuWindowsFont(800, 12));
    setTextTone(pill, TextTone::OnPrimary);
    stylePill(pill, true, tapEnabled);
    pill->setEnabled(tapEnabled);
    // The pill is part of the card: its tap is the card's.
    QObject::connect(pill, &QPushButton::clicked, card, [card] {
        // Sends the card a left release at (1, 1), a point inside its rectangle, so the tap passes
        // the same checks in mouseReleaseEvent as a click on the card. No press is needed first,
        // as that method does not ask for one. sendEvent returns after delivery, so the event can
        // live on the stack.
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(card, &release);
    });
    column->addWidget(pill, 0, Qt::AlignLeft);
    return card;
}

// The whole card is the tap target; the chevron is just a picture. As in the header card, subtitle
// comes before title.
StockRoomCard* stockRoomShortcutEntryCard(const QString& icon, std::function<void()> onTap, bool tapEnabled, const QString& subtitle,
                                          const QString& title, QWidget* parent)
{
    auto* card = new StockRoomCard(parent, 20);
    card->setOnTap(std::move(onTap), tapEnabled);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->setSpacing(12);
    row->addWidget(toolTile(icon, 44, card), 0, Qt::AlignVCenter);
    row->addWidget(titleBlock(title, subtitle, 16, card), 1);
    row->addWidget(iconLabel(stock_icon::chevron, 20, TextTone::Muted, card), 0, Qt::AlignVCenter);
    return card;
}

// Takes over content, which must not be null, and puts it under the title block.
StockRoomCard* stockRoomSectionCard(QWidget* content, const QString& subtitle, const QString& title, QWidget* parent)
{
    auto* card = new StockRoomCard(parent, 24);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(12);
    column->addWidget(titleBlock(title, subtitle, 17, card));
    content->setParent(card);
    column->addWidget(content);
    return card;
}

QLabel* stockRoomTinyBadge(const QString& text, bool danger, QWidget* parent)
{
    auto* badge = new QLabel(text, parent);
    badge->setObjectName(QStringLiteral("stockRoomTinyBadge"));
    badge->setFont(kobuWindowsFont(900, 10));
    // The danger colours are fixed, the others come from the theme, so the style is rebuilt on a
    // theme change.
    const auto restyle = [badge, danger] {
        const QString fill = danger ? QStringLiteral("#FEE2E2") : kobuCssColor(kobuSurfaceSoft(badge));
        const QString border = danger ? QStringLiteral("#FCA5A5") : kobuCssColor(kobuBorder(badge));
        // Inside this function, text is the colour of the letters and hides the badge text of the
        // same name.
        const QString text = danger ? QStringLiteral("#991B1B") : kobuCssColor(kobuText(badge));
        badge->setStyleSheet(QStringLiteral("QLabel { background: %1; border: 1px solid %2; border-radius: 9px; color: %3; padding: 1px 7px; }")
                                 .arg(fill, border, text));
    };
    restyle();
    redrawOnThemeChange(badge, restyle);
    return badge;
}

// The enabled state is fixed when the button is built: look, cursor and click handler all use the
// value passed in, so a change of state needs a new button.
QPushButton* stockActionButton(const QString& icon, const QString& label, bool enabled, std::function<void()> onTap, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setFont(kobuWindowsFont(800, 12));
    button->setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setTextTone(button, enabled ? TextTone::OnPrimary : TextTone::Faint);
    setToneIcon(button, icon, 15, enabled ? TextTone::OnPrimary : TextTone::Faint);
    stylePill(button, enabled, enabled);
    if (!enabled) {
        // Fades the whole button, label and icon included. The button takes ownership of the
        // effect.
        auto* dim = new QGraphicsOpacityEffect(button);
        dim->setOpacity(0.48);
        button->setGraphicsEffect(dim);
    }
    // A disabled pill stays a pill that does nothing, as drawn.
    QObject::connect(button, &QPushButton::clicked, button, [enabled, onTap = std::move(onTap)] {
        // The button is never disabled in Qt's sense, so clicks still arrive and are dropped here.
        // An empty callback is ignored too.
        if (enabled && onTap)
            onTap();
    });
    return button;
}

QPushButton* stockRoomFilterChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
{
    auto* chip = new QPushButton(label, parent);
    chip->setFont(kobuWindowsFont(800, 12));
    chip->setCursor(Qt::PointingHandCursor);
    chip->setCheckable(true);
    chip->setChecked(selected);
    setTextTone(chip, selected ? TextTone::OnPrimary : TextTone::Body);
    // The colours follow the selected value given at creation, not the checked state that a click
    // toggles, so callers build the chips again to show a new choice.
    stylePill(chip, selected, true);
    // Unlike stockActionButton, this calls onTap without testing it, so it must not be empty.
    QObject::connect(chip, &QPushButton::clicked, chip, [onTap = std::move(onTap)] { onTap(); });
    return chip;
}

// Displays a value in the shape of a form field, with nothing to edit. A long value ends in an
// ellipsis, a long label is clipped.
QWidget* stockRoomFormPreviewField(const QString& label, const QString& value, QWidget* parent)
{
    QFrame* box = settingsSurface(SurfaceTone::Soft, parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(2);
    column->addWidget(oneLine(label, 700, 11, TextTone::Muted, box));
    column->addWidget(oneLineCut(value, 800, 14, TextTone::Strong, box));
    return box;
}

// The wrapper is created under the parent the control has at this moment, so the control must not
// be null and should already have its parent.
QWidget* stockRoomPressable(QWidget* control, bool enabled)
{
    return new SettingsPressable(control, enabled, control->parentWidget());
}

// Reads the card's parent in the same way, so give the card its parent before calling this.
QWidget* stockRoomShortcutMotion(QWidget* card)
{
    return new KobuAllPlatformPressMotion(card, card->parentWidget());
}

QWidget* stockRoomRoleRow(const QString& title, const QString& text, QWidget* parent)
{
    QFrame* box = settingsSurface(SurfaceTone::Soft, parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(12, 10, 12, 10);
    column->setSpacing(3);
    column->addWidget(settingsLabel(title, 800, 13, TextTone::Strong, box));
    column->addWidget(settingsLabel(text, 600, 12, TextTone::Muted, box));
    return box;
}

} // namespace kobu
