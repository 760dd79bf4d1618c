/*
 * Drives the merge page as a user would: clicks go to checkboxes, rows and the merge button, and
 * results are read from labels, the notice and the stored bills. The fixture seeds a day of
 * orders, opens the page and has small readers, such as listed(), ticked() and preview(), that
 * look at the widgets at the moment of the call. Orders are seeded before the page opens, and
 * openMergePage() must run before those readers, since they use the page pointer it sets. The last
 * test checks drawn pixels in both themes.
 */
#include "app/features/orders/ui/order_merge.h"
#include "app/features/orders/ui/orders_list_view.h"
#include "app/features/orders/orders_tab_state.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/directional_view_switcher.h"
#include "app/shared/widgets/pills.h"
#include "tests/app/features/orders/orders_page_fixture.h"
#include "tests/support/contrast.h"
#include "tests/support/test_support.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWindow>

namespace kobu::test {
namespace {

class OrderMergeViewTest : public OrdersPageFixture {
protected:
    // Two open orders, ORD-1 (Masala Dosa 2 x 125) and the newer ORD-2
    // (the same dosa and a Lassi), and one order for each reason an order
    // cannot be merged.
    void seedDay()
    {
        // Each order is newer than the one before, so the list, newest first, has ORD-2 above
        // ORD-1. The 330 of ORD-2 is 250 for the dosas plus 80 for the Lassi. Orders 3 to 6 are in
        // turn paid, completed, cancelled and tabbed.
        const QDateTime now = manualClock->nowUtc();
        seedOrder(1, QStringLiteral("pending"), now.addSecs(-600), {{QStringLiteral("subtotal"), 250.0}});
        const Row second = seedOrder(2, QStringLiteral("served"), now.addSecs(-500),
                                     {{QStringLiteral("subtotal"), 330.0}, {QStringLiteral("grand_total"), 330.0}});
        seedOne(QStringLiteral("order_items"), {{QStringLiteral("order_id"), second.value(QStringLiteral("id"))},
                                                {QStringLiteral("restaurant_id"), restaurantId},
                                                {QStringLiteral("item_name"), QStringLiteral("Lassi")},
                                                {QStringLiteral("unit_price"), 80.0},
                                                {QStringLiteral("quantity"), 1}});
        seedOrder(3, QStringLiteral("pending"), now.addSecs(-400), {{QStringLiteral("payment_completed"), true}});
        seedOrder(4, QStringLiteral("served"), now.addSecs(-300), {{QStringLiteral("order_completed"), true}});
        seedOrder(5, QStringLiteral("cancelled"), now.addSecs(-200));
        seedOrder(6, QStringLiteral("tabbed"), now.addSecs(-100));
    }
    void openMergePage(const QString& role = QStringLiteral("manager"))
    {
        // A failed assertion below ends only this helper, not the test that called it.
        OrdersTabState& shown = showTab(role);
        shown.openMergeView();
        processEvents();
        page = tab->findChild<OrderMergeView*>();
        ASSERT_EQ(tab->currentPage(), page);
        // The page slides in; pictures of it wait until it is in place.
        ASSERT_TRUE(waitUntil([this] { return !tab->switcher()->isSliding(); }));
    }

    QString numberOf(const QString& orderId) const
    {
        for (const OrderSummary& order : tab->state()->orders()) {
            if (order.id == orderId)
                return order.order_number;
        }
        return {};
    }
    // A row's object name is merge-row- plus the order id; the prefix has 10 characters, which is
    // why callers cut it with mid(10). Rows come in widget tree order, which listed() and ticked()
    // take as the order on screen.
    QList<QFrame*> rows() const
    {
        QList<QFrame*> found;
        for (QFrame* frame : page->findChildren<QFrame*>()) {
            if (frame->objectName().startsWith(QLatin1String("merge-row-")))
                found << frame;
        }
        return found;
    }
    QFrame* row(const QString& orderNumber) const
    {
        for (QFrame* frame : rows()) {
            if (numberOf(frame->objectName().mid(10)) == orderNumber)
                return frame;
        }
        return nullptr;
    }
    // "ORD-2 INR 330.00" per listed order, top to bottom.
    QStringList listed() const
    {
        QStringList shown;
        // The amount is read from the row's last label, so a label added after it would change
        // what is reported.
        for (QFrame* frame : rows())
            shown << numberOf(frame->objectName().mid(10)) + QLatin1Char(' ') + frame->findChildren<QLabel*>().last()->text();
        return shown;
    }
    QStringList ticked() const
    {
        QStringList shown;
        for (QFrame* frame : rows()) {
            if (frame->findChild<QCheckBox*>()->isChecked())
                shown << numberOf(frame->objectName().mid(10));
        }
        return shown;
    }
    // Toggles the order, so a second call for the same number unticks it again.
    void tick(const QString& orderNumber, bool throughRow)
    {
        QFrame* target = row(orderNumber);
        ASSERT_NE(target, nullptr) << orderNumber.toStdString();
        // A tap on the row lands on its order number; it goes through the
        // window so that it reaches whatever is drawn there.
        if (throughRow) {
            const QLabel* number = target->findChild<QLabel*>();
            QTest::mouseClick(tab->windowHandle(), Qt::LeftButton, {}, number->mapTo(tab.get(), number->rect().center()));
        } else
            QTest::mouseClick(target->findChild<QCheckBox*>(), Qt::LeftButton);
        processEvents();
    }
    // The preview card's lines after its title; empty when it is not shown.
    QStringList preview() const
    {
        // Takes every label after the title up to the end of the page, so it holds only while no
        // other text follows the card.
        const QStringList shown = labelTexts(page);
        const qsizetype title = shown.indexOf(QStringLiteral("Merge Preview"));
        return title < 0 ? QStringList() : shown.mid(title + 1);
    }
    QPushButton* mergeButton() const { return page->findChild<QPushButton*>(QStringLiteral("orders-merge-button")); }
    Rows mergedBills() { return await(service(QStringLiteral("merged_orders")).eq(QStringLiteral("restaurant_id"), restaurantId).execute()); }

    // Belongs to tab and is destroyed with it; openMergePage() looks it up anew.
    OrderMergeView* page = nullptr;
};

TEST_F(OrderMergeViewTest, OnlyOpenUnpaidOrdersAreListedAndTicksDriveTheButtonAndPreview)
{
    seedDay();
    openMergePage();
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("ORD-2 INR 330.00"), QStringLiteral("ORD-1 INR 250.00")}));
    EXPECT_EQ(page->findChild<StatusPill*>()->label(), QStringLiteral("2 eligible"));
    EXPECT_EQ(mergeButton()->text(), QStringLiteral("Select 2 or more"));
    EXPECT_FALSE(mergeButton()->isEnabled());
    EXPECT_TRUE(preview().isEmpty());

    struct Step {
        const char* order;
        bool throughRow;
        QStringList ticked;
        const char* button;
        QStringList preview;
    };
    // Box and row clicks each tick once and untick once. With both orders ticked the dosas are
    // grouped, 2 + 2 = 4, and the total is 250 + 330 = 580. The first preview line counts groups,
    // not pieces. Ticks are expected in list order, ORD-2 first, whatever was clicked first.
    const Step steps[] = {
        {"ORD-1", false, {"ORD-1"}, "Select 2 or more", {"1 grouped item(s)", "2 x Masala Dosa", "Preview total", formatCurrency(250)}},
        {"ORD-2", true, {"ORD-2", "ORD-1"}, "Merge Selected",
         {"2 grouped item(s)", "4 x Masala Dosa", "1 x Lassi", "Preview total", formatCurrency(580)}},
        {"ORD-1", true, {"ORD-2"}, "Select 2 or more",
         {"2 grouped item(s)", "2 x Masala Dosa", "1 x Lassi", "Preview total", formatCurrency(330)}},
        {"ORD-2", false, {}, "Select 2 or more", {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.order) + (step.throughRow ? " row" : " box"));
        tick(QLatin1String(step.order), step.throughRow);
        EXPECT_EQ(ticked(), step.ticked);
        EXPECT_EQ(mergeButton()->text(), QLatin1String(step.button));
        EXPECT_EQ(mergeButton()->isEnabled(), step.ticked.size() >= 2);
        EXPECT_EQ(preview(), step.preview);
        if (!step.preview.isEmpty()) {
            // The total stands at the right edge of the card, as on a bill.
            auto* card = page->findChild<QFrame*>(QStringLiteral("orders-merge-preview"));
            auto* total = page->findChild<QLabel*>(QStringLiteral("orders-merge-preview-total"));
            ASSERT_TRUE(card && total);
            const QRect shown = QRect(total->mapTo(card, QPoint(0, 0)), total->size());
            // QRect::right() is the last column inside the rectangle, hence the - 1; 16 is the gap
            // to the card's edge. The left side is checked too, because a label stretched over the
            // whole card would pass this check wherever its text stood.
            EXPECT_NEAR(shown.right(), card->width() - 1 - 16, 2);
            EXPECT_GT(shown.left(), card->width() / 2);
        }
    }
}

TEST_F(OrderMergeViewTest, MergeSelectedWritesOneBillAndGoesBackToTheList)
{
    seedDay();
    openMergePage(QStringLiteral("admin"));
    tick(QStringLiteral("ORD-1"), false);
    tick(QStringLiteral("ORD-2"), false);
    QTest::mouseClick(mergeButton(), Qt::LeftButton);
    // Checked before events are processed again: the button has to be off at once, or a second
    // click could start another merge during the save.
    EXPECT_FALSE(mergeButton()->isEnabled());
    ASSERT_TRUE(waitUntil([this] { return !tab->state()->isSaving(); }));
    processEvents();

    // The number carries the local date, which can differ from the UTC date around midnight, so
    // the clock is converted before formatting.
    const QString number = QStringLiteral("MO-%1-001").arg(manualClock->nowUtc().toLocalTime().date().toString(QStringLiteral("yyyyMMdd")));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    EXPECT_EQ(shownNotice(), QStringLiteral("Merged order %1 created. Source orders kept intact.").arg(number));
    EXPECT_EQ(tab->currentPage(), tab->listView());
    // One bill covers both orders, 250 + 330 = 580, with the dosas in a single line as in the
    // preview.
    const Rows bills = mergedBills();
    ASSERT_EQ(bills.size(), 1);
    EXPECT_EQ(stringValue(bills.first().value("merged_order_number")), number);
    EXPECT_DOUBLE_EQ(doubleValue(bills.first().value("grand_total")), 580);
    QStringList lines;
    for (const QVariant& item : bills.first().value("items").toList())
        lines << QStringLiteral("%1 x %2").arg(item.toMap().value("quantity").toLongLong()).arg(item.toMap().value("name").toString());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("4 x Masala Dosa"), QStringLiteral("1 x Lassi")}));

    // The sources stay open, so they are offered again, with nothing ticked.
    tab->state()->openMergeView();
    processEvents();
    EXPECT_EQ(tab->currentPage(), page);
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("ORD-2 INR 330.00"), QStringLiteral("ORD-1 INR 250.00")}));
    EXPECT_TRUE(ticked().isEmpty());
    EXPECT_EQ(mergeButton()->text(), QStringLiteral("Select 2 or more"));
}

TEST_F(OrderMergeViewTest, AFailedMergeKeepsThePageAndItsTicks)
{
    seedDay();
    openMergePage();
    tick(QStringLiteral("ORD-2"), false);
    tick(QStringLiteral("ORD-1"), false);
    // Switched only after the ticks, so the page loads and the selection is made as usual, and the
    // merge is what fails.
    actAs(QString());
    QTest::mouseClick(mergeButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([this] { return !tab->state()->isSaving(); }));
    processEvents();

    EXPECT_TRUE(shownNotice().startsWith(QStringLiteral("Could not merge orders: "))) << shownNotice().toStdString();
    EXPECT_TRUE(shownNoticeIsError());
    EXPECT_EQ(tab->currentPage(), page);
    // Selection and button stay as they were, so the merge can be tried again without ticking
    // anew, and no bill is left behind.
    EXPECT_EQ(ticked(), (QStringList{QStringLiteral("ORD-2"), QStringLiteral("ORD-1")}));
    EXPECT_EQ(mergeButton()->text(), QStringLiteral("Merge Selected"));
    EXPECT_TRUE(mergeButton()->isEnabled());
    EXPECT_TRUE(mergedBills().isEmpty());
}

TEST_F(OrderMergeViewTest, ADayWithoutOpenUnpaidOrdersShowsTheEmptyCard)
{
    // The one order is served but paid, so the day is not empty and still offers nothing to merge.
    seedOrder(1, QStringLiteral("served"), manualClock->nowUtc().addSecs(-60), {{QStringLiteral("payment_completed"), true}});
    openMergePage();
    EXPECT_TRUE(rows().isEmpty());
    EXPECT_EQ(page->findChild<StatusPill*>()->label(), QStringLiteral("0 eligible"));
    const QStringList shown = labelTexts(page);
    EXPECT_TRUE(shown.contains(QStringLiteral("No eligible orders")));
    EXPECT_TRUE(shown.contains(QStringLiteral("No open unpaid orders are available for merge.")));
    EXPECT_FALSE(mergeButton()->isEnabled());
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

// A chosen row reads in both themes: a tint of the accent (not the accent
// itself) inside an accent border, its texts readable on it, and the count
// pill whole and readable.
TEST_F(OrderMergeViewTest, ASelectedRowIsATintWithAnAccentBorderInBothThemes)
{
    seedDay();
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        SCOPED_TRACE(mode == ThemeMode::Light ? "light" : "dark");
        // Set before the page is opened, so its widgets are created in the theme under test.
        koBuThemeModeNotifier().setValue(mode);
        openMergePage();
        tick(QStringLiteral("ORD-1"), false);
        const QColor accent = kobuPrimary(page);
        // One picture of the whole tab serves all colour samples. Points are mapped into the tab
        // and used as image pixels, which fits a device pixel ratio of 1.
        const QImage drawn = tab->grab().toImage();
        const auto pixelAt = [&](QWidget* widget, QPoint point) { return drawn.pixelColor(widget->mapTo(tab.get(), point)); };

        QFrame* chosen = row(QStringLiteral("ORD-1"));
        QFrame* other = row(QStringLiteral("ORD-2"));
        // Sampled halfway across and 4 pixels above the bottom edge, to miss both border and text;
        // the border sample comes from the topmost pixels.
        const QColor fill = pixelAt(chosen, QPoint(chosen->width() / 2, chosen->height() - 4));
        const QColor otherFill = pixelAt(other, QPoint(other->width() / 2, other->height() - 4));
        const QColor border = pixelAt(chosen, QPoint(chosen->width() / 2, 0));
        EXPECT_NE(fill, otherFill);
        // A contrast ratio of 1 means equal luminance: under 1.3 the border is close to the
        // accent, while 3 or more keeps the fill clearly apart from it.
        EXPECT_GE(contrastRatio(fill, accent), 3.0) << fill.name().toStdString();
        EXPECT_LT(contrastRatio(border, accent), 1.3) << border.name().toStdString() << " against " << accent.name().toStdString();
        for (QLabel* label : chosen->findChildren<QLabel*>()) {
            const DrawnText text = drawnBox(tab.get(), label, label->text());
            EXPECT_GE(text.ratio, 4.5) << text.text.toStdString();
        }

        auto* count = page->findChild<StatusPill*>(QStringLiteral("orders-merge-eligible"));
        ASSERT_NE(count, nullptr);
        // The text must leave 20 pixels of the pill's width free, otherwise the count counts as
        // cut.
        EXPECT_LE(QFontMetricsF(count->font()).horizontalAdvance(count->label()), count->width() - 20)
            << count->label().toStdString() << " cut at " << count->width();
        EXPECT_GE(drawnBox(tab.get(), count, count->label()).ratio, 4.5);
        // Destroys the page along with the tab, so page and the widget pointers above are invalid
        // from here on; the next round opens a new page on the same seeded orders.
        tab.reset();
    }
}

} // namespace
} // namespace kobu::test
