#pragma once

#include "app/shared/models/user_access.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace kobu {

// What the shell hands a tab on every change: the restaurant, the access,
// whether the tab is the current one and how often Settings was entered.
struct ShellTabInputs {
    RestaurantSummary restaurant;
    UserAccess access;
    bool visible = false;
    int settingsOpenCount = 0;
};

// What the shell asks of a tab's state. An empty hook is one the tab does
// not answer (Analytics has no inner pages).
struct ShellTabHooks {
    std::function<QCoro::Task<>()> refreshFromShell;
    std::function<void()> resetToMainPageFromFooter;
    std::function<void()> handleShellBackButton;
    // Whether the tab's current view is an inner page.
    std::function<bool()> hasInnerPage;
    std::function<void()> refreshAppearanceFromShell;
    std::function<void(const ShellTabInputs&)> setInputs;
    // Orders only: find the order (order id, order number) and open it.
    std::function<QCoro::Task<>(QString, QString)> openOrderFromNotification;
};

// What a tab's page builder asks of the shell: the tab's inputs, where to
// announce its hooks, and whom to tell that its inner page changed.
class ShellTabHost : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void registerTab(int tabIndex, ShellTabHooks hooks) = 0;
    virtual ShellTabInputs tabInputs(int tabIndex) const = 0;
    virtual void notifyInternalViewChanged() = 0;
};

// Builds one tab's page for the shell: registers its hooks with the host
// and gives it its first inputs. The application hands the shell one per
// tab where it is put together.
using ShellTabPageBuilder =
    std::function<QWidget*(ShellTabHost& shell, std::function<void(const RestaurantSummary&)> selectRestaurant, QWidget* parent)>;

// The shell's side of a tab whose state has inner pages, "list" the main one.
template <typename Tab>
ShellTabHooks innerPageHooks(QPointer<Tab> view)
{
    ShellTabHooks hooks;
    hooks.refreshFromShell = [view]() -> QCoro::Task<> {
        return view ? view->state()->refreshFromShell() : []() -> QCoro::Task<> { co_return; }();
    };
    hooks.resetToMainPageFromFooter = [view] {
        if (view)
            view->state()->resetToMainPageFromFooter();
    };
    hooks.handleShellBackButton = [view] {
        if (view)
            view->state()->handleShellBackButton();
    };
    hooks.hasInnerPage = [view] { return view && view->state()->currentView() != QLatin1String("list"); };
    return hooks;
}

} // namespace kobu
