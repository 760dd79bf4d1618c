#include "app/features/admin_shell/ui/shell_tab_pages.h"

#include "app/features/admin_shell/admin_shell_state.h"
#include "app/features/admin_shell/ui/placeholder_tabs.h"
#include "app/shared/utils/detached.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/card_frame.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kobu {

namespace {

class RoleBlockedCard : public KobuCardFrame {
public:
    RoleBlockedCard(int tabIndex, QWidget* parent)
        : KobuCardFrame(parent)
        , m_label(new QLabel(roleBlockedMessage(tabIndex), this))
    {
        setObjectName(QStringLiteral("roleBlockedCard"));
        m_label->setWordWrap(true);
        m_label->setAlignment(Qt::AlignCenter);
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

} // namespace

QWidget* buildRoleBlockedCard(int tabIndex, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* card = new RoleBlockedCard(tabIndex, page);
    card->setMaximumWidth(430);
    layout->addWidget(card, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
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
    pageBuilders() = std::move(builders);
}

QWidget* buildShellTabPage(int tabIndex, AdminShellState& shell, QWidget* parent)
{
    QPointer<AdminShellState> shellPointer(&shell);
    auto selectRestaurant = [shellPointer](const RestaurantSummary& restaurant) {
        if (shellPointer)
            runDetached(shellPointer->selectRestaurant(restaurant), QStringLiteral("[Kobu Shell]"));
    };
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
