/*
 * Connects an Orders tab to the shell in both directions: the tab reports view changes to the
 * shell, and the shell reaches the tab through registered hooks. Both sides are held by guarded
 * pointers, because either may be destroyed while the other still keeps a callback.
 */
#include "app/features/orders/ui/orders_tab_page.h"

#include "app/features/orders/orders_tab_state.h"
#include "app/shared/app/shell_tab_host.h"
#include "app/shared/app/shell_tabs.h"

#include <QPointer>

namespace kobu {

OrdersTab* buildOrdersTabPage(ShellTabHost& shell, OrdersTab::SelectRestaurant selectRestaurant, QWidget* parent)
{
    QPointer<ShellTabHost> shellPointer(&shell);
    const ShellTabInputs inputs = shell.tabInputs(kOrdersTab);
    auto* tab = new OrdersTab(inputs.restaurant, inputs.access, std::move(selectRestaurant),
                              [shellPointer] {
                                  if (shellPointer)
                                      shellPointer->notifyInternalViewChanged();
                              },
                              parent);
    QPointer<OrdersTab> view(tab);
    // Starts from the common inner page hooks and adds the two below, so these must be set before
    // registerTab receives the hooks.
    ShellTabHooks hooks = innerPageHooks(view);
    hooks.setInputs = [view](const ShellTabInputs& next) {
        if (view)
            view->setInputs(next.restaurant, next.access);
    };
    hooks.openOrderFromNotification = [view](QString orderId, QString orderNumber) -> QCoro::Task<> {
        // With the tab gone, the caller still needs a task to await, so this returns one that
        // finishes at once. The inner lambda captures nothing, so its coroutine cannot refer to a
        // destroyed closure.
        if (!view)
            return []() -> QCoro::Task<> { co_return; }();
        return view->state()->openOrderFromNotification(std::move(orderId), std::move(orderNumber));
    };
    shell.registerTab(kOrdersTab, hooks);
    return tab;
}

} // namespace kobu
