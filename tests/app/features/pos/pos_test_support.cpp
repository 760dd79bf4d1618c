/*
 * Runs the POS tab's state against the test's store, either by itself or inside a shown POSTab.
 * Opening signs the user in, creates the state and gathers its messages; the cart and order
 * helpers then work on whichever state the shared pointer names. Waiting means running the event
 * loop until the state reports no load, refresh or order in progress. Stored rows are read and
 * changed by queries of their own, past the tab. The state has to be gone before the base fixture
 * is torn down.
 */
#include "tests/app/features/pos/pos_test_support.h"

#include "app/shared/menu/menu_shown_items.h"
#include "app/shared/utils/row_values.h"
#include "tests/support/test_support.h"

#include "app/features/pos/ui/pos_tab.h"

#include <QCoreApplication>
#include <QDialog>
#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QTest>

namespace kobu::test {

// The script runs to its end inside the call, and the task finishes with it, which to the caller
// looks like the user closing the sheet.
QCoro::Task<> ScriptedPosPrompts::showVariantSheet(MenuItemSummary item)
{
    ++sheets;
    if (onSheet)
        onSheet(item);
    co_return;
}

void PosFixture::TearDown()
{
    closeTab();
    MenuTabFixture::TearDown();
}

POSTabState& PosFixture::openTab(const QString& role, bool visible)
{
    const UserAccess access = signInAs(role);
    ownedState = std::make_unique<POSTabState>(restaurantSummary(), access, visible);
    state = ownedState.get();
    state->setPrompts(&prompts);
    // Connected before start, so messages of the first load are gathered too. An empty text is a
    // message running out and is not recorded.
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

// Upserts on the restaurant's id, so a second call replaces the settings row instead of adding
// another.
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
    return itemIn(state->menuItems(), itemId);
}

// With a variant, this skips the sheet and adds directly, so a sheet script can call it without
// opening another sheet. A failed ASSERT leaves just this helper; the test that called it goes on.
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

// Lets running work end before the state it uses is destroyed. With no state open the wait has
// nothing to wait for, so a second call does no harm.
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

bool PosFixture::settle()
{
    return settleWhile([this] {
        return state && (state->isLoading() || state->isLoadRunning() || state->isPlacingOrder() || state->isLightRefreshRunning());
    });
}

// The tab owns its state, so the pointer is cleared before the tab goes. The base teardown then
// finds no state and does not touch the destroyed one.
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
    showActive(tab.get(), width, height);
    EXPECT_TRUE(settle());
    processEvents();
    return *tab->state();
}

void PosPageFixture::press(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    QPointer<QAbstractButton> target(button);
    // The click is queued and runs inside the event loop. The button may be deleted before then,
    // so it is held by a QPointer.
    QTimer::singleShot(0, [target] {
        if (target)
            target->click();
    });
    processEvents();
}

void PosPageFixture::type(QWidget* field, const QString& text)
{
    ASSERT_NE(field, nullptr);
    field->setFocus();
    QTest::keyClicks(field, text);
    processEvents();
}

} // namespace kobu::test
