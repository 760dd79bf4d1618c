/*
 * Builds the cards and small controls of the menu views: a header band, the Menu Manager card with
 * its CSV buttons, a card that acts as one button, and a dot pinned to a card's corner. Each card
 * creates its labels and layout in its constructor and calls refreshTheme() last, because
 * applyTheme() styles those labels and needs them to exist. Taps leave through the std::function
 * callbacks handed in. The dot belongs to no layout; it places itself by watching its card's size.
 */
#include "app/shared/widgets/menu/menu_cards.h"

#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/theme/theme_colors.h"
#include "app/shared/widgets/elided_label.h"
#include "app/shared/widgets/image_smart.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

constexpr int kMarkerSize = 11;
constexpr int kMarkerInset = 6;

// Returns the label it was given, so it can wrap a new QLabel inside a constructor's initialiser
// list.
QLabel* oneLine(QLabel* label)
{
    label->setWordWrap(false);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// A fully rounded filled button with an icon, as the Menu Manager card's tools.
QPushButton* pillButton(const QString& text, const QString& asset, int height, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(height);
    // The radius is half the height in whole pixels, which makes the ends round: a height of 38
    // gives 19, and 29 gives 14. The height passed in has to be the fixed height set above, or the
    // ends lose their shape.
    button->setStyleSheet(QStringLiteral("QPushButton { border-radius: %1px; min-height: %2px; padding: 0 14px; }")
                              .arg(height / 2)
                              .arg(height));
    setToneIcon(button, asset, 16, TextTone::OnPrimary);
    setTextTone(button, TextTone::OnPrimary);
    return button;
}

} // namespace

QLabel* menuLabel(const QString& text, int weight, std::optional<double> size, TextTone tone, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    kobuStyleLabel(label, kobuWindowsFont(weight, size), tone);
    return label;
}

QPushButton* menuIconButton(const QString& asset, const QString& tooltip, TextTone tone, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setFlat(true);
    button->setToolTip(tooltip);
    // The button has no text, so the tooltip also serves as the name that screen readers announce.
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(34, 34);
    // Round: the application sheet's rule for this property.
    button->setProperty("kobuRoundIcon", true);
    setToneIcon(button, asset, 18, tone);
    return button;
}

MenuInternalHeaderCard::MenuInternalHeaderCard(const QString& restaurantName, const QString& title, const QString& subtitle,
                                               QWidget* parent)
    : KobuCardFrame(parent)
    , m_restaurant(new KobuElidedLabel(restaurantName, 1, this))
    , m_title(new QLabel(title, this))
    , m_subtitle(new QLabel(subtitle, this))
{
    setObjectName(QStringLiteral("menu-internal-header"));
    m_title->setWordWrap(true);
    m_subtitle->setWordWrap(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 18);
    column->setSpacing(6);
    column->addWidget(m_restaurant);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    refreshTheme();
}

QString MenuInternalHeaderCard::title() const
{
    return m_title->text();
}

void MenuInternalHeaderCard::applyTheme()
{
    const bool dark = kobuIsDark(this);
    // In the light theme the border takes the band's own colour and so does not show; only the
    // dark theme draws a distinct edge.
    setCardLook(kobuHeroBackground(this), dark ? kobuBorder(this) : kobuHeroBackground(this), 24);
    kobuStyleLabel(m_restaurant, kobuWindowsFont(700, 13), TextTone::HeroMuted);
    kobuStyleLabel(m_title, kobuWindowsFont(900, isDesktop() ? 28 : 24), TextTone::HeroStrong);
    kobuStyleLabel(m_subtitle, kobuWindowsFont(600), TextTone::Hero);
}

// Members are initialised in the order they are declared, so m_inputs must stay declared before
// m_status, whose text is read from it. The parameter itself has already been moved from by then.
// The inputs and the desktop or narrow arrangement are read once, here; nothing in this class
// rebuilds the card when they change.
MenuHeroCard::MenuHeroCard(MenuHeroCardInputs inputs, QWidget* parent)
    : KobuCardFrame(parent)
    , m_inputs(std::move(inputs))
    , m_title(oneLine(new QLabel(QStringLiteral("Menu Manager"), this)))
    // At most two lines of status beside the logo on the desktop layout.
    , m_status(new KobuElidedLabel(m_inputs.statusText, kobuIsDesktopLayout(parent) ? 2 : 0, this))
{
    setObjectName(QStringLiteral("menu-hero-card"));
    const bool desktop = kobuIsDesktopLayout(parent);
    QList<QWidget*> controls;
    // Without edit rights neither button is made, and exportButton() and importButton() return
    // null, so callers have to check them.
    if (m_inputs.canEdit) {
        const int height = desktop ? 38 : 29;
        m_export = pillButton(m_inputs.exporting ? QStringLiteral("Exporting...") : QStringLiteral("Export CSV"), kMenuIconUpload,
                              height, this);
        // Disabled while an export runs, so a second click cannot start another; the import button
        // below works the same way.
        m_export->setEnabled(!m_inputs.exporting);
        connect(m_export, &QPushButton::clicked, this, [this] {
            // An empty callback is allowed and makes the click do nothing. Calling an empty
            // std::function would throw.
            if (m_inputs.onExportCsv)
                m_inputs.onExportCsv();
        });
        m_import = pillButton(m_inputs.importing ? QStringLiteral("Importing...") : QStringLiteral("Smart CSV Importer"),
                              kMenuIconDownload, height, this);
        m_import->setEnabled(!m_inputs.importing);
        connect(m_import, &QPushButton::clicked, this, [this] {
            if (m_inputs.onSmartCsvImport)
                m_inputs.onSmartCsvImport();
        });
        controls << m_export << m_import;
    }
    auto* logo = new CustomerLogoBox(m_inputs.logoImage, this);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_status);
    auto* controlsRow = new KobuWrapLayout(8, 8);
    for (QWidget* control : std::as_const(controls))
        controlsRow->addWidget(control);
    if (desktop) {
        // Equal stretches above and below hold the title and status together in the middle of the
        // row's height, level with the centred logo.
        texts->insertStretch(0, 1);
        texts->addStretch(1);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 16, 18, 16);
        row->setSpacing(16);
        row->addWidget(logo, 0, Qt::AlignVCenter);
        row->addLayout(texts, 1);
        if (!controls.isEmpty()) {
            auto* holder = new QWidget(this);
            holder->setLayout(controlsRow);
            row->addWidget(holder, 0, Qt::AlignVCenter);
        }
    } else {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        row->addWidget(logo, 0, Qt::AlignTop);
        // In the narrow layout the buttons share the text column, below the status line, instead
        // of standing at the end of the row.
        texts->addSpacing(6);
        if (!controls.isEmpty())
            texts->addLayout(controlsRow);
        row->addLayout(texts, 1);
    }
    refreshTheme();
}

void MenuHeroCard::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 24);
    kobuStyleLabel(m_title, kobuWindowsFont(900, 20), TextTone::Strong);
    kobuStyleLabel(m_status, kobuWindowsFont(600), TextTone::Muted);
}

MenuActionCard::MenuActionCard(const QString& title, const QString& text, bool enabled, std::function<void()> onTap,
                               QWidget* parent)
    : KobuCardFrame(parent)
    , m_enabled(enabled)
    , m_onTap(std::move(onTap))
    , m_title(oneLine(new QLabel(title, this)))
    , m_text(new QLabel(text, this))
    , m_chevron(kobuWindowsSharpIcon(this, kKobuIconChevronRight, TextTone::Muted, 24, this))
{
    m_text->setWordWrap(true);
    m_text->setTextFormat(Qt::PlainText);
    // The cursor and the check in mouseReleaseEvent() are all that enabled changes; applyTheme()
    // gives a disabled card the same colours.
    if (enabled)
        setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 14, 14, 14);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_text);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    row->addWidget(m_chevron, 0, Qt::AlignVCenter);
    refreshTheme();
}

QString MenuActionCard::title() const
{
    return m_title->text();
}

QString MenuActionCard::text() const
{
    return m_text->text();
}

void MenuActionCard::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 22);
    kobuStyleLabel(m_title, kobuWindowsFont(900, 18), TextTone::Strong);
    kobuStyleLabel(m_text, kobuWindowsFont(600), TextTone::Muted);
    // Leaves room for two lines and 4 pixels more: a line spacing of 16 gives 36. It has to follow
    // the styling above, because the metrics come from the font just set, and it is worked out
    // again whenever the theme is applied.
    m_text->setMaximumHeight(m_text->fontMetrics().lineSpacing() * 2 + 4);
}

void MenuActionCard::mouseReleaseEvent(QMouseEvent* event)
{
    KobuCardFrame::mouseReleaseEvent(event);
    // A tap counts on release and only inside the card, so pressing and then dragging off the card
    // cancels it.
    if (m_enabled && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

// The card must not be null: it is the parent, the watched object and the source of the position.
// raise() runs only here, so children added to the card later are stacked above the dot; create it
// after the card's other content.
OutOfStockMarkerDot::OutOfStockMarkerDot(QWidget* card)
    : QWidget(card)
{
    setObjectName(QStringLiteral("menu-out-of-stock-marker"));
    setFixedSize(kMarkerSize + 4, kMarkerSize + 4);
    // Clicks on the dot go through to the card beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    card->installEventFilter(this);
    place();
    raise();
}

bool OutOfStockMarkerDot::eventFilter(QObject* watched, QEvent* event)
{
    // Only the card's size matters, since a child moves along with its parent. The event is not
    // consumed here, so the card still handles its own resize.
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    return QWidget::eventFilter(watched, event);
}

void OutOfStockMarkerDot::place()
{
    // Measured from the right edge: the dot is 15 pixels wide, so in a card 200 wide it sits at x
    // = 200 - 15 - 6 = 179, and y = 6.
    move(parentWidget()->width() - width() - kMarkerInset, kMarkerInset);
}

void OutOfStockMarkerDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kobuSurface(this), 2));
    painter.setBrush(kobuArgb(0xFFDC2626));
    // The 2 pixel pen is centred on the outline, so an ellipse 13 across, inset by 1, fills the 15
    // pixel widget to its edge without being clipped. The ring covers 1 pixel of the fill on each
    // side, which leaves 11 pixels of red, the size in kMarkerSize.
    painter.drawEllipse(QRectF(1, 1, width() - 2, height() - 2));
}

} // namespace kobu
