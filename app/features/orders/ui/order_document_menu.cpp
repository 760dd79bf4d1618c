/*
 * Builds the two popup buttons of the orders pages, one that picks a document kind and one that
 * picks a daily report action. Both popups store an entry's plain label as the data of its
 * QAction, and choose() finds the entry by that data and triggers it, so a click and a call from
 * code run the same handler. The document button makes its popup when it is first needed and can
 * be switched on and off through setAvailable(). The report button builds its popup at once, and
 * its active state is settled in the constructor. An inactive button is disabled and faded, and
 * its choose() returns false.
 */
#include "app/features/orders/ui/order_document_menu.h"

#include "app/features/orders/daily_closing_report.h"
#include "app/features/orders/order_documents.h"
#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/press_motion.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kobu {

namespace {

struct MenuEntry {
    OrderPdfDocumentType kind;
    const char16_t* glyph;
};

// The order here is the order in the popup. Every kind a button keeps is taken from this table,
// which ensureMenu() relies on when it looks the glyph up again.
constexpr MenuEntry kMenuEntries[] = {
    {OrderPdfDocumentType::kot, u"\U0001F9FE"},
    {OrderPdfDocumentType::receipt, u"\U0001F4B3"},
};

// Faded and shut, the look of a control that cannot act now.
void fadeInactive(QToolButton* button)
{
    button->setEnabled(false);
    // The button owns the effect and deletes it when another effect, or null, is set in its place.
    auto* faded = new QGraphicsOpacityEffect(button);
    faded->setOpacity(0.45);
    button->setGraphicsEffect(faded);
}

// Matches the data of an action and not its text, because the text also carries the glyph and two
// spaces. Stops at the first match.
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

// A square of a fixed size: a layout never uses what it would measure for its
// glyph, and measuring that through the application style sheet is dear (two
// of these on every list card).
class GlyphToolButton : public QToolButton {
public:
    static constexpr int kSide = 36;

    GlyphToolButton() { setFixedSize(kSide, kSide); }
    QSize sizeHint() const override { return QSize(kSide, kSide); }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

QToolButton* glyphButton(const QString& label, const QString& glyph)
{
    auto* button = new GlyphToolButton;
    button->setText(glyph);
    button->setToolTip(label);
    button->setAccessibleName(label);
    QFont font = button->font();
    // 21 * 0.75 is 15.75 points, which is 21 pixels at 96 dpi.
    font.setPointSizeF(21 * 0.75);
    button->setFont(font);
    button->setAutoRaise(true);
    return button;
}

KobuPressMotion* pressable(QWidget* owner, QToolButton* button, bool active)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* motion = new KobuPressMotion(KobuPressKind::Orders, button, active, owner);
    layout->addWidget(motion);
    return motion;
}

} // namespace

// The tool button is made in the base class initialiser, before any member exists, so m_button is
// read back from child(). The cast holds because glyphButton() returns a QToolButton. The base
// starts inactive, and setAvailable() at the end sets the real state.
OrderDocumentMenuButton::OrderDocumentMenuButton(const QString& label, const QString& glyph, bool enabled,
                                                 OrderDocumentKindCallback onSelected, OrderDocumentKindFilter kindFilter,
                                                 QWidget* parent)
    : KobuPressMotion(KobuPressKind::Orders, glyphButton(label, glyph), false, parent)
    , m_label(label)
    , m_onSelected(std::move(onSelected))
    , m_button(static_cast<QToolButton*>(child()))
{
    setObjectName(QStringLiteral("orderDocumentMenu-") + label);
    for (const MenuEntry& entry : kMenuEntries) {
        // An empty filter keeps both kinds; one that accepts only receipt leaves a popup with a
        // single entry.
        if (!kindFilter || kindFilter(entry.kind))
            m_kinds << entry.kind;
    }
    // The popup is made on the first press: a day's list has hundreds of
    // these buttons and most are never opened.
    connect(m_button, &QToolButton::clicked, this, [this] {
        if (m_active)
            ensureMenu()->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
    });
    // Must come after the loop above, since it counts a button without kinds as inactive.
    setAvailable(enabled);
}

void OrderDocumentMenuButton::setAvailable(bool enabled)
{
    // Being enabled is not enough: without a callback or without kinds the button stays inactive
    // even after setAvailable(true).
    m_active = enabled && m_onSelected && !m_kinds.isEmpty();
    setFeedbackEnabled(m_active);
    if (m_active) {
        m_button->setEnabled(true);
        // Setting null deletes the fade, so the next switch-off has to create a new one.
        m_button->setGraphicsEffect(nullptr);
    } else if (m_button->isEnabled() || !m_button->graphicsEffect()) {
        // Skipped when the button is already disabled and faded, so repeated calls with false do
        // not replace the effect. The effect is tested as well because isEnabled() is also false
        // under a disabled parent, where the button may not be faded yet.
        fadeInactive(m_button);
    }
}

QMenu* OrderDocumentMenuButton::ensureMenu()
{
    if (m_menu)
        return m_menu;
    m_menu = new QMenu(this);
    for (const OrderPdfDocumentType kind : std::as_const(m_kinds)) {
        // Dereferenced without a check against the end, which holds only while m_kinds is filled
        // from kMenuEntries alone.
        const MenuEntry& entry = *std::find_if(std::begin(kMenuEntries), std::end(kMenuEntries),
                                               [kind](const MenuEntry& candidate) { return candidate.kind == kind; });
        QAction* action = m_menu->addAction(QString::fromUtf16(entry.glyph) + QStringLiteral("  ") +
                                            orderPdfDocumentTypeLabel(kind));
        action->setData(orderPdfDocumentTypeLabel(kind));
        connect(action, &QAction::triggered, this, [this, kind] {
            if (m_onSelected)
                m_onSelected(kind);
        });
    }
    return m_menu;
}

// Reads m_kinds and not the popup, so it answers before the first press without building a menu.
QStringList OrderDocumentMenuButton::entryLabels() const
{
    QStringList labels;
    for (const OrderPdfDocumentType kind : m_kinds)
        labels << orderPdfDocumentTypeLabel(kind);
    return labels;
}

// Tests m_active first, so an inactive button builds no menu; otherwise the menu is made here if
// no press has made it yet.
bool OrderDocumentMenuButton::choose(const QString& entry)
{
    return m_active && chooseAction(ensureMenu(), entry);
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
    // It lies on the header's hero card: drawn in the hero colours of the
    // theme in use.
    const auto restyle = [button = m_button] {
        QColor fill = kobuHeroTextStrong(button);
        fill.setAlpha(28);
        QColor border = kobuHeroTextMuted(button);
        border.setAlpha(120);
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border: 1px solid %3; border-radius: 14px;"
                                             " padding: 0 12px; font-weight: 800; }"
                                             "QToolButton::menu-indicator { image: none; width: 0; }")
                                  .arg(kobuCssColor(fill), kobuCssColor(kobuHeroTextStrong(button)), kobuCssColor(border)));
    };
    restyle();
    // The button is the context object, so the connection ends with it and restyle cannot run on a
    // deleted button.
    connect(&KobuThemeController::instance(), &KobuThemeController::changed, m_button, restyle);
    m_menu = new QMenu(this);
    m_menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"));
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
        // Each handler holds its own copy of the callback, because the parameter is gone once the
        // constructor returns.
        connect(action, &QAction::triggered, this, [onSelected, chosen] {
            if (onSelected)
                onSelected(chosen);
        });
    }
    // With InstantPopup the tool button opens its menu by itself on a press. An inactive one is
    // given no menu, though m_menu still exists for menu().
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
