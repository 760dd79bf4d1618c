/*
 * Builds the tiles of a menu screen from labels, icons and callbacks: a category card in a full or
 * compact layout, an add tile and a filter chip. The two cards act on mouse release, after the
 * base class has had the event, while the chip relies on its clicked signal. Callbacks may be
 * empty, so each is tested before it is called or given a button. Card constructors create their
 * children before calling refreshTheme, because applyTheme styles those children through the
 * member pointers.
 */
#include "app/shared/widgets/menu/menu_category_cards.h"

#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/theme/ui/sharp_icon.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kobu {

namespace {

// Qt keeps sending mouse events to the pressed widget until release, so a press dragged off the
// card still ends here and fails the bounds check.
bool releasedInside(QWidget* widget, QMouseEvent* event)
{
    return event->button() == Qt::LeftButton && widget->rect().contains(event->position().toPoint());
}

QString itemCountText(int count, bool plural)
{
    // Without plural, a count of 1 gives "1 item(s)"; with it, 0 gives "0 items" and 1 gives "1
    // item".
    if (!plural)
        return QString::number(count) + QStringLiteral(" item(s)");
    return QString::number(count) + QStringLiteral(" item") + QLatin1String(count == 1 ? "" : "s");
}

// The edit and delete buttons a card shows for the actions it was given.
void addCategoryButtons(QBoxLayout* row, const CategoryCardActions& actions, QWidget* card, QPushButton** rename,
                        QPushButton** remove)
{
    // An empty callback leaves the caller's pointer as it was, so the member keeps its null
    // default and the getter reports no button.
    if (actions.onRename) {
        *rename = menuIconButton(kMenuIconEdit, QStringLiteral("Edit category"), TextTone::Body, card);
        // The connection holds its own copy of the callback and ends when the card, its context
        // object, is destroyed.
        QObject::connect(*rename, &QPushButton::clicked, card, actions.onRename);
        row->addWidget(*rename);
    }
    if (actions.onDelete) {
        *remove = menuIconButton(kMenuIconDelete, QStringLiteral("Delete category"), TextTone::Danger, card);
        QObject::connect(*remove, &QPushButton::clicked, card, actions.onDelete);
        row->addWidget(*remove);
    }
}

} // namespace

CategoryHeaderCard::CategoryHeaderCard(const QString& title, int itemCount, bool isInHouse, CategoryCardActions actions,
                                       bool compact, QWidget* parent)
    : KobuCardFrame(parent)
    , m_titleText(title)
    , m_compact(compact)
    , m_actions(std::move(actions))
    , m_title(new QLabel(title, this))
    , m_count(new QLabel(compact ? itemCountText(itemCount, true)
                                 : itemCountText(itemCount, false)
                                     + (isInHouse ? QStringLiteral(" - fixed in-house category") : QString()),
                         this))
{
    setObjectName(QStringLiteral("menu-category-card-") + title);
    setCursor(Qt::PointingHandCursor);
    // Titles come from the caller; plain text keeps one containing tags from being rendered as
    // rich text.
    m_title->setTextFormat(Qt::PlainText);
    m_count->setTextFormat(Qt::PlainText);
    // An explicit minimum replaces the one derived from the text, so a long title cannot force the
    // card wider.
    m_title->setMinimumWidth(1);
    m_title->setWordWrap(compact);
    m_count->setWordWrap(true);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(m_title);
    texts->addWidget(m_count);
    texts->addStretch(1);
    if (compact) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 14, 10, 10);
        column->addLayout(texts, 1);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        buttons->addStretch(1);
        // Uses m_actions, since the parameter was already moved from in the initialiser list.
        addCategoryButtons(buttons, m_actions, this, &m_rename, &m_delete);
        column->addLayout(buttons);
    } else {
        // Pairs with the stretch at the end to centre the two lines vertically; the compact tile
        // has only the lower stretch, so its text stays at the top.
        texts->insertStretch(0, 1);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(18, 12, 12, 12);
        row->setSpacing(6);
        row->addLayout(texts, 1);
        row->addWidget(kobuWindowsSharpIcon(this, kKobuIconChevronRight, TextTone::Muted, 22, this), 0, Qt::AlignVCenter);
        addCategoryButtons(row, m_actions, this, &m_rename, &m_delete);
    }
    refreshTheme();
}

void CategoryHeaderCard::applyTheme()
{
    setCardLook(kobuSurface(this), kobuBorder(this), 20);
    kobuStyleLabel(m_title, kobuWindowsFont(900, m_compact ? 16 : 18), TextTone::Strong);
    // Caps the title at two lines: a line spacing of 20 gives 42. This follows the styling because
    // the new font decides the line spacing.
    if (m_compact)
        m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 2);
    kobuStyleLabel(m_count, kobuWindowsFont(600, m_compact ? std::optional<double>(13) : std::nullopt), TextTone::Muted);
}

void CategoryHeaderCard::mouseReleaseEvent(QMouseEvent* event)
{
    KobuCardFrame::mouseReleaseEvent(event);
    if (releasedInside(this, event) && m_actions.onOpen)
        m_actions.onOpen();
}

// The three flags are independent: large picks the icon size, active decides whether taps count,
// and editor only changes the icon's tone.
AddMenuItemCard::AddMenuItemCard(bool large, bool active, bool editor, std::function<void()> onTap, QWidget* parent)
    : KobuCardFrame(parent)
    , m_active(active)
    , m_editor(editor)
    , m_onTap(std::move(onTap))
    , m_icon(kobuWindowsSharpIcon(this, kMenuIconAdd, editor ? TextTone::Strong : TextTone::Faint, large ? 46 : 36, this))
{
    setObjectName(QStringLiteral("menu-add-item-card"));
    setToolTip(QStringLiteral("Add Menu Item"));
    setAccessibleName(QStringLiteral("Add Menu Item"));
    if (active)
        setCursor(Qt::PointingHandCursor);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_icon, 0, Qt::AlignCenter);
    refreshTheme();
}

void AddMenuItemCard::applyTheme()
{
    setCardLook(kobuSurfaceSoft(this), kobuBorder(this), 20);
    m_icon->setColorTone(m_editor ? TextTone::Strong : TextTone::Faint);
}

void AddMenuItemCard::mouseReleaseEvent(QMouseEvent* event)
{
    KobuCardFrame::mouseReleaseEvent(event);
    // An inactive tile swallows the tap here, matching the plain cursor it was given at
    // construction.
    if (m_active && releasedInside(this, event) && m_onTap)
        m_onTap();
}

// The selection is fixed at construction, so showing another state takes a new chip.
CategoryChip::CategoryChip(const QString& label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QPushButton(label, parent)
    , m_selected(selected)
{
    setCursor(Qt::PointingHandCursor);
    // Drawn by the application sheet's choice-button rules.
    setProperty("kobuChoice", selected ? "selected" : "plain");
    QFont chipFont = kobuWindowsFont(800);
    setFont(chipFont);
    // The lambda owns the callback and tests it on each click, because calling an empty
    // std::function throws.
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

} // namespace kobu
