/*
 * Turns each change of the gate state into at most one page swap. syncFromState compares the state
 * with what the shown page was built for, and showPage replaces the page when they differ. Splash
 * and error pages are made here; the others come from the builders given to
 * installAccessGatePages, which has to run before them. Pages act on the state through callbacks
 * that first check it still exists.
 */
#include "app/features/auth/ui/restaurant_access_gate.h"

#include "app/features/auth/ui/invitation_prompt_dialog.h"
#include "app/features/auth/ui/splash_screen.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/dialog_answer.h"

#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kGateLogTag = QStringLiteral("[Kobu Access]");

AccessGatePages& gatePages()
{
    // Made on first use, so it does not depend on the order in which static objects of other files
    // are set up.
    static AccessGatePages pages;
    return pages;
}

// A page the application brings no builder for shows empty.
template <typename Builder, typename... Args>
QWidget* buildPage(const Builder& build, QWidget* parent, Args&&... args)
{
    // The parent goes last, after the page's own arguments, so every builder must take it in that
    // place.
    QWidget* page = build ? build(std::forward<Args>(args)..., parent) : nullptr;
    return page ? page : new QWidget(parent);
}

} // namespace

void installAccessGatePages(AccessGatePages pages)
{
    gatePages() = std::move(pages);
}

RestaurantAccessGate::RestaurantAccessGate(QWidget* parent)
    : QWidget(parent)
    , m_state(new RestaurantAccessGateState(this))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    connect(m_state, &RestaurantAccessGateState::changed, this, &RestaurantAccessGate::syncFromState);
    // m_shownKind starts as Splash, so with this page in place a first sync that is still loading
    // only updates its texts.
    showPage(new SplashScreen(m_state->splashTitle(), m_state->splashMessage(), this));
    syncFromState();
}

void RestaurantAccessGate::showPage(QWidget* page)
{
    // The old page may be the one whose button led here.
    if (m_page) {
        // A hidden widget takes no room in the layout, so the new page fills the gate at once
        // while the old one waits for the event loop to delete it.
        m_page->hide();
        m_page->deleteLater();
    }
    m_page = page;
    m_layout->addWidget(page);
    page->show();
}

void RestaurantAccessGate::syncFromState()
{
    using Page = RestaurantAccessGateState::Page;
    const Page kind = m_state->page();
    // Copied into each callback below: it turns null when the state is destroyed, so a late call
    // does nothing.
    QPointer<RestaurantAccessGateState> state(m_state);
    auto reload = [state] {
        if (state)
            state->reload();
    };
    auto signOut = [state] {
        if (state)
            runDetached(state->signOut(), kGateLogTag);
    };
    // Hands back a task the page can await; once the state is gone, that is an empty one, so
    // awaiting it still works.
    SignOutAction signOutTask = [state]() -> QCoro::Task<> {
        return state ? state->signOut() : []() -> QCoro::Task<> { co_return; }();
    };

    if (kind == Page::Splash) {
        // Changing the texts in place keeps the icon's animation running instead of starting it
        // over.
        if (auto* splash = qobject_cast<SplashScreen*>(m_page); splash && m_shownKind == Page::Splash)
            splash->setTexts(m_state->splashTitle(), m_state->splashMessage());
        else
            showPage(new SplashScreen(m_state->splashTitle(), m_state->splashMessage(), this));
        m_shownKind = kind;
        return;
    }
    const bool sameAccess = m_shownGeneration == m_state->accessGeneration();
    // Moving from one opened restaurant to another keeps the kind, so the restaurant is compared
    // too.
    if (kind == m_shownKind && sameAccess && m_shownRestaurant == m_state->openedRestaurant())
        return;
    m_shownKind = kind;
    m_shownGeneration = m_state->accessGeneration();
    m_shownRestaurant = m_state->openedRestaurant();

    switch (kind) {
    // Handled above; listed to keep the switch complete.
    case Page::Splash:
        break;
    case Page::Failed:
        showPage(new ErrorPage(QStringLiteral("Access check failed"), m_state->failureText(), reload, signOut, this));
        break;
    case Page::NoAccess:
        showPage(new ErrorPage(QStringLiteral("No restaurant access"),
            QStringLiteral("This account is not assigned to any restaurant."), reload, signOut, this));
        break;
    case Page::Console: {
        auto openRestaurant = [state](const SuperAdminRestaurant& restaurant) {
            if (state)
                state->openSuperAdminRestaurantControl(restaurant);
        };
        showPage(buildPage(gatePages().console, this, openRestaurant));
        break;
    }
    case Page::ConsoleRestaurant: {
        ConsoleRestaurantHooks hooks;
        hooks.bubblePosition = m_state->bubblePosition();
        hooks.bubbleMoved = [state](QPoint position) {
            if (state)
                state->moveBubble(position);
        };
        hooks.returnToConsole = [state] {
            if (state)
                state->returnToSuperAdminPanel();
        };
        hooks.signOut = signOutTask;
        // Dereferenced unchecked: this page kind requires an opened restaurant.
        showPage(buildPage(gatePages().consoleRestaurant, this, *m_state->openedRestaurant(), std::move(hooks)));
        break;
    }
    case Page::Workspace:
        showPage(buildPage(gatePages().workspace, this, m_state->access(), signOutTask));
        break;
    }
    askForWaitingInvitation();
}

void RestaurantAccessGate::askForWaitingInvitation()
{
    if (!m_state->takeInvitationPrompt())
        return;
    // On the gate, not the page: a joined invitation reloads the page.
    auto* dialog = new InvitationPromptDialog(*m_state, m_state->waitingInvitations(), this);
    dialog->setObjectName(QStringLiteral("invitationPrompt"));
    // The dialog is a parameter because the coroutine outlives this lambda object, and a capture
    // would die with it.
    auto wait = [](QDialog* shown) -> QCoro::Task<> { co_await openDialog(shown); };
    runDetached(wait(dialog), kGateLogTag);
}

} // namespace kobu
