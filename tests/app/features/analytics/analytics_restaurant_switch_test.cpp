/*
 * Checks that an analytics PDF asked for in one restaurant still belongs to it when the tab is
 * given another while the report is being made. The setup seeds two restaurants, with an order in
 * the first alone, and fills a SwitchingTab with callbacks that open the tab, switch it, wait for
 * it and check what it shows. The test pairs these with one case, the PDF download and its audit
 * action, and hands both to runTabSwitchCase. The callbacks share the fixture's state pointer, so
 * the tab must be opened before the others use it.
 */
#include "tests/app/features/analytics/analytics_fixture.h"
#include "tests/support/slowed_store.h"
#include "tests/support/tab_switch.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// The analytics report, made while the store answers late and the shell
// hands the tab another restaurant during each of its waits.
class AnalyticsRestaurantSwitchTest : public AnalyticsFixture {
protected:
    void SetUp() override
    {
        AnalyticsFixture::SetUp();
        secondId = createRestaurant(QStringLiteral("Second Kitchen"), QStringLiteral("second-kitchen"));
        access = signInAs(QStringLiteral("manager"));
        joinRestaurant(*this, access, userId, secondId, QStringLiteral("manager"));
        seedOne(QStringLiteral("restaurant_branding"),
                {{QStringLiteral("restaurant_id"), secondId}, {QStringLiteral("restaurant_name"), QStringLiteral("Second Kitchen")}});
        // Only the first restaurant gets an order, so an order on show after the switch must have
        // come from it.
        seedOrder(1, localTime(2026, 1, 15, 11), {{QStringLiteral("Masala Dosa"), 120, 2, menuIds.value(QStringLiteral("Masala Dosa"))}});

        switching.fixture = this;
        switching.firstId = restaurantId;
        switching.secondId = secondId;
        switching.share = &shares;
        switching.open = [this] {
            state = std::make_unique<AnalyticsTabState>(restaurantSummary(), access);
            QObject::connect(state.get(), &AnalyticsTabState::snackRequested,
                             [this](const QString& message, bool isError) { (isError ? errors : snacks) << message; });
            state->start();
            ASSERT_TRUE(waitUntil([this] { return state->initialLoadDone() && !state->isLoading(); }));
        };
        // The second restaurant is read here, when the callback is made, so the switch itself does
        // not wait for the store.
        switching.switchToSecond = [this, second = storedRestaurant(secondId)] { state->setRestaurant(second); };
        switching.messages = [this] { return snacks + errors; };
        switching.settle = [this] { ASSERT_TRUE(waitUntil([this] { return !state->isLoading(); })); };
        switching.showsSecondOnly = [this] {
            EXPECT_EQ(state->restaurant().id, secondId);
            EXPECT_FALSE(state->isGeneratingPdf());
            EXPECT_TRUE(state->orders().isEmpty()) << "another restaurant's orders shown";
        };
        // Taken after the seeding above, so these are the second restaurant's rows as they stood
        // before a report was made.
        switching.secondRows = restaurantRows(store(), secondId);
    }

    RestaurantSummary storedRestaurant(const QString& id)
    {
        return RestaurantSummary::fromRow(await(service(QStringLiteral("restaurants")).eq(QStringLiteral("id"), id).single()));
    }

    QString secondId;
    UserAccess access;
    SwitchingTab switching;
};

TEST_F(AnalyticsRestaurantSwitchTest, TheReportIsOfAndForTheRestaurantItStartedWith)
{
    // The action captures by reference and looks up the state only when called, as the tab does
    // not exist yet when this table is built.
    const TabSwitchCase cases[] = {
        {"analytics PDF", [] {}, [&] { return state->downloadPdfReport(); }, QStringLiteral("analytics.report_pdf_generated"), true},
    };
    for (const TabSwitchCase& c : cases)
        runTabSwitchCase(switching, c);
}

} // namespace
} // namespace kobu::test
