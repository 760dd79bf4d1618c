/*
 * Supplies the building blocks the console's pages and dialogs are put together from: panels,
 * cards, buttons, labels, the entry animation and the loading page.
 * applySuperAdminFixedLightTheme() sets the base look on a root widget, and single controls add
 * their own rules on top. Panels paint their rounded box themselves instead of using the style
 * sheet, and the cards are panels with a layout inside. A panel carries its shadow as a graphics
 * effect, which SuperAdminStaggeredEntry takes over when it wraps one.
 */
#include "app/features/super_admin/ui/super_admin_kit.h"

#include "app/features/super_admin/super_admin_theme.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/press_motion.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/themed_widget.h"

#include <QDialog>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>

namespace kobu {

namespace superadmin {

// "search" becomes ":/icons/console/search.svg". Whether such a file exists is not checked here.
QString icon(const char* name)
{
    return QStringLiteral(":/icons/console/%1.svg").arg(QLatin1String(name));
}

} // namespace superadmin

namespace {

QString css(const QColor& color) { return kobuCssColor(color); }

QIcon tinted(const char* name, int size, const QColor& color)
{
    return QIcon(kobuSvgPixmap(superadmin::icon(name), QSizeF(size, size), color, 2.0));
}

} // namespace

// The style sheet reaches the widgets below `root` as well, so one call covers a page with its
// children.
void applySuperAdminFixedLightTheme(QWidget* root)
{
    using namespace superadmin;
    const KobuTheme theme = superAdminFixedLightTheme();
    root->setPalette(kobuApplicationPalette(theme));
    // A child widget does not normally fill its background; with this the root paints the
    // palette's colour instead of letting its parent show through.
    root->setAutoFillBackground(true);
    // %1 is white, %2 ink, %3 border, %4 page and %5 faint. The colours passed to arg() below have
    // to stay in that order.
    const QString rules = QStringLiteral(
        "QDialog { background: %1; }\n"
        "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 18px; padding: 10px 14px;"
        " font-weight: 700; font-size: 14px; }\n"
        "QComboBox:focus { border: 1px solid %2; }\n"
        "QComboBox::drop-down { border: none; width: 30px; }\n"
        "QComboBox::down-arrow { image: url(:/icons/console/expand_more.svg); width: 16px; height: 16px; }\n"
        "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3; padding: 6px;"
        " selection-background-color: %4; selection-color: %2; outline: none; }\n"
        "QScrollArea { background: transparent; border: none; }\n"
        "QScrollArea > QWidget > QWidget { background: transparent; }\n"
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 4px 1px; border: none; }\n"
        "QScrollBar::handle:vertical { background: %5; border-radius: 3px; min-height: 36px; }\n"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }\n"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }\n"
        // The calendar of the date dialog draws from the program's palette
        // otherwise, dark in the dark appearance.
        "QCalendarWidget QAbstractItemView { background: %1; color: %2; alternate-background-color: %4;"
        " selection-background-color: %2; selection-color: %1; outline: none; }\n"
        "QCalendarWidget QAbstractItemView:disabled { color: %5; }\n"
        "QCalendarWidget #qt_calendar_navigationbar { background: %1; }\n"
        "QCalendarWidget QToolButton { color: %2; background: transparent; font-weight: 800; }\n"
        "QCalendarWidget QSpinBox { background: %1; color: %2; }\n")
                              .arg(css(white), css(ink), css(border), css(page), css(faint));
    // The console's rules come after the application's, so they win where two selectors weigh the
    // same.
    root->setStyleSheet(kobuApplicationStyleSheet(theme) + rules);
}

SuperAdminPanel::SuperAdminPanel(const QColor& fill, const QColor& border, int radius, bool shadow, QWidget* parent)
    : QFrame(parent)
    , m_fill(fill)
    , m_border(border)
    , m_radius(radius)
{
    // A widget holds a single graphics effect, so a panel with a shadow cannot take another one
    // without losing it.
    if (shadow) {
        auto* effect = new QGraphicsDropShadowEffect(this);
        effect->setBlurRadius(22);
        effect->setOffset(0, 6);
        effect->setColor(QColor(0, 0, 0, 18));
        setGraphicsEffect(effect);
    }
}

// Changes the paint and nothing else: margins, size and shadow stay as they were, so a repaint is
// enough and no new layout is needed.
void SuperAdminPanel::setLook(const QColor& fill, const QColor& border, int radius)
{
    m_fill = fill;
    m_border = border;
    m_radius = radius;
    update();
}

void SuperAdminPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pen 1 wide is centred on its path. Moving the path in by half a pixel keeps the line
    // inside the widget: at width 100 the path runs from 0.5 to 99.5 and the line covers 0 to 100.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A fully transparent border, as the dark hero cards pass, means no outline.
    painter.setPen(m_border.alpha() == 0 ? QPen(Qt::NoPen) : QPen(m_border, 1));
    painter.setBrush(m_fill);
    painter.drawRoundedRect(box, m_radius, m_radius);
}

SuperAdminFormCard::SuperAdminFormCard(QWidget* parent)
    : SuperAdminPanel(superadmin::white, superadmin::border, 28, true, parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(20, 20, 20, 20);
    m_column->setSpacing(12);
}

SuperAdminNoticeCard::SuperAdminNoticeCard(const QString& message, bool isError, QWidget* parent)
    : SuperAdminPanel(isError ? superadmin::dangerSoft : superadmin::white,
                      isError ? superadmin::dangerBorder : superadmin::border, 18, false, parent)
    , m_label(superAdminLabel(message, 13, 700, isError ? superadmin::danger : superadmin::grey, this))
    , m_error(isError)
{
    m_label->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(m_label);
}

QString SuperAdminNoticeCard::message() const { return m_label->text(); }

SuperAdminTapArea::SuperAdminTapArea(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

// The base handler is not called, since it would ignore the press and pass it on to the parent.
// Kept here, the press also brings the matching release here. Pressing a second button while the
// left one is down clears the flag and so cancels the tap.
void SuperAdminTapArea::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton;
}

void SuperAdminTapArea::mouseReleaseEvent(QMouseEvent* event)
{
    // A tap needs a left press and a left release inside the area, so dragging off before letting
    // go cancels it.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the signal goes out, so a handler finds the area at rest again.
    m_pressed = false;
    if (tap)
        emit tapped();
}

SuperAdminSmallButton::SuperAdminSmallButton(const QString& label, const char* iconName, bool busy, QWidget* parent)
    : QPushButton(label, parent)
    , m_busy(busy)
{
    setFlat(true);
    setFont(kobuWindowsFont(900, 12));
    setMinimumHeight(38);
    setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 0 12px; color: %1; border: 1px solid %2; }"
                                 "QPushButton:disabled { color: %3; }")
                      .arg(css(superadmin::ink), css(superadmin::borderStrong), css(superadmin::grey)));
    setIconSize(QSize(17, 17));
    // Busy wins over an icon name: a busy button is disabled and shows the spinner even when an
    // icon was given.
    if (busy) {
        // The spinner takes the icon's place.
        setEnabled(false);
        // An empty picture, twice the icon size of 17, keeps the icon's space free, so the label
        // sits where it would beside a real icon.
        QPixmap blank(34, 34);
        blank.fill(Qt::transparent);
        setIcon(QIcon(blank));
        m_spinner = new KobuSpinner(16, 2, this);
        m_spinner->setColor(superadmin::grey);
    } else if (iconName) {
        setIcon(tinted(iconName, 17, superadmin::ink));
    }
}

// The spinner is not in a layout, so it has to be moved whenever the button changes size.
void SuperAdminSmallButton::resizeEvent(QResizeEvent* event)
{
    QPushButton::resizeEvent(event);
    if (!m_spinner)
        return;
    // Where the icon would be: left of the centred label.
    const int content = fontMetrics().horizontalAdvance(text()) + 17 + 6;
    // The 17 is the icon and the 6 the gap to the label. With a button 200 wide and text 100 wide
    // the content is 123, so the spinner starts at 38. When the content is wider than the button,
    // the lower limit of 8 keeps the spinner inside the left edge.
    const int left = std::max(8, (width() - content) / 2);
    m_spinner->move(left, (height() - m_spinner->height()) / 2);
}

QPushButton* superAdminFilledButton(const QString& text, const char* iconName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setFont(kobuWindowsFont(900, 14));
    button->setMinimumHeight(46);
    // A null icon name gives a button without an icon, which the audit view uses to make room for
    // its spinner.
    if (iconName) {
        button->setIconSize(QSize(18, 18));
        button->setIcon(tinted(iconName, 18, superadmin::white));
    }
    return button;
}

QPushButton* superAdminIconButton(const char* iconName, const QString& tooltip, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setToolTip(tooltip);
    // With no text on the button, the tooltip is also what a screen reader announces.
    button->setAccessibleName(tooltip);
    button->setFixedSize(42, 42);
    button->setIconSize(QSize(22, 22));
    QIcon icon = tinted(iconName, 22, superadmin::ink);
    // Gives the disabled state its own faint picture; otherwise Qt would derive one from the
    // normal icon.
    icon.addPixmap(kobuSvgPixmap(superadmin::icon(iconName), QSizeF(22, 22), superadmin::faint, 2.0), QIcon::Disabled);
    button->setIcon(icon);
    // The radius of 21 is half of the fixed 42, which makes the hover background a circle.
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 21px; padding: 0; }"
                                         "QPushButton:hover { background: %1; }")
                              .arg(css(superadmin::border)));
    return button;
}

// The returned wrapper, not `control`, is the widget to put into a layout.
QWidget* superAdminPressScale(QWidget* control, bool enabled)
{
    return new SettingsPressable(control, enabled);
}

// A colour from the console's set is passed on as the text tone it stands for, and another colour
// is applied as it is. Callers can therefore name plain colours throughout.
void superAdminStyleLabel(QLabel* label, const QFont& font, const QColor& color)
{
    using namespace superadmin;
    const std::pair<QColor, TextTone> roles[] = {
        {ink, TextTone::Strong}, {muted, TextTone::Muted},     {grey, TextTone::Faint},
        {white, TextTone::HeroStrong}, {heroLine, TextTone::Hero}, {danger, TextTone::Danger},
    };
    // The comparison is exact, alpha included, and the first match wins. If two entries of the
    // table ever shared a colour, the later tone would not be reached.
    for (const auto& [shade, tone] : roles) {
        if (shade == color) {
            kobuStyleLabel(label, font, tone);
            return;
        }
    }
    kobuStyleLabel(label, font, color);
}

QLabel* superAdminLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    superAdminStyleLabel(label, kobuWindowsFont(weight, pixelSize), color);
    return label;
}

QLabel* superAdminInfoLine(const QString& label, const QString& value, QWidget* parent)
{
    auto* line = new QLabel(parent);
    line->setTextFormat(Qt::RichText);
    line->setWordWrap(true);
    line->setFont(kobuWindowsFont(600, 12));
    // Both texts are escaped because the label renders HTML: a value such as "a<b" would otherwise
    // be read as the start of a tag. Filling all places in a single arg() call also keeps a "%1"
    // inside a value from being replaced.
    line->setText(QStringLiteral("<span style=\"color:%1; font-weight:900\">%2: </span><span style=\"color:%3; font-weight:600\">%4</span>")
                      .arg(superadmin::ink.name(), label.toHtmlEscaped(), superadmin::grey.name(), value.toHtmlEscaped()));
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return line;
}

QWidget* superAdminLabelled(const QString& label, QWidget* input, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(superAdminLabel(label, 12, 800, superadmin::muted, box));
    // Adding the input to the layout makes the box its parent, so the box owns it from here on.
    column->addWidget(input);
    return box;
}

// Returns the column with just the heading in it; the caller adds its content and then the
// buttons. The dialog must not have a layout yet, since a widget can hold only one.
QVBoxLayout* superAdminDialogLayout(QDialog* dialog, const QString& title)
{
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(400);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 22, 24, 18);
    column->setSpacing(12);
    QLabel* heading = superAdminLabel(title, 20, 900, superadmin::ink, dialog);
    heading->setObjectName(QStringLiteral("dialogTitle"));
    column->addWidget(heading);
    return column;
}

// The count is written into the label once, so a changed number of restaurants needs a new card.
SuperAdminHeroCard::SuperAdminHeroCard(const QString& adminEmail, int restaurantCount, QWidget* parent)
    : SuperAdminPanel(superadmin::hero, Qt::transparent, 28, true, parent)
{
    using namespace superadmin;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(6);
    column->addWidget(superAdminLabel(QStringLiteral("Super Admin Control"), 12, 800, heroLine, this));
    column->addWidget(superAdminLabel(QStringLiteral("Super Admin"), 34, 900, white, this));
    // Without an address the line is left out, so no empty gap appears under the title.
    if (!adminEmail.isEmpty())
        column->addWidget(superAdminLabel(adminEmail, 13, 700, heroLine, this));
    column->addSpacing(8);
    auto* stat = new SuperAdminPanel(heroTile, QColor(255, 255, 255, 40), 20, false, this);
    stat->setFixedSize(150, 108);
    stat->setObjectName(QStringLiteral("heroStat"));
    auto* statColumn = new QVBoxLayout(stat);
    statColumn->setContentsMargins(16, 14, 16, 14);
    QLabel* value = superAdminLabel(QString::number(restaurantCount), 22, 900, white, stat);
    value->setObjectName(QStringLiteral("heroStatValue"));
    statColumn->addWidget(value, 0, Qt::AlignTop);
    statColumn->addStretch(1);
    statColumn->addWidget(superAdminLabel(QStringLiteral("Restaurants"), 11, 800, heroLine, stat));
    column->addWidget(stat, 0, Qt::AlignLeft);
}

SuperAdminPanel* superAdminHeaderCard(const QString& title, const QString& line, const QString& text, QWidget* parent)
{
    using namespace superadmin;
    auto* card = new SuperAdminPanel(hero, Qt::transparent, 28, true, parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(6);
    QLabel* heading = superAdminLabel(title, 26, 900, white, card);
    heading->setWordWrap(true);
    column->addWidget(heading);
    // Empty parts get no label. The audit view, for instance, passes an empty line when no
    // restaurant is selected.
    if (!line.isEmpty()) {
        QLabel* under = superAdminLabel(line, 14, 700, heroLine, card);
        under->setWordWrap(true);
        column->addWidget(under);
    }
    if (!text.isEmpty()) {
        QLabel* body = superAdminLabel(text, 13, 600, heroLine, card);
        body->setWordWrap(true);
        column->addWidget(body);
    }
    return card;
}

// Wraps a child so that it fades in while sliding up. The entry uses no layout: it reports the
// child's sizes as its own and positions the child in place().
SuperAdminStaggeredEntry::SuperAdminStaggeredEntry(int index, QWidget* child, bool animate, QWidget* parent)
    : QWidget(parent)
    , m_child(child)
{
    child->setParent(this);
    // Without a layout nobody would tell the entry that the child's size needs have changed, so it
    // watches the child's events itself.
    child->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The child's shadow is drawn by the entry, whose parent leaves room for
    // it; drawn by the child it would be cut at the entry's edges, and the
    // fade below would replace it.
    QGraphicsDropShadowEffect* shadow = nullptr;
    QColor shadowColor;
    // The values are copied before the child's effect is cleared, because clearing it deletes the
    // effect.
    if (auto* childShadow = qobject_cast<QGraphicsDropShadowEffect*>(child->graphicsEffect())) {
        shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(childShadow->blurRadius());
        shadow->setOffset(childShadow->offset());
        shadowColor = childShadow->color();
        shadow->setColor(shadowColor);
        child->setGraphicsEffect(nullptr);
        setGraphicsEffect(shadow);
    }
    // Without animation the work ends here, with the shadow already at full strength.
    if (!animate)
        return;
    // The opacity effect takes the child's single effect slot, which the step above has freed by
    // moving the shadow to the entry.
    auto* opacity = new QGraphicsOpacityEffect(child);
    opacity->setOpacity(0);
    child->setGraphicsEffect(opacity);
    m_value = 0;
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    m_animation->setDuration(durationMs(index));
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    // Opacity, shadow and position follow the same value. Halfway, at 0.5, the child is half
    // opaque, the shadow has half its alpha and the child sits 7 pixels below its final place.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, opacity, shadow, shadowColor](const QVariant& value) {
        m_value = value.toDouble();
        opacity->setOpacity(m_value);
        // The opacity effect covers the child alone, so the entry's shadow has to be faded
        // separately or it would stand there before the child appears.
        if (shadow) {
            QColor faded = shadowColor;
            faded.setAlphaF(shadowColor.alphaF() * m_value);
            shadow->setColor(faded);
        }
        place();
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // Done: no effect left to slow the drawing down.
        m_child->setGraphicsEffect(nullptr);
    });
    // The animation deletes itself once it has ended.
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

int SuperAdminStaggeredEntry::durationMs(int index)
{
    // The index lengthens the run instead of delaying its start: entries 0, 3 and 8 take 260, 332
    // and 452 ms. From 8 on the time stays the same, so a long list does not get slower and
    // slower, and a negative index counts as 0.
    return 260 + 24 * std::clamp(index, 0, 8);
}

QSize SuperAdminStaggeredEntry::sizeHint() const { return m_child->sizeHint(); }

QSize SuperAdminStaggeredEntry::minimumSizeHint() const { return m_child->minimumSizeHint(); }

int SuperAdminStaggeredEntry::heightForWidth(int width) const
{
    // A child with wrapped text needs more height when it gets narrower. One whose height does not
    // depend on the width reports its usual height.
    return m_child->hasHeightForWidth() ? m_child->heightForWidth(width) : m_child->sizeHint().height();
}

void SuperAdminStaggeredEntry::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool SuperAdminStaggeredEntry::eventFilter(QObject* watched, QEvent* event)
{
    // updateGeometry() makes the surrounding layout ask for the sizes again. The event is then
    // passed on as usual, so the child still handles it.
    if (watched == m_child && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void SuperAdminStaggeredEntry::place()
{
    // The offset shrinks from 14 to 0 as the value goes from 0 to 1. The child keeps its full size
    // meanwhile, so its lower edge is cut off at the entry's border until it arrives.
    m_child->setGeometry(0, int((1.0 - m_value) * 14), width(), height());
}

// The stretches above and below the card share the spare height equally, which keeps the card in
// the middle at any window size.
SuperAdminLoadingPage::SuperAdminLoadingPage(QWidget* parent)
    : QWidget(parent)
{
    using namespace superadmin;
    // Both this and the palette's window colour are needed: the palette names the colour, and the
    // fill makes a plain widget paint it.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, page);
    setPalette(colours);
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* card = new SuperAdminPanel(white, border, 28, true, this);
    card->setFixedWidth(360);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 32, 28, 32);
    column->setSpacing(10);
    column->addWidget(new SuperAdminLoadingAppIcon(card), 0, Qt::AlignHCenter);
    QLabel* title = superAdminLabel(QStringLiteral("Kobu Super Admin"), 24, 900, ink, card);
    title->setObjectName(QStringLiteral("loadingTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    QLabel* line = superAdminLabel(QStringLiteral("Welcome to Kobu Super Admin."), 14, 600, grey, card);
    line->setAlignment(Qt::AlignCenter);
    column->addWidget(line);
    outer->addWidget(card, 0, Qt::AlignHCenter);
    outer->addStretch(1);
}

SuperAdminLoadingAppIcon::SuperAdminLoadingAppIcon(QWidget* parent)
    : QWidget(parent)
    , m_pulse(new QVariantAnimation(this))
    , m_icon(QStringLiteral(":/icons/kobu_app_icon.png"))
{
    setFixedSize(76, 76);
    // 0 -> 1 over 1400 ms and back, for as long as the icon is shown.
    m_pulse->setStartValue(0.0);
    m_pulse->setKeyValueAt(0.5, 1.0);
    m_pulse->setEndValue(0.0);
    m_pulse->setDuration(2800);
    m_pulse->setLoopCount(-1);
    // The empty qOverload picks update() without arguments. The new value is not passed along;
    // painting reads it from the animation through scale() and haloOpacity().
    connect(m_pulse, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_pulse->start();
}

// Runs from 0.96 to 1.04 and passes 1.0 halfway. The animation's value is linear; the easing here
// slows it near both ends.
double SuperAdminLoadingAppIcon::scale() const
{
    return 0.96 + 0.08 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(m_pulse->currentValue().toDouble());
}

// Moves in step with scale(): 0.12 at the smallest size, 0.20 halfway and 0.28 at the largest.
double SuperAdminLoadingAppIcon::haloOpacity() const
{
    return 0.12 + 0.16 * QEasingCurve(QEasingCurve::InOutCubic).valueForProgress(m_pulse->currentValue().toDouble());
}

void SuperAdminLoadingAppIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPointF centre = QRectF(rect()).center();
    QColor halo = superadmin::ink;
    halo.setAlphaF(haloOpacity());
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    // The halo keeps its size of 70 and changes in opacity alone. At its largest the tile measures
    // 58 * 1.04 = 60.32, so a rim of nearly 5 stays visible around it.
    painter.drawRoundedRect(QRectF(centre.x() - 35, centre.y() - 35, 70, 70), 24, 24);
    const double side = 58 * scale();
    const QRectF tile(centre.x() - side / 2, centre.y() - side / 2, side, side);
    QPainterPath rounded;
    rounded.addRoundedRect(tile, 18 * scale(), 18 * scale());
    painter.fillPath(rounded, superadmin::ink);
    if (!m_icon.isNull()) {
        // The clip keeps the picture inside the tile's rounded corners, and the inset of 6 leaves
        // a dark frame around it.
        painter.setClipPath(rounded);
        painter.drawPixmap(tile.adjusted(6, 6, -6, -6).toRect(), m_icon);
        return;
    }
    // Reached when the picture could not be loaded; the name is then written on the tile in its
    // place.
    QFont font = kobuWindowsFont(900, 14);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -1.1);
    painter.setFont(font);
    painter.setPen(superadmin::white);
    painter.drawText(tile, Qt::AlignCenter, QStringLiteral("Kobu"));
}

} // namespace kobu
