/*
 * Drives a real Orders tab through its widgets: showTab signs in, builds the tab and waits until
 * it is loaded, and the finders and click helpers then work on that one tab. They need showTab to
 * have run, since they read the shared tab pointer without a check. Finders return null when
 * nothing matches. The documents variant also swaps in a recording share and puts the printer
 * settings back at the end.
 */
#include "tests/app/features/orders/orders_page_fixture.h"

#include "app/features/orders/ui/order_document_menu.h"
#include "app/shared/widgets/drawn_button_row.h"
#include "app/features/orders/ui/orders_list_card.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/widgets/painted_label.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "tests/support/dialog_steps.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace kobu::test {

OrdersListCard* OrdersPageFixture::card(const QString& orderNumber) const
{
    // Compares the full order number, such as ORD-2, and gives the first match.
    for (OrdersListCard* shown : tab->listView()->cards()) {
        if (shown->order().order_number == orderNumber)
            return shown;
    }
    return nullptr;
}

QDialog* OrdersPageFixture::shownDialog(const QString& title)
{
    return visibleDialog(title);
}

QDialog* OrdersPageFixture::awaitDialog(const QString& title)
{
    QDialog* found = nullptr;
    // The condition stores each lookup in found, so the pointer that ended the wait is the one
    // returned. On a timeout the expectation fails and the caller gets null.
    EXPECT_TRUE(waitUntil([&] { return (found = shownDialog(title)) != nullptr; })) << title.toStdString();
    return found;
}

void OrdersPageFixture::fromInsideTheLoop(std::function<void()> steps)
{
    runInsideTheLoop(std::move(steps));
}

void OrdersPageFixture::TearDown()
{
    hideKobuTopActivitySnack();
    // The tab goes before the base fixture is torn down, so it does not outlive what that fixture
    // set up for it.
    tab.reset();
    OrdersFixture::TearDown();
}

OrdersTabState& OrdersPageFixture::showTab(const QString& role)
{
    const UserAccess access = signInAs(role);
    tab = std::make_unique<OrdersTab>(restaurantSummary(), access, [](const RestaurantSummary&) {}, [] {});
    // The tab is the connection's context object, so the recording ends with it. Connecting before
    // the wait below also catches messages from the first load.
    QObject::connect(tab->state(), &OrdersTabState::snackRequested, tab.get(), [this](const QString& message, bool isError) {
        (isError ? errors : snacks) << message;
    });
    tab->resize(1200, 900);
    tab->show();
    QApplication::setActiveWindow(tab.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    // Both conditions must hold: loading has ended and the orders channel exists. A test that
    // changes rows straight after showTab relies on this.
    EXPECT_TRUE(waitUntil([this] { return !tab->state()->isLoading() && tab->state()->ordersChannel(); }));
    return *tab->state();
}

QStringList OrdersPageFixture::labelTexts(const QWidget* within)
{
    // Pages are built top to bottom, so creation order is reading order.
    // Cards paint their read-only texts as labels would.
    QStringList texts;
    for (const QWidget* widget : within->findChildren<QWidget*>()) {
        QString text;
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            text = label->text();
        else if (const auto* painted = qobject_cast<const KobuPaintedLabel*>(widget))
            text = painted->text();
        // Labels with no text are left out, so positions in the result count only texts, not
        // widgets.
        if (!text.isEmpty())
            texts << text;
    }
    return texts;
}

QPushButton* OrdersPageFixture::buttonWithText(const QWidget* within, const QString& text)
{
    for (QPushButton* button : within->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

QAbstractButton* OrdersPageFixture::buttonNamed(const QWidget* within, const QString& name)
{
    for (QAbstractButton* button : within->findChildren<QAbstractButton*>()) {
        // The accessible name counts only when the button has no text. A button with text is
        // matched by that text alone, even if its accessible name equals the wanted one.
        if (button->text() == name || (button->text().isEmpty() && button->accessibleName() == name))
            return button;
    }
    return nullptr;
}

QPushButton* OrdersPageFixture::visibleButton(const QString& text) const
{
    for (QPushButton* button : tab->findChildren<QPushButton*>()) {
        // Hidden pages can still hold a button with the same text, so the text alone is not enough
        // to pick one.
        if (button->text() == text && button->isVisibleTo(tab.get()))
            return button;
    }
    return nullptr;
}

DailyClosingReportMenuButton* OrdersPageFixture::shownReportMenu() const
{
    for (auto* menu : tab->listView()->findChildren<DailyClosingReportMenuButton*>()) {
        if (menu->isVisibleTo(tab.get()))
            return menu;
    }
    return nullptr;
}

void OrdersPageFixture::click(QWidget* widget, const QPoint& at)
{
    ASSERT_NE(widget, nullptr);
    // QPoint(0, 0) counts as null and therefore means the centre; a click at the exact top left
    // corner cannot be asked for here.
    QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
    processEvents();
}

bool OrdersPageFixture::clickStage(OrdersListCard* card, const QString& label)
{
    // A null card and a card without a button row both end as index -1, so the caller gets false
    // instead of a crash.
    KobuDrawnButtonRow* stages = card ? card->statusButtons() : nullptr;
    const int index = stages ? stages->indexOf(label) : -1;
    if (index < 0)
        return false;
    // The buttons are drawn inside one widget, so the click goes to the row at the centre of the
    // wanted button's rectangle. Unlike click(), no events are processed afterwards.
    QTest::mouseClick(stages, Qt::LeftButton, {}, stages->buttonRect(index).center());
    return true;
}

QString OrdersPageFixture::shownNotice()
{
    const KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
    return notice ? notice->message() : QString();
}

bool OrdersPageFixture::shownNoticeIsError()
{
    const KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
    // An error is recognised by its background colour, compared with the one used for errors. With
    // no notice on screen the answer is false.
    return notice && notice->background() == kobuTopActivitySnackColor(std::nullopt, true);
}

void OrdersDocumentsPageFixture::SetUp()
{
    OrdersPageFixture::SetUp();
    setDocumentShare(&share);
    previousPrinter = thermalPrinterSettingsNotifier().value();
}

void OrdersDocumentsPageFixture::TearDown()
{
    // The tab is destroyed first, while the recording share is still installed; after that the
    // pointer to this fixture's member is cleared.
    OrdersPageFixture::TearDown();
    setDocumentShare(nullptr);
    thermalPrinterSettingsNotifier().setValue(previousPrinter);
}

void OrdersDocumentsPageFixture::waitForDocuments()
{
    // The job's end is awaited first, then the events it left are run, so widgets rebuilt after it
    // are current when the test goes on.
    ASSERT_TRUE(waitUntil([this] { return !tab->state()->isDocumentBusy(); }));
    processEvents();
}

} // namespace kobu::test
