#include "tests/app/features/pos/pos_test_support.h"

#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/utils/row_values.h"
#include "tests/support/member_access.h"
#include "tests/support/menu_seeding.h"
#include "tests/support/test_support.h"

#include "app/features/pos/ui/pos_tab.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QElapsedTimer>
#include <QThread>

namespace kobu::test {

QCoro::Task<> ScriptedPosPrompts::showVariantSheet(MenuItemSummary item)
{
    ++sheets;
    if (onSheet)
        onSheet(item);
    co_return;
}

void PosFixture::SetUp()
{
    BackendFixture::SetUp();
    setPreferences(&prefs);
    manualClock = &useManualClock();
    restaurantId = createRestaurant(QStringLiteral("Lotus Kitchen"));
}

void PosFixture::TearDown()
{
    closeTab();
    BackendFixture::TearDown();
    setPreferences(nullptr);
}

UserAccess PosFixture::signInAs(const QString& role)
{
    SignedInMember member = signInNewMember(*this, restaurantId, role);
    userId = member.userId;
    return member.access;
}

RestaurantSummary PosFixture::restaurantSummary(const QString& id)
{
    return storedRestaurantSummary(*this, id.isEmpty() ? restaurantId : id);
}

POSTabState& PosFixture::openTab(const QString& role, bool visible)
{
    const UserAccess access = signInAs(role);
    ownedState = std::make_unique<POSTabState>(restaurantSummary(), access, visible);
    state = ownedState.get();
    state->setPrompts(&prompts);
    QObject::connect(state, &POSTabState::snackChanged, [this] {
        if (state->snackMessage().isEmpty())
            return;
        snacks << state->snackMessage();
        if (state->snackIsError())
            errors << state->snackMessage();
    });
    state->start();
    EXPECT_TRUE(settle());
    return *state;
}

QString PosFixture::seedCategory(const QString& name, qint64 sortOrder, bool active)
{
    return seedMenuCategory(*this, restaurantId, name, sortOrder, active);
}

QString PosFixture::seedItem(const QString& name, const QString& categoryId, double price, qint64 stock, const Row& extra)
{
    return seedMenuItem(*this, restaurantId, name, categoryId, price, stock, extra);
}

QString PosFixture::seedVariant(const QString& itemId, const QString& name, double price, bool available)
{
    return seedMenuVariant(*this, restaurantId, itemId, name, price, available);
}

void PosFixture::setGst(bool enabled, double cgst, double sgst)
{
    await(service(QStringLiteral("restaurant_order_settings"))
              .upsert({{{QStringLiteral("restaurant_id"), restaurantId},
                        {QStringLiteral("gst_enabled"), enabled},
                        {QStringLiteral("cgst_split_percent"), cgst},
                        {QStringLiteral("sgst_split_percent"), sgst}}},
                      QStringLiteral("restaurant_id")));
}

void PosFixture::updateItem(const QString& itemId, const Row& patch)
{
    await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), itemId).update(patch));
}

Row PosFixture::storedItem(const QString& itemId)
{
    return await(service(QStringLiteral("menu_items")).eq(QStringLiteral("id"), itemId).maybeSingle()).value_or(Row());
}

Rows PosFixture::storedOrders()
{
    return await(service(QStringLiteral("orders")).eq(QStringLiteral("restaurant_id"), restaurantId).order(QStringLiteral("order_number")).execute());
}

Rows PosFixture::storedLines(const QString& orderId)
{
    return await(service(QStringLiteral("order_items")).eq(QStringLiteral("order_id"), orderId).execute());
}

Rows PosFixture::audits(const QString& action)
{
    return await(service(QStringLiteral("audit_logs")).eq(QStringLiteral("action"), action).execute());
}

const MenuItemSummary* PosFixture::shownItem(const QString& itemId) const
{
    for (const MenuItemSummary& item : state->menuItems()) {
        if (item.id == itemId)
            return &item;
    }
    return nullptr;
}

void PosFixture::add(const QString& itemId, const QString& variantId)
{
    const MenuItemSummary* item = shownItem(itemId);
    ASSERT_NE(item, nullptr) << itemId.toStdString();
    if (variantId.isEmpty()) {
        await(state->addMenuItemToCart(*item));
        return;
    }
    for (const MenuVariantSummary& variant : item->variants) {
        if (variant.id == variantId) {
            state->addVariantToCart(*item, variant);
            return;
        }
    }
    ADD_FAILURE() << "no such variant";
}

void PosFixture::closeTab()
{
    settle();
    ownedState.reset();
    state = nullptr;
}

void PosFixture::place()
{
    await(state->submitOrder());
    settle();
}

bool PosFixture::waitUntil(const std::function<bool()>& condition)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

bool PosFixture::settle()
{
    drainEvents();
    const bool settled = waitUntil([this] {
        return !state || (!state->isLoading() && !state->isLoadRunning() && !state->isPlacingOrder() && !state->isLightRefreshRunning());
    });
    drainEvents();
    return settled;
}

void PosPageFixture::TearDown()
{
    settle();
    state = nullptr;
    tab.reset();
    PosFixture::TearDown();
}

POSTabState& PosPageFixture::showTab(const QString& role, int width, int height)
{
    const UserAccess access = signInAs(role);
    tab = std::make_unique<POSTab>(restaurantSummary(), access, [](const RestaurantSummary&) {}, true, [] {});
    state = tab->state();
    QObject::connect(tab->state(), &POSTabState::snackChanged, tab.get(), [this] {
        POSTabState* shown = tab->state();
        if (shown->snackMessage().isEmpty())
            return;
        snacks << shown->snackMessage();
        if (shown->snackIsError())
            errors << shown->snackMessage();
    });
    tab->resize(width, height);
    tab->show();
    QApplication::setActiveWindow(tab.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(tab.get()));
    EXPECT_TRUE(settle());
    processEvents();
    return *tab->state();
}

void PosPageFixture::click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    processEvents();
}

void PosPageFixture::type(QWidget* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, text);
    processEvents();
}

QDialog* PosPageFixture::waitForDialog(const QString& title)
{
    QDialog* found = nullptr;
    waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible() && dialog->windowTitle() == title)
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

} // namespace kobu::test
