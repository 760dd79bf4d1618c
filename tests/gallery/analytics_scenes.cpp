/*
 * Takes the gallery pictures of the Analytics tab in several states. A scene may first seed a
 * fixed day of orders; showTab then signs in a manager, builds the tab and waits for its first
 * load, and shoot saves it in the light and the dark theme. Orders have to be seeded before
 * showTab, because the tab gathers its figures while loading. The fixture owns the tab, and scenes
 * change it through its state object or by clicking its widgets before the picture is taken.
 */
#include "app/features/analytics/analytics_tab_state.h"
#include "app/features/analytics/ui/analytics_date_dialog.h"
#include "app/features/analytics/ui/analytics_hourly_sales_chart.h"
#include "app/features/analytics/ui/analytics_report_card.h"
#include "app/features/analytics/ui/analytics_tab.h"
#include "app/shared/widgets/collapsible.h"
#include "tests/app/features/analytics/analytics_fixture.h"
#include "tests/gallery/gallery_camera.h"
#include "tests/support/test_support.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace kobu::gallery {
namespace {

// The Analytics tab of a busy day, as a manager sees it.
class AnalyticsScenes : public test::AnalyticsFixture {
protected:
    void TearDown() override
    {
        // The tab goes first, while the fixture it was built on is still whole.
        tab.reset();
        test::AnalyticsFixture::TearDown();
    }

    void seedDay()
    {
        const QVariantList packing {QVariantMap {{QStringLiteral("label"), QStringLiteral("Packaging")},
                                                 {QStringLiteral("amount"), 20.0}}};
        const QVariantList delivery {QVariantMap {{QStringLiteral("label"), QStringLiteral("Delivery")},
                                                  {QStringLiteral("amount"), 40.0}}};
        // Nine orders that differ in type, status and payment, so the report has something to tell
        // apart. The discount is an amount, not a percentage.
        const struct {
            int hour;
            int minute;
            const char* type;
            const char* status;
            const char* method;
            QList<test::SeedLine> lines;
            double discount;
        } day[] = {
            {8, 40, "dine_in", "served", "Cash", {{QStringLiteral("Masala Dosa"), 120, 2}}, 0},
            {9, 15, "takeaway", "served", "UPI", {{QStringLiteral("Lassi"), 80, 3}}, 0},
            {12, 5, "dine_in", "served", "Half UPI and Half Cash",
             {{QStringLiteral("Paneer Tikka"), 250, 2}, {QStringLiteral("Lassi"), 80, 2}}, 60},
            {12, 30, "delivery", "served", "UPI", {{QStringLiteral("Paneer Tikka"), 250, 1}}, 0},
            {13, 10, "dine_in", "ready", "", {{QStringLiteral("Masala Dosa"), 120, 3}}, 0},
            {13, 45, "dine_in", "cancelled", "", {{QStringLiteral("Paneer Tikka"), 250, 4}}, 0},
            {19, 20, "dine_in", "served", "Cash",
             {{QStringLiteral("Paneer Tikka"), 250, 3}, {QStringLiteral("Masala Dosa"), 120, 2}}, 0},
            {20, 5, "delivery", "accepted", "", {{QStringLiteral("Lassi"), 80, 2}, {QStringLiteral("Chef Special Thali"), 320, 1}}, 0},
            {21, 30, "pickup", "served", "UPI", {{QStringLiteral("Masala Dosa"), 120, 1}}, 0},
        };
        int number = 100;
        for (const auto& order : day) {
            double subtotal = 0;
            for (const test::SeedLine& line : order.lines)
                subtotal += line.unitPrice * double(line.quantity);
            const bool isDelivery = QLatin1String(order.type) == QLatin1String("delivery");
            // These amounts repeat the 40 and 20 of the charge lists above, so change both
            // together. Orders of type dine_in and pickup carry no charge.
            const double charge = isDelivery ? 40 : QLatin1String(order.type) == QLatin1String("takeaway") ? 20 : 0;
            // An empty method means unpaid and leaves payment_method null.
            const bool paid = *order.method != '\0';
            // The totals are worked out here, not by the program: the 9:15 takeaway is 3 x 80 + 20
            // = 260.
            Row extra {{QStringLiteral("order_type"), QLatin1String(order.type)},
                       {QStringLiteral("status"), QLatin1String(order.status)},
                       {QStringLiteral("charges"), isDelivery ? delivery : charge > 0 ? packing : QVariantList()},
                       {QStringLiteral("charges_total"), charge},
                       {QStringLiteral("discount_percent_amount"), order.discount},
                       {QStringLiteral("discount_percent_label"), QStringLiteral("Happy Hour")},
                       {QStringLiteral("grand_total"), subtotal + charge - order.discount},
                       {QStringLiteral("order_completed"), QLatin1String(order.status) == QLatin1String("served")},
                       {QStringLiteral("payment_completed"), paid},
                       {QStringLiteral("payment_method"), paid ? QVariant(QLatin1String(order.method)) : QVariant()}};
            // The two parts have to add up to grand_total: 400 by UPI and 660 - 60 - 400 = 200 in
            // cash make 600. The charge is not in this sum, which holds because the split order is
            // dine_in.
            if (QLatin1String(order.method) == QLatin1String("Half UPI and Half Cash")) {
                extra.insert(QStringLiteral("payment_upi_amount"), 400.0);
                extra.insert(QStringLiteral("payment_cash_amount"), subtotal - order.discount - 400);
            }
            seedOrder(++number, localTime(2026, 1, 15, order.hour, order.minute), order.lines, extra);
        }
    }

    AnalyticsTab& showTab()
    {
        const UserAccess access = signInAs(QStringLiteral("manager"));
        tab = std::make_unique<AnalyticsTab>(restaurantSummary(), access, nullptr);
        tab->resize(1440, 900);
        tab->show();
        // The load has to be both done once and not running again. EXPECT is used because ASSERT
        // cannot leave a function that returns a value, so after a timeout the scene fails but
        // still goes on.
        EXPECT_TRUE(waitUntil([this] { return tab->state()->initialLoadDone() && !tab->state()->isLoading(); }));
        test::processEvents();
        return *tab;
    }

    std::unique_ptr<AnalyticsTab> tab;
};

TEST_F(AnalyticsScenes, ADay)
{
    seedDay();
    showTab();
    // The height is given to the window itself, so the long page is laid out in full instead of
    // being cut off at the 900 of showTab.
    shoot(tab.get(), QStringLiteral("analytics/day"), {.height = 5600});
}

TEST_F(AnalyticsScenes, ADayWithoutOrders)
{
    showTab();
    shoot(tab.get(), QStringLiteral("analytics/empty"), {.height = 3300});
}

TEST_F(AnalyticsScenes, CustomPeriodAndHourlySpread)
{
    seedDay();
    AnalyticsTab& shown = showTab();
    shown.state()->setReportMode(AnalyticsReportMode::monthly);
    test::processEvents();
    auto* chart = shown.content()->findChild<AnalyticsHourlySalesChart*>();
    ASSERT_NE(chart, nullptr);
    // The spread is opened through its header, as a user would, and the wait gives it time to
    // unfold.
    chart->spreadHeader()->click();
    QTest::qWait(300);
    shoot(tab.get(), QStringLiteral("analytics/custom-period"), {.height = 1800});
}

// Another period chosen, not loaded yet: the figures say which period and
// time they are of.
TEST_F(AnalyticsScenes, AnotherPeriodChosen)
{
    seedDay();
    AnalyticsTab& shown = showTab();
    shown.state()->setReportMode(AnalyticsReportMode::weekly);
    test::processEvents();
    shoot(&shown, QStringLiteral("analytics/another-period-chosen"));
}

TEST_F(AnalyticsScenes, DatePicker)
{
    AnalyticsTab& shown = showTab();
    // The click is queued and runs once waitUntil lets events through, not on this line.
    QTimer::singleShot(0, [&shown] { shown.reportCard()->dateFields().first()->box()->click(); });
    AnalyticsDateDialog* dialog = nullptr;
    // The dialog is a window of its own, so it is looked for among the visible top-level widgets
    // and not below the tab.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<AnalyticsDateDialog*>(window); found && found->isVisible())
                dialog = found;
        }
        return dialog != nullptr;
    }));
    // Without both widths the dialog keeps its own size and the file name carries just the theme,
    // as in date-picker-light.png.
    shoot(dialog, QStringLiteral("analytics/date-picker"), {.atBothWidths = false});
    dialog->reject();
    test::processEvents();
}

TEST_F(AnalyticsScenes, PullToRefresh)
{
    seedDay();
    showTab();
    // The search stops at direct children, so a scroll area deeper in the page is not taken by
    // mistake. The pull is held 20 past the threshold while the pictures are taken and let go
    // afterwards.
    shootPulled(tab.get(), tab->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly), QStringLiteral("analytics/pull"));
}

} // namespace
} // namespace kobu::gallery
