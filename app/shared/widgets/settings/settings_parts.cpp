/*
 * Builds, lays out and paints the widgets that Settings pages are assembled from: cards, icons, a
 * text field and a switch. Themed widgets set up what applyTheme reads before their constructor
 * calls refreshTheme. Tappable cards accept the mouse press, then run the caller's callback once
 * the left button is released inside them. Callbacks carry user input out, while setters such as
 * setOpen and setText bring the resulting state back in without calling them.
 */
#include "app/shared/widgets/settings/settings_parts.h"

#include "app/shared/app/settings_tool.h"

#include "app/shared/theme/ui/press_motion.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/widgets/collapsible.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/responsive_grid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace kobu {

namespace {

QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// Decides whether a release counts as a tap: left button, with the pointer still over the widget,
// so dragging off before letting go cancels it. The event's position must be in this widget's own
// coordinates.
bool releasedInside(const QWidget* widget, const QMouseEvent* event)
{
    return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

} // namespace

SettingsSection::SettingsSection(const QString& title, const QString& subtitle, const QList<QWidget*>& children, bool desktop,
                                 int compactGap, QWidget* parent)
    : KobuCardFrame(parent)
    , m_title(wrapped(title, this))
    , m_subtitle(wrapped(subtitle, this))
{
    auto* column = new QVBoxLayout(this);
    const int padding = desktop ? 18 : 16;
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addSpacing(4);
    column->addWidget(m_subtitle);
    column->addSpacing(14);
    // The desktop grid takes its sizes from the options below and ignores compactGap, which
    // matters only for the stacked layout.
    if (desktop) {
        KobuResponsiveGridOptions grid;
        grid.minItemWidth = 390;
        grid.maxColumns = 3;
        grid.itemHeight = 176;
        column->addWidget(new KobuResponsiveGrid(children, grid, this));
    } else {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(compactGap);
        for (QWidget* child : children)
            stack->addWidget(child);
        // The stack has no parent widget until this call, which also makes the section the parent
        // of the children added to it above.
        column->addLayout(stack);
    }
    refreshTheme();
}

void SettingsSection::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 28);
    kobuStyleLabel(m_title, kobuWindowsFont(900, 18), TextTone::Strong);
    kobuStyleLabel(m_subtitle, kobuWindowsFont(600, 12), TextTone::Muted);
}

// Colours left unset are looked up in the theme each time applyTheme runs, so only the ones passed
// in stay fixed across a theme change. The size sets the tile alone; the glyph inside keeps its
// own size.
SettingsToolIcon::SettingsToolIcon(const QString& icon, QWidget* parent, std::optional<QColor> background,
                                   std::optional<QColor> foreground, int size)
    : KobuThemedWidget(parent)
    , m_icon(icon)
    , m_background(std::move(background))
    , m_foreground(std::move(foreground))
{
    setFixedSize(size, size);
    refreshTheme();
}

void SettingsToolIcon::applyTheme()
{
    m_fill = m_background.value_or(kobuPrimary(this));
    const double glyph = isDesktop() ? 22 : 23;
    // The icon is rendered here for the screen's pixel ratio and kept, so paintEvent only has to
    // copy it. Anything that changes the colours or the layout must come through applyTheme again
    // to be seen.
    m_glyph = kobuSvgPixmap(m_icon, QSizeF(glyph, glyph), m_foreground.value_or(kobuOnPrimary(this)), devicePixelRatioF());
    update();
}

void SettingsToolIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(QRectF(rect()), 16, 16);
    if (m_glyph.isNull())
        return;
    // Centring uses the size in logical units, not in the pixmap's pixels. A glyph 22 wide in the
    // default 44 tile starts at (44 - 22) / 2 = 11, whatever the screen's pixel ratio is.
    const QSizeF size = m_glyph.deviceIndependentSize();
    painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), m_glyph);
}

SettingsToolCardHeader::SettingsToolCardHeader(const QString& title, const QString& description, const QString& icon,
                                               const QString& actionLabel, QWidget* parent)
    : KobuThemedWidget(parent)
    , m_title(wrapped(title, this))
    , m_description(wrapped(description, this))
    , m_pill(new QLabel(actionLabel, this))
    , m_chevron(new KobuSharpSvgIcon(kKobuIconChevronRight, std::nullopt, 22, 22, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(new SettingsToolIcon(icon, this), 0, Qt::AlignTop);
    row->addSpacing(12);
    auto* column = new QVBoxLayout;
    column->setSpacing(0);
    column->addWidget(m_title);
    column->addSpacing(4);
    column->addWidget(m_description);
    column->addSpacing(10);
    column->addWidget(m_pill, 0, Qt::AlignLeft);
    // The stretch takes up spare height below the pill, so the texts stay at the top beside the
    // tile when a card is taller than its content.
    column->addStretch(1);
    row->addLayout(column, 1);
    row->addSpacing(8);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    m_chevron->setColorTone(TextTone::Faint);
    refreshTheme();
}

void SettingsToolCardHeader::setActionLabel(const QString& label)
{
    m_pill->setText(label);
}

// The label holds the only copy of this text, so the getter always matches what the pill shows.
QString SettingsToolCardHeader::actionLabel() const
{
    return m_pill->text();
}

QString SettingsToolCardHeader::title() const
{
    return m_title->text();
}

void SettingsToolCardHeader::applyTheme()
{
    kobuStyleLabel(m_title, kobuWindowsFont(900, 15), TextTone::Strong);
    kobuStyleLabel(m_description, kobuWindowsFont(600, 12), TextTone::Muted);
    kobuStyleLabel(m_pill, kobuWindowsFont(900, 12), TextTone::Strong);
    // The pill's fill is written into the style sheet as text, so it cannot follow the theme by
    // itself. The sheet is rebuilt on every applyTheme, and setStyleSheet replaces the previous
    // one as a whole.
    m_pill->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; padding: 8px 11px; }")
                              .arg(kobuCssColor(kobuSurfaceMuted(this))));
}

SettingsToolCardFrame::SettingsToolCardFrame(const QString& title, const QString& description, const QString& icon,
                                             const QString& actionLabel, QWidget* parent)
    : KobuCardFrame(parent)
    , m_header(new SettingsToolCardHeader(title, description, icon, actionLabel, this))
{
    // The frame does not call refreshTheme itself: each of the two subclasses does so at the end
    // of its own constructor, when its layout is complete. A new subclass has to do the same.
    setAccessibleName(title);
}

QString SettingsToolCardFrame::title() const
{
    return m_header->title();
}

QString SettingsToolCardFrame::actionLabel() const
{
    return m_header->actionLabel();
}

void SettingsToolCardFrame::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 24);
}

// The card is created without a parent because the given parent goes to the press wrapper made
// below. Callers therefore place pressable() in their layouts rather than the card itself.
SettingsActionToolCard::SettingsActionToolCard(const QString& title, const QString& description, const QString& icon,
                                               const QString& actionLabel, std::function<void()> onTap, QWidget* parent)
    : SettingsToolCardFrame(title, description, icon, actionLabel, nullptr)
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("settingsActionToolCard"));
    setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(m_header);
    m_motion = new SettingsPressable(this, true, parent);
    refreshTheme();
}

// Changes the tap flag, the press feedback and the cursor together so that they agree. The card
// stays enabled as a Qt widget; only its callback is held back, in mouseReleaseEvent.
void SettingsActionToolCard::setTapEnabled(bool enabled)
{
    m_tapEnabled = enabled;
    m_motion->setFeedbackEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void SettingsActionToolCard::mousePressEvent(QMouseEvent* event)
{
    // Taken here so that the release comes back to the card.
    event->accept();
}

void SettingsActionToolCard::mouseReleaseEvent(QMouseEvent* event)
{
    KobuCardFrame::mouseReleaseEvent(event);
    // The callback is the last thing done here and no member is touched after it, since a tap may
    // lead to the page being rebuilt and this card being retired. An empty callback is skipped,
    // because calling an empty std::function throws.
    if (m_tapEnabled && m_onTap && releasedInside(this, event))
        m_onTap();
}

// Puts the header in a box that acts as the tap area and the panel in a collapsible body below it.
// The action label starts empty, so the pill has no text until setOpen supplies one.
SettingsCollapsibleToolCard::SettingsCollapsibleToolCard(const QString& title, const QString& description, const QString& icon,
                                                         QWidget* panel, bool open, std::function<void()> onToggle,
                                                         QWidget* parent)
    : SettingsToolCardFrame(title, description, icon, QString(), parent)
    , m_onToggle(std::move(onToggle))
    , m_open(open)
    , m_turn(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("settingsCollapsibleToolCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* headerBox = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(headerBox);
    headerLayout->setContentsMargins(14, 14, 14, 14);
    // Adding the header to this layout makes headerBox its parent. header() finds the tap area
    // through that parent link, so moving the header elsewhere would leave eventFilter comparing
    // against the wrong widget.
    headerLayout->addWidget(m_header);
    headerBox->setCursor(Qt::PointingHandCursor);
    headerBox->installEventFilter(this);
    column->addWidget(headerBox);
    auto* padded = new QWidget;
    auto* panelLayout = new QVBoxLayout(padded);
    // No top margin here: the header box already leaves 14 below itself, and a second margin would
    // double the gap.
    panelLayout->setContentsMargins(14, 0, 14, 14);
    panelLayout->addWidget(panel);
    m_body = new KobuCollapsible(open, padded, 220, this);
    column->addWidget(m_body);
    m_turn->setDuration(180);
    connect(m_turn, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { m_header->chevron()->setTurns(value.toDouble()); });
    // The starting angle is set directly, so a card built open appears with its chevron already
    // turned by a quarter (0.25 of a full turn) and nothing is animated.
    m_header->chevron()->setTurns(open ? 0.25 : 0);
    refreshTheme();
}

// The label is updated even when the open state is unchanged, so the caller can use this to
// refresh the pill alone. It does not call onToggle, so a caller may use it from inside that
// callback without a loop.
void SettingsCollapsibleToolCard::setOpen(bool open, const QString& actionLabel)
{
    m_header->setActionLabel(actionLabel);
    if (open == m_open)
        return;
    m_open = open;
    m_body->setExpanded(open);
    m_turn->stop();
    // The turn starts from the chevron's present angle rather than from a fixed end. If a card is
    // closed while the chevron has only reached 0.1, it runs from 0.1 back to 0 without a jump.
    m_turn->setStartValue(m_header->chevron()->turns());
    m_turn->setEndValue(open ? 0.25 : 0.0);
    m_turn->start();
}

// Watches the header box, so taps on the open panel do not toggle the card. A tap only reports
// through onToggle; m_open changes when the owner answers with setOpen.
bool SettingsCollapsibleToolCard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && watched == header()) {
        event->accept();
        // The press is consumed so that it does not travel on to the card or the widgets around
        // it.
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && watched == header()) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (releasedInside(header(), mouse) && m_onToggle)
            m_onToggle();
    }
    // The release still goes to the base class after the callback has run, so onToggle must not
    // delete the card on the spot. Retiring it with settingsRetireWidget is fine, as that delays
    // the deletion.
    return KobuCardFrame::eventFilter(watched, event);
}

SettingsSupportButton::SettingsSupportButton(const QString& icon, const QString& title, const QString& subtitle,
                                             std::function<void()> onTap, bool desktop, int iconSize, QWidget* parent)
    : KobuCardFrame(parent)
    // At most four lines each on the desktop layout, two on the compact one.
    , m_title(new KobuElidedLabel(title, desktop ? 4 : 2, this))
    , m_subtitle(new KobuElidedLabel(subtitle, desktop ? 4 : 2, this))
    , m_chevron(new KobuSharpSvgIcon(kKobuIconChevronRight, QColor(0xFFA7A7B0), 22, 22, this))
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("settingsSupportButton"));
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    const int padding = desktop ? 16 : 14;
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(0);
    const int area = desktop ? 54 : 46;
    auto* iconArea = new QWidget(this);
    iconArea->setFixedSize(area, area);
    auto* iconLayout = new QVBoxLayout(iconArea);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    // The icon is 4 larger on the desktop: the default 30 becomes 34, centred in the 54 area,
    // while the compact layout keeps 30 in an area of 46.
    iconLayout->addWidget(new SettingsColorIcon(icon, desktop ? iconSize + 4 : iconSize, iconArea), 0, Qt::AlignCenter);
    row->addWidget(iconArea);
    row->addSpacing(desktop ? 14 : 12);
    auto* column = new QVBoxLayout;
    column->setSpacing(desktop ? 6 : 3);
    // Equal stretches above and below keep the two texts vertically centred beside the icon.
    column->addStretch(1);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addStretch(1);
    row->addLayout(column, 1);
    row->addSpacing(desktop ? 10 : 6);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    refreshTheme();
}

QString SettingsSupportButton::title() const
{
    // Returns the whole title even when the label shows it shortened.
    return m_title->fullText();
}

void SettingsSupportButton::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 24);
    kobuStyleLabel(m_title, kobuWindowsFont(900, 15), TextTone::Strong);
    kobuStyleLabel(m_subtitle, kobuWindowsFont(700, 12), TextTone::Muted);
}

void SettingsSupportButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void SettingsSupportButton::mouseReleaseEvent(QMouseEvent* event)
{
    KobuCardFrame::mouseReleaseEvent(event);
    if (m_onTap && releasedInside(this, event))
        m_onTap();
}

SettingsColorIcon::SettingsColorIcon(const QString& assetPath, double size, QWidget* parent)
    : QWidget(parent)
    , m_path(assetPath)
{
    const int side = int(std::round(size));
    setFixedSize(side, side);
    // Mouse events pass through the icon to the widget beneath it, so a tap on the icon still
    // reaches the support button that holds it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SettingsColorIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The two legal paths serve only as keys here: they are compared by value and drawn in code,
    // before any asset is looked up.
    if (m_path == settings_icon::policyTerms) {
        paintPolicyScales(painter, box);
        return;
    }
    if (m_path == settings_icon::termsConditions) {
        paintTermsGavel(painter, box);
        return;
    }
    QSvgRenderer renderer(kobuAssetResourcePath(m_path));
    // A missing or unreadable asset leaves the icon blank instead of failing. The file is parsed
    // again on each paint.
    if (renderer.isValid())
        renderer.render(&painter, box);
}

namespace {

const QColor kInk(0xFF141417);
const QColor kAmber(0xFFF59E0B);
const QColor kOrange(0xFFF97316);
const QColor kGrey(0xFF9CA3AF);

// Drawings are made on a 50 by 50 canvas, outlined in ink.
void toCanvas(QPainter& painter, const QRectF& box)
{
    // Changes the painter's transform and pen without saving them, so callers wrap it in save and
    // restore. The pen scales with the canvas: in a box of 34 the factor is 34 / 50 = 0.68, and
    // the 1.6 outline comes out about 1.1 wide.
    painter.translate(box.topLeft());
    painter.scale(box.width() / 50.0, box.height() / 50.0);
    QPen outline(kInk, 1.6);
    outline.setJoinStyle(Qt::RoundJoin);
    outline.setCapStyle(Qt::RoundCap);
    painter.setPen(outline);
}

} // namespace

// Draws from back to front, as later shapes cover earlier ones: the beam crosses the column, and
// each pan covers the ends of its strings. The two pans hang at x 10 and 40, both 15 from the
// centre line at 25.
void paintPolicyScales(QPainter& painter, const QRectF& box)
{
    painter.save();
    toCanvas(painter, box);
    // Stepped base.
    painter.setBrush(kGrey);
    painter.drawRoundedRect(QRectF(13, 42, 24, 4), 1, 1);
    painter.drawRoundedRect(QRectF(17, 38.5, 16, 3.5), 1, 1);
    // Column and pivot.
    painter.setBrush(kOrange);
    painter.drawRect(QRectF(23.5, 12, 3, 26.5));
    painter.drawEllipse(QPointF(25, 10), 3, 3);
    // Beam.
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(QPointF(8, 14), QPointF(42, 14));
    // Hanging strings and pans.
    for (const double x : {10.0, 40.0}) {
        painter.drawLine(QPointF(x, 14), QPointF(x - 5, 27));
        painter.drawLine(QPointF(x, 14), QPointF(x + 5, 27));
        QPainterPath pan;
        pan.moveTo(x - 7, 27);
        pan.lineTo(x + 7, 27);
        // The arc's rectangle is centred on y 27, the height of the rim. For x = 10 the rim runs
        // from 3 to 17, the arc begins at (17, 27), and the negative sweep takes it down through
        // (10, 33) and back to (3, 27). A positive sweep would bulge upwards.
        pan.arcTo(QRectF(x - 7, 21, 14, 12), 0, -180);
        pan.closeSubpath();
        painter.setBrush(kAmber);
        painter.drawPath(pan);
        painter.setBrush(Qt::NoBrush);
    }
    painter.restore();
}

void paintTermsGavel(QPainter& painter, const QRectF& box)
{
    painter.save();
    toCanvas(painter, box);
    // The page with five lines.
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(7, 4, 28, 38), 3, 3);
    for (int line = 0; line < 5; ++line) {
        // The lines fall at y 11, 16.5, 22, 27.5 and 33. The last one stops at x 22 instead of 30,
        // like the end of a paragraph.
        const double y = 11 + line * 5.5;
        painter.drawLine(QPointF(12, y), QPointF(line == 4 ? 22 : 30, y));
    }
    // The gavel over the lower right corner: head, handle and block.
    painter.translate(33, 36);
    // A negative angle turns counter-clockwise on screen. From here on, coordinates are relative
    // to the gavel's own origin at (33, 36) on the canvas.
    painter.rotate(-40);
    painter.setBrush(kOrange);
    painter.drawRoundedRect(QRectF(-1.8, -2, 3.6, 16), 1.5, 1.5);
    painter.setBrush(kAmber);
    // The head is drawn after the handle so that it hides the handle's upper end, which reaches 1
    // unit into it.
    painter.drawRoundedRect(QRectF(-8, -8, 16, 7), 2, 2);
    painter.restore();
    painter.save();
    // The restore above drops the gavel's tilt, but the canvas scale and the ink pen go with it.
    // Both are set up again so that the block lies level and matches the rest of the drawing.
    toCanvas(painter, box);
    painter.setBrush(kOrange);
    painter.drawRoundedRect(QRectF(30, 44, 16, 3.5), 1.2, 1.2);
    painter.restore();
}

// Fills the crown and the band as two shapes without an outline. All points are fractions of the
// given size, so the hat stretches with it, and the caller's painter settings are restored at the
// end.
void paintChefHat(QPainter& painter, const QSizeF& size, const QColor& color)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath crown;
    crown.moveTo(0.18 * w, 0.50 * h);
    crown.cubicTo(0.05 * w, 0.46 * h, 0.07 * w, 0.25 * h, 0.24 * w, 0.25 * h);
    crown.cubicTo(0.25 * w, 0.09 * h, 0.48 * w, 0.06 * h, 0.55 * w, 0.20 * h);
    crown.cubicTo(0.72 * w, 0.09 * h, 0.94 * w, 0.22 * h, 0.85 * w, 0.42 * h);
    crown.cubicTo(0.92 * w, 0.52 * h, 0.82 * w, 0.64 * h, 0.68 * w, 0.59 * h);
    crown.lineTo(0.28 * w, 0.59 * h);
    crown.cubicTo(0.23 * w, 0.59 * h, 0.20 * w, 0.55 * h, 0.18 * w, 0.50 * h);
    crown.closeSubpath();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPath(crown);
    // The band begins at 0.56 of the height while the crown's flat edge lies at 0.59, and this
    // overlap hides the seam. At a height of 23 that is 12.88 against 13.57. Both corner radii
    // come from the width, which keeps the corners round when the size is not square.
    painter.drawRoundedRect(QRectF(0.22 * w, 0.56 * h, 0.58 * w, 0.23 * h), 0.08 * w, 0.08 * w);
    painter.restore();
}

ChefHatIcon::ChefHatIcon(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
{
    setFixedSize(23, 23);
}

void ChefHatIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintChefHat(painter, size(), m_color);
}

SettingsIntroCard::SettingsIntroCard(const QString& restaurantName, const QString& title, const QString& subtitle,
                                     QWidget* parent)
    : KobuCardFrame(parent)
    , m_restaurant(wrapped(restaurantName, this))
    , m_title(wrapped(title, this))
    , m_subtitle(wrapped(subtitle, this))
{
    setObjectName(QStringLiteral("settingsIntroCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 20, 22, 20);
    column->setSpacing(6);
    column->addWidget(m_restaurant);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    refreshTheme();
}

QString SettingsIntroCard::title() const
{
    return m_title->text();
}

void SettingsIntroCard::applyTheme()
{
    const bool dark = kobuIsDark(this);
    // In the light theme the border takes the background's own colour and so disappears; only the
    // dark theme shows a border around the card.
    setCardLook(kobuHeroBackground(this), dark ? kobuBorder(this) : kobuHeroBackground(this), isDesktop() ? 30 : 28);
    kobuStyleLabel(m_restaurant, kobuWindowsFont(700, 13.5), TextTone::HeroMuted);
    kobuStyleLabel(m_title, kobuWindowsFont(900, isDesktop() ? 28 : 26), TextTone::HeroStrong);
    kobuStyleLabel(m_subtitle, kobuWindowsFont(600, 14), TextTone::Hero);
}

SettingsTextField::SettingsTextField(const QString& label, const QString& text, std::function<void(const QString&)> onEdited,
                                     QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(label, this))
    , m_edit(new QLineEdit(text, this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_label);
    column->addWidget(m_edit);
    m_edit->setAccessibleName(label);
    kobuStyleLabel(m_label, kobuWindowsFont(700, 12), TextTone::Muted);
    // textEdited fires for typing but not for setText, so a value written back from the state does
    // not return through onEdited. Without a callback nothing is connected, as calling an empty
    // std::function would throw.
    if (onEdited)
        connect(m_edit, &QLineEdit::textEdited, this, [onEdited](const QString& typed) { onEdited(typed); });
}

QString SettingsTextField::label() const
{
    return m_label->text();
}

void SettingsTextField::setText(const QString& text)
{
    // Setting the same text again would still move the cursor to the end and clear the selection
    // and the undo history, which would disturb someone who is typing.
    if (m_edit->text() != text)
        m_edit->setText(text);
}

SettingsSwitch::SettingsSwitch(QWidget* parent)
    : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    // Within the constructor this virtual call resolves to this class's sizeHint, so a subclass
    // with another hint has to set its own fixed size.
    setFixedSize(sizeHint());
}

QSize SettingsSwitch::sizeHint() const
{
    return {52, 32};
}

void SettingsSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = kobuIsDark(this);
    // The inset of 1 leaves room for the outline, which is 2 wide and centred on the track's edge.
    // With the fixed size of 52 by 32 the track is 50 by 30, with a radius of 15.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    QColor trackColor;
    QColor thumbColor;
    QColor border = Qt::transparent;
    if (isChecked()) {
        trackColor = SettingsFrame::settingsSwitchActiveTrackColor(dark);
        thumbColor = SettingsFrame::settingsSwitchActiveThumbColor(dark);
    } else {
        trackColor = kobuSurfaceMuted(this);
        thumbColor = kobuTextMuted(this);
        border = kobuTextMuted(this);
    }
    if (!isEnabled()) {
        // Fading scales the existing alpha instead of setting it, so the transparent border of a
        // switched-on control stays at 0 and still gets no pen below.
        trackColor.setAlphaF(trackColor.alphaF() * 0.45);
        thumbColor.setAlphaF(thumbColor.alphaF() * 0.45);
        border.setAlphaF(border.alphaF() * 0.45);
    }
    painter.setPen(border.alpha() ? QPen(border, 2) : Qt::NoPen);
    painter.setBrush(trackColor);
    painter.drawRoundedRect(track, radius, radius);
    // The thumb is larger when on. On: 30 - 8 = 22, placed at 51 - 4 - 22 = 25, which leaves 4
    // around its right end. Off: 30 - 14 = 16, placed at 1 + 7 = 8, which leaves 7 around its left
    // end.
    const double thumb = isChecked() ? track.height() - 8 : track.height() - 14;
    const double x = isChecked() ? track.right() - 4 - thumb : track.left() + 7;
    painter.setPen(Qt::NoPen);
    painter.setBrush(thumbColor);
    painter.drawEllipse(QRectF(x, track.center().y() - thumb / 2, thumb, thumb));
}

QWidget* settingsMotionButton(QAbstractButton* button, bool enabled)
{
    return new KobuWindowsButtonMotion(button, enabled);
}

// Null is accepted and ignored. The widget must not be used by the page afterwards, since it is
// deleted once control returns to the event loop.
void settingsRetireWidget(QWidget* widget)
{
    if (!widget)
        return;
    widget->hide();
    // Detaching takes the widget out of its old parent and layout at once, so the new content does
    // not share space with it. A widget without a parent is a window of its own, which is why it
    // has to stay hidden until deletion.
    widget->setParent(nullptr);
    widget->deleteLater();
}

QLabel* settingsLabel(const QString& text, int weight, double size, TextTone tone, QWidget* parent)
{
    auto* shown = new QLabel(text, parent);
    shown->setWordWrap(true);
    kobuStyleLabel(shown, kobuWindowsFont(weight, size), tone);
    return shown;
}

QFrame* settingsSurface(SurfaceTone tone, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    setSurfaceTone(frame, tone);
    return frame;
}

// Builds the card and hands back its inner layouts so that the caller can add rows to column or a
// control to head. The card owns those layouts, so the pointers are good only while it lives.
SettingsHeadedCard settingsHeadedCard(const QString& icon, const QString& title, const QString& line, int spacing,
                                      QWidget* parent)
{
    SettingsHeadedCard parts;
    parts.card = settingsSurface(SurfaceTone::Card, parent);
    parts.column = new QVBoxLayout(parts.card);
    parts.column->setContentsMargins(16, 16, 16, 16);
    parts.column->setSpacing(spacing);
    parts.head = new QHBoxLayout;
    parts.head->setSpacing(12);
    parts.head->addWidget(new SettingsToolIcon(icon, parts.card), 0, Qt::AlignTop);
    parts.text = new QVBoxLayout;
    parts.text->setSpacing(4);
    // An empty title gets no label, which avoids a blank row and its spacing. The line below has
    // no such check and always takes a row.
    if (!title.isEmpty())
        parts.text->addWidget(settingsLabel(title, 900, 15, TextTone::Strong, parts.card));
    parts.text->addWidget(settingsLabel(line, 600, 12, TextTone::Muted, parts.card));
    // The text takes the spare width, so a control added to head later ends up at the right edge.
    parts.head->addLayout(parts.text, 1);
    parts.column->addLayout(parts.head);
    return parts;
}

} // namespace kobu
