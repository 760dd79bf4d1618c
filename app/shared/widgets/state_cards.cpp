/*
 * Cards for empty, loading, warning and metric content, built in one pattern. The constructor
 * makes the children and the layout, then calls refreshTheme(), which leads to applyTheme() for
 * colours, fonts and corner sizes. Because applyTheme() runs again later, whatever depends on the
 * theme or the layout width belongs there and has to be set in full on each run.
 */
#include "app/shared/widgets/state_cards.h"

#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/measured_label.h"
#include "app/shared/widgets/spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kobu {

namespace {

QLabel* wrappedLabel(const QString& text, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new MeasuredLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(alignment);
    return label;
}

// Installs the layout on the card itself, and a widget takes only one. Spacing is zero, so the
// gaps are just those the callers add.
QVBoxLayout* paddedColumn(QWidget* card, int padding)
{
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(0);
    return column;
}

} // namespace

EmptyStateCard::EmptyStateCard(const QString& title, const QString& message, QWidget* parent)
    : KobuCardFrame(parent)
    , m_icon(kobuWindowsSharpIcon(this, kKobuIconInbox, kobuTextMuted(this), 38, this))
    , m_title(wrappedLabel(title, Qt::AlignHCenter, this))
    , m_message(wrappedLabel(message, Qt::AlignHCenter, this))
{
    QVBoxLayout* column = paddedColumn(this, 18);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    column->addWidget(m_title);
    column->addSpacing(6);
    column->addWidget(m_message);
    // Has to come last: applyTheme() uses the icon and both labels. The call also works only from
    // this class's own constructor on, since a base constructor would not reach this override.
    refreshTheme();
}

void EmptyStateCard::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 24);
    m_icon->setColorFilter(kobuTextMuted(this));
    kobuStyleLabel(m_title, kobuWindowsFont(900, 18), TextTone::Strong);
    kobuStyleLabel(m_message, kobuWindowsFont(600), TextTone::Muted);
}

LoadingCard::LoadingCard(const QString& message, QWidget* parent)
    : KobuCardFrame(parent)
    , m_spinner(new KobuSpinner(24, 2.5, this))
    , m_message(wrappedLabel(message, Qt::AlignLeft | Qt::AlignVCenter, this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(18, 18, 18, 18);
    row->setSpacing(12);
    row->addWidget(m_spinner);
    // The stretch gives the message all the width beside the spinner, so long text wraps there.
    row->addWidget(m_message, 1);
    refreshTheme();
}

void LoadingCard::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 24);
    // A colour set here stays until the next call, so the spinner no longer looks up the theme's
    // colour itself and must be given it on each run.
    m_spinner->setColor(kobuPrimary(this));
    kobuStyleLabel(m_message, kobuWindowsFont(700), TextTone::Body);
}

WarningCard::WarningCard(const QString& title, const QString& message, QWidget* parent)
    : KobuCardFrame(parent)
    , m_title(wrappedLabel(title, Qt::AlignLeft, this))
    , m_message(wrappedLabel(message, Qt::AlignLeft, this))
{
    QVBoxLayout* column = paddedColumn(this, 14);
    column->addWidget(m_title);
    column->addSpacing(6);
    column->addWidget(m_message);
    refreshTheme();
}

void WarningCard::applyTheme()
{
    setCardLook(kobuArgb(0xFFFFF7ED), kobuArgb(0xFFFED7AA), 20, false);
    kobuStyleLabel(m_title, kobuWindowsFont(900), kobuArgb(0xFF9A3412));
    kobuStyleLabel(m_message, kobuWindowsFont(600), kobuArgb(0xFF9A3412));
}

// The label wraps, while the value is a plain QLabel without word wrap, so a long value widens the
// card instead of breaking between words.
MetricCard::MetricCard(const QString& label, const QString& value, const QColor& accent, QWidget* parent)
    : KobuCardFrame(parent)
    , m_accent(accent)
    , m_label(wrappedLabel(label, Qt::AlignLeft, this))
    , m_value(new QLabel(value, this))
{
    QVBoxLayout* column = paddedColumn(this, 14);
    column->addWidget(m_label);
    column->addSpacing(7);
    column->addWidget(m_value);
    // Takes up spare height, so label and value stay at the top when the card is taller than its
    // content.
    column->addStretch();
    refreshTheme();
}

QColor MetricCard::valueColor() const
{
    // Only this exact accent is swapped. In the dark theme 0xFF141417 gives the primary colour,
    // while a neighbour such as 0xFF141418 is kept as it is.
    if (kobuIsDark(this) && m_accent == kobuArgb(0xFF141417))
        return kobuPrimary(this);
    return m_accent;
}

void MetricCard::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), isDesktop() ? 24 : 22);
    // The zero matters: it lifts the 78 pixel minimum when the window shrinks from the desktop to
    // the compact layout.
    setMinimumHeight(isDesktop() ? 78 : 0);
    if (isDesktop())
        kobuStyleLabel(m_label, kobuWindowsFont(600, 12.5), TextTone::Muted);
    else
        kobuStyleLabel(m_label, kobuWindowsFont(800), TextTone::Muted);
    kobuStyleLabel(m_value, kobuWindowsFont(800, isDesktop() ? 24 : 28), valueColor());
}

} // namespace kobu
