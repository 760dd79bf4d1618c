#pragma once

#include "app/features/orders/ui/orders_tab.h"
#include "tests/app/features/orders/orders_test_support.h"

#include <QStringList>

#include <memory>

class QPushButton;

namespace kobu::test {

// The whole Orders tab, shown offscreen and active, for tests that work a
// page through its own widgets.
class OrdersPageFixture : public OrdersFixture {
protected:
    void TearDown() override;

    // Signs in as the role and shows the tab; returns once its first load
    // ended. Messages land in snacks and errors as well as on screen.
    OrdersTabState& showTab(const QString& role);

    // Every label's text under the widget, in reading order.
    static QStringList labelTexts(const QWidget* within);
    static QPushButton* buttonWithText(const QWidget* within, const QString& text);
    // The notice on screen, empty when none.
    static QString shownNotice();
    static bool shownNoticeIsError();

    std::unique_ptr<OrdersTab> tab;
};

} // namespace kobu::test
