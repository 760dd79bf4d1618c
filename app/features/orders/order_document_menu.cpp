/*
 * Two tool buttons that open a menu and pass the chosen entry to a callback. The constructors
 * build the menu, store the plain label in each action's data and connect the action to the
 * callback; a button that cannot act is faded and gets no menu attached. A click and a call to
 * choose() both end in the action's triggered signal, so they run the same callback. m_active
 * decides whether choose() may act, and it is settled in the constructor.
 */
#include "app/features/orders/order_document_menu.h"

#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/order_documents.h"
#include "app/shared/theme/press_motion.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

struct MenuEntry {
    OrderPdfDocumentType kind;
    const char16_t* glyph;
};

constexpr MenuEntry kMenuEntries[] = {
    {OrderPdfDocumentType::kot, u"\U0001F9FE"},
    {OrderPdfDocumentType::receipt, u"\U0001F4B3"},
};

// Faded and shut, the look of a control that cannot act now.
void fadeInactive(QToolButton* button)
{
    // Disabling stops the input and the opacity effect gives the look; setGraphicsEffect hands the
    // effect to the button, which deletes it.
    button->setEnabled(false);
    auto* faded = new QGraphicsOpacityEffect(button);
    faded->setOpacity(0.45);
    button->setGraphicsEffect(faded);
}

// Matches the entry against the action's data, not its visible text, because the text starts with
// a glyph. Stops at the first match and returns false when no label is equal, so "Receipt" is
// found but "receipt" is not.
bool chooseAction(QMenu* menu, const QString& entry)
{
    for (QAction* action : menu->actions()) {
        if (action->data().toString() == entry) {
            action->trigger();
            return true;
        }
    }
    return false;
}

QWidget* pressable(QWidget* owner, QToolButton* button, bool active)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* motion = new KobuPressMotion(KobuPressKind::Orders, button, active, owner);
    layout->addWidget(motion);
    return motion;
}

} // namespace

// The button is active when it is enabled, has a callback and keeps at least one entry after the
// filter. The menu is filled even for an inactive button, so entryLabels() can still list what it
// would offer.
OrderDocumentMenuButton::OrderDocumentMenuButton(const QString& label, const QString& glyph, bool enabled,
                                                 OrderDocumentKindCallback onSelected, OrderDocumentKindFilter kindFilter,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_active(enabled && onSelected)
{
    setObjectName(QStringLiteral("orderDocumentMenu-") + label);
    m_button = new QToolButton;
    m_button->setText(glyph);
    m_button->setToolTip(label);
    m_button->setAccessibleName(label);
    m_button->setFixedSize(36, 36);
    QFont font = m_button->font();
    font.setPointSizeF(21 * 0.75);
    m_button->setFont(font);
    m_button->setAutoRaise(true);
    // With InstantPopup a press opens the menu at once; the button has no action of its own.
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));

    m_menu = new QMenu(this);
    for (const MenuEntry& entry : kMenuEntries) {
        // An empty filter lets both kinds through; calling it unchecked would throw
        // std::bad_function_call.
        if (kindFilter && !kindFilter(entry.kind))
            continue;
        QAction* action = m_menu->addAction(QString::fromUtf16(entry.glyph) + QStringLiteral("  ") +
                                            orderPdfDocumentTypeLabel(entry.kind));
        // choose() and entryLabels() read this data, so it must stay the plain label without the
        // glyph.
        action->setData(orderPdfDocumentTypeLabel(entry.kind));
        const OrderPdfDocumentType kind = entry.kind;
        connect(action, &QAction::triggered, this, [onSelected, kind] {
            if (onSelected)
                onSelected(kind);
        });
    }
    if (m_active && !m_menu->isEmpty()) {
        m_button->setMenu(m_menu);
    } else {
        // A filter that rejects both kinds lands here too, so m_active is cleared to keep choose()
        // in step with the faded button.
        m_active = false;
        fadeInactive(m_button);
    }
    pressable(this, m_button, m_active);
}

QStringList OrderDocumentMenuButton::entryLabels() const
{
    QStringList labels;
    for (QAction* action : m_menu->actions())
        labels << action->data().toString();
    return labels;
}

bool OrderDocumentMenuButton::choose(const QString& entry)
{
    // The actions exist even when the button is inactive, so without the m_active check a choice
    // could still reach the callback.
    return m_active && chooseAction(m_menu, entry);
}

DailyClosingReportMenuButton::DailyClosingReportMenuButton(bool enabled,
                                                           std::function<void(DailyClosingReportAction)> onSelected,
                                                           QWidget* parent)
    : QWidget(parent)
    , m_active(enabled && onSelected)
{
    const QString title = QStringLiteral("Daily Closing Report");
    setObjectName(QStringLiteral("dailyClosingReportMenu"));
    m_button = new QToolButton;
    m_button->setText(title);
    m_button->setToolTip(title);
    m_button->setAccessibleName(title);
    m_button->setFixedHeight(29);
    m_button->setPopupMode(QToolButton::InstantPopup);
    m_button->setStyleSheet(QStringLiteral("QToolButton { border: 1px solid palette(mid); border-radius: 14px; padding: 0 12px; }"
                                           "QToolButton::menu-indicator { image: none; width: 0; }"));
    m_menu = new QMenu(this);
    m_menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
    // This table lives only as long as the constructor runs, so the lambda below captures a copy
    // of the action value and not a reference to the entry.
    const struct {
        const char16_t* glyph;
        const char* label;
        DailyClosingReportAction action;
    } entries[] = {{kOrderPrintGlyph, "Print", DailyClosingReportAction::print},
                   {kOrderShareGlyph, "Share", DailyClosingReportAction::share}};
    for (const auto& entry : entries) {
        const QString label = QLatin1String(entry.label);
        QAction* action = m_menu->addAction(QString::fromUtf16(entry.glyph) + QStringLiteral("  ") + label);
        action->setData(label);
        const DailyClosingReportAction chosen = entry.action;
        connect(action, &QAction::triggered, this, [onSelected, chosen] {
            if (onSelected)
                onSelected(chosen);
        });
    }
    // The two entries are fixed, so unlike the order menu there is no empty menu to check for.
    if (m_active)
        m_button->setMenu(m_menu);
    else
        fadeInactive(m_button);
    pressable(this, m_button, m_active);
}

bool DailyClosingReportMenuButton::choose(const QString& entry)
{
    return m_active && chooseAction(m_menu, entry);
}

} // namespace kobu
