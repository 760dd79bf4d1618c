/*
 * Small building blocks for the support pages: a plain card, a row that acts as one button, a
 * square tile and a rich-text label. The cards take their colours in applyTheme, apart from the
 * constructors that lay them out, so they can be restyled without being built again. The row
 * handles mouse press and release itself and calls its tap callback when the two together form a
 * click.
 */
#include "app/features/settings/ui/support_parts.h"

#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kobu {

SettingsPlainCard::SettingsPlainCard(QWidget* parent, int padding)
    : KobuCardFrame(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(padding, padding, padding, padding);
    m_column->setSpacing(12);
    refreshTheme();
}

void SettingsPlainCard::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 24);
}

SettingsHelpRow::SettingsHelpRow(QWidget* leading, const QString& title, const QString& description,
                                 std::function<void()> onTap, QWidget* parent)
    : KobuCardFrame(parent)
    , m_title(new QLabel(title, this))
    , m_description(description.isEmpty() ? nullptr : new QLabel(description, this))
    , m_onTap(std::move(onTap))
{
    setObjectName(QStringLiteral("settingsHelpRow"));
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    // The row takes over the widget it is given and deletes it as its child.
    leading->setParent(this);
    row->addWidget(leading, 0, Qt::AlignVCenter);
    auto* text = new QVBoxLayout;
    text->setSpacing(4);
    m_title->setWordWrap(true);
    text->addWidget(m_title);
    if (m_description) {
        m_description->setWordWrap(true);
        text->addWidget(m_description);
    }
    row->addLayout(text, 1);
    auto* chevron = new KobuSharpSvgIcon(kKobuIconChevronRight, std::nullopt, 22, 22, this);
    chevron->setColorTone(TextTone::Faint);
    row->addWidget(chevron, 0, Qt::AlignVCenter);
    // applyTheme styles both labels, so they must be in place before the theme is applied.
    refreshTheme();
}

QString SettingsHelpRow::title() const
{
    return m_title->text();
}

void SettingsHelpRow::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 20);
    kobuStyleLabel(m_title, kobuWindowsFont(800, 14), TextTone::Strong);
    if (m_description) {
        kobuStyleLabel(m_description, kobuWindowsFont(600, 12), TextTone::Muted);
        // Three lines and two spare pixels: a line spacing of 16 gives 16 * 3 + 2 = 50, and text
        // beyond that height is clipped.
        m_description->setMaximumHeight(QFontMetrics(m_description->font()).lineSpacing() * 3 + 2);
    }
}

void SettingsHelpRow::mousePressEvent(QMouseEvent* event)
{
    // Each press sets the flag anew, so a right press while the left button is held cancels the
    // tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void SettingsHelpRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // The callback comes last, with the flag already cleared, so nothing here touches the row
    // after it, whatever it does to the page.
    if (tapped && m_onTap)
        m_onTap();
}

QWidget* settingsMutedTile(QWidget* content, int size, QWidget* parent)
{
    auto* tile = new QFrame(parent);
    tile->setObjectName(QStringLiteral("settingsMutedTile"));
    setSurfaceTone(tile, SurfaceTone::Soft);
    tile->setFixedSize(size, size);
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignCenter);
    return tile;
}

QLabel* settingsLongText(const QString& text, QWidget* parent)
{
    QStringList paragraphs;
    for (const QString& paragraph : text.split(QStringLiteral("\n\n"))) {
        // Escaping has to come before the br tags go in, or they would show as text. Trimming
        // removes the odd newline of three in a row: the text a, three newlines, b splits into a
        // and newline-b, which becomes b. Four in a row leave an empty paragraph between the two.
        paragraphs << QStringLiteral("<p style=\"line-height:150%; margin-top:0; margin-bottom:10px\">") +
                          paragraph.trimmed().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
                          QStringLiteral("</p>");
    }
    auto* label = new QLabel(paragraphs.join(QString()), parent);
    label->setObjectName(QStringLiteral("settingsLongText"));
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    kobuStyleLabel(label, kobuWindowsFont(500, 14), TextTone::Body);
    return label;
}

} // namespace kobu
