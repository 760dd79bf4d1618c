#pragma once

#include "app/features/orders/ui/orders_tab.h"
#include "app/shared/printer/thermal_printer_settings.h"
#include "tests/app/features/orders/closing_test_support.h"
#include "tests/app/features/orders/orders_test_support.h"

#include <QPoint>
#include <QStringList>

#include <functional>

#include <memory>

class QAbstractButton;
class QDialog;
class QPushButton;
class QWidget;

namespace kobu {
class DailyClosingReportMenuButton;
class OrdersListCard;
}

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
    // The button whose text, or for an icon button whose accessible name,
    // is this.
    static QAbstractButton* buttonNamed(const QWidget* within, const QString& name);
    // The button with this text on the page shown now (replaced pages wait
    // for their deletion, hidden).
    QPushButton* visibleButton(const QString& text) const;
    // The list header's closing report menu shown now (the header is rebuilt
    // after each document job).
    DailyClosingReportMenuButton* shownReportMenu() const;
    // A left click at the point (the centre by default), then the events it caused.
    void click(QWidget* widget, const QPoint& at = {});
    // A left click on the card's status (or owner-tab) button with this
    // label, where it is drawn; false when the card shows no such button.
    static bool clickStage(OrdersListCard* card, const QString& label);
    // The notice on screen, empty when none.
    static QString shownNotice();
    static bool shownNoticeIsError();
    // The tab's card of the order with this number, or null.
    OrdersListCard* card(const QString& orderNumber) const;
    // The dialog shown now with this title, or null.
    static QDialog* shownDialog(const QString& title);
    // Waits for the dialog the last click opened (some load first).
    QDialog* awaitDialog(const QString& title);
    // Runs the user's steps on the next turn of the running event loop.
    static void fromInsideTheLoop(std::function<void()> steps);

    std::unique_ptr<OrdersTab> tab;
};

// The same, for pages that print and share: shared documents are kept, and
// the printer-settings notifier gets its value back afterwards.
class OrdersDocumentsPageFixture : public OrdersPageFixture {
protected:
    void SetUp() override;
    void TearDown() override;
    // Until the tab's print or share job has ended.
    void waitForDocuments();

    RecordingShare share;
    ThermalPrinterSettings previousPrinter;
};

} // namespace kobu::test
