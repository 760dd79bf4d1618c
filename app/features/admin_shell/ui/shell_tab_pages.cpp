/*
 * Builds the widgets that fill a tab's place in the shell: the tab's own page, or a centred
 * message card when the role or a lost membership blocks it. Page builders are looked up in a
 * table shared by the process, so they must be installed before the pages that need them are
 * built. A tab with no builder gets a placeholder that is registered with the shell here.
 */
#include "app/features/admin_shell/ui/shell_tab_pages.h"

#include "app/features/admin_shell/admin_shell_state.h"
#include "app/features/admin_shell/ui/placeholder_tabs.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/membership_loss.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/card_frame.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kobu {

namespace {

class RoleBlockedCard : public KobuCardFrame {
public:
    RoleBlockedCard(const QString& message, const QString& name, QWidget* parent)
        : KobuCardFrame(parent)
        , m_label(new QLabel(message, this))
    {
        setObjectName(name);
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
        // Plain text, so markup characters in a message are shown as they are.
        m_label->setTextFormat(Qt::PlainText);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(m_label);
        refreshTheme();
    }

protected:
    void applyTheme() override
    {
        setCardLook(kobuSurface(this), kobuBorder(this), 24);
        kobuStyleLabel(m_label, kobuWindowsFont(800), TextTone::Muted);
    }

private:
    QLabel* m_label;
};

// A page with the card in its middle.
QWidget* cardPage(RoleBlockedCard* card, QWidget* page)
{
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    // In a row rather than aligned, so a message that wraps gets the height
    // of its lines at the card's width.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    card->setMaximumWidth(430);
    // The stretches of 1, 4 and 1 give the card about two thirds of the width, until the cap of
    // 430 holds it and the sides take the rest.
    row->addWidget(card, 4);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    return page;
}

} // namespace

QWidget* buildRoleBlockedCard(int tabIndex, QWidget* parent)
{
    auto* page = new QWidget(parent);
    return cardPage(new RoleBlockedCard(roleBlockedMessage(tabIndex), QStringLiteral("roleBlockedCard"), page), page);
}

QWidget* buildMembershipLostCard(QWidget* parent)
{
    auto* page = new QWidget(parent);
    return cardPage(new RoleBlockedCard(notMemberMessage(), QStringLiteral("membershipLostCard"), page), page);
}

namespace {

QHash<int, ShellTabPageBuilder>& pageBuilders()
{
    static QHash<int, ShellTabPageBuilder> builders;
    return builders;
}

} // namespace

void installShellTabPageBuilders(QHash<int, ShellTabPageBuilder> builders)
{
    // Replaces the whole table; builders of an earlier call are dropped.
    pageBuilders() = std::move(builders);
}

QWidget* buildShellTabPage(int tabIndex, AdminShellState& shell, QWidget* parent)
{
    // The callback may outlive the shell; the guarded pointer then turns a tap into nothing.
    QPointer<AdminShellState> shellPointer(&shell);
    auto selectRestaurant = [shellPointer](const RestaurantSummary& restaurant) {
        if (shellPointer)
            runDetached(shellPointer->selectRestaurant(restaurant), QStringLiteral("[Kobu Shell]"));
    };
    // An index without a builder yields an empty one, which tests false. A found builder returns
    // before the registration below, so it is handed the shell.
    if (const ShellTabPageBuilder builder = pageBuilders().value(tabIndex))
        return builder(shell, selectRestaurant, parent);
    // A tab the application brings no page for keeps its placeholder.
    auto* tab = new PlaceholderTab(tabIndex, selectRestaurant, parent);
    ShellTabHooks hooks = tab->state().hooks();
    shell.registerTab(tabIndex, hooks);
    hooks.setInputs(shell.tabInputs(tabIndex));
    return tab;
}

} // namespace kobu
