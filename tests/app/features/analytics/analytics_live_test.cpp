// Analytics inside the workspace, as an owner meets it: what it says after
// orders come in on another terminal, after Clear Order Data, and after the
// menu is replaced from a CSV file.
#include "app/features/admin_shell/ui/admin_shell.h"
#include "app/features/admin_shell/ui/shell_chrome.h"
#include "app/features/analytics/analytics_tab_state.h"
#include "app/features/analytics/ui/analytics_data_table.h"
#include "app/features/analytics/ui/analytics_page_parts.h"
#include "app/features/analytics/ui/analytics_report_card.h"
#include "app/features/analytics/ui/analytics_tab.h"
#include "app/features/menu/admin_menu_tab_state.h"
#include "app/features/menu/ui/admin_menu_tab.h"
#include "app/features/menu/ui/menu_main_page.h"
#include "app/features/menu/ui/smart_csv_import_dialog.h"
#include "app/features/settings/ui/clear_order_data_dialog.h"
#include "app/shared/app/shell_tabs.h"
#include "app/shared/theme/theme_mode.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/menu/menu_cards.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "platform/file_picker.h"
#include "tests/app/features/analytics/analytics_fixture.h"
#include "tests/support/test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace kobu::test {
namespace {

// Answers the file pick with one path.
class OnePathPicker final : public FilePicker {
public:
    // Finishes at once without opening a window, whatever title and filters it is given. While
    // path is unset the caller gets an empty optional.
    QCoro::Task<std::optional<QString>> pickFile(QString, QStringList) override { co_return path; }
    std::optional<QString> path;
};

// Runs a whole AdminShell over the seeded backend and drives it through its widgets. A test seeds
// its orders, shows the shell, opens tabs by their sidebar titles and reads back what the page
// holds. The helpers that look something up return null or an empty value when they find nothing,
// and the callers check for that.
class AnalyticsLiveTest : public AnalyticsFixture {
protected:
    void SetUp() override
    {
        AnalyticsFixture::SetUp();
        // The base set-up comes first, and the picker is in place before a shell exists that could
        // ask for a file.
        setFilePicker(&picker);
    }
    void TearDown() override
    {
        hideKobuTopActivitySnack();
        // The shell goes before the picker is withdrawn and before the base class takes the
        // backend down, as its tabs work with both.
        shell.reset();
        setFilePicker(nullptr);
        // The theme mode is held outside the shell and would otherwise carry over into the next
        // test.
        koBuThemeModeNotifier().setValue(ThemeMode::System);
        AnalyticsFixture::TearDown();
    }

    // Signs in a new admin and replaces a shell shown earlier, so pointers to that shell's tabs no
    // longer hold after a second call.
    AdminShell& showShell()
    {
        shell = std::make_unique<AdminShell>(signInAs(QStringLiteral("admin")), AdminShellState::SignOut {});
        shell->resize(1440, 900);
        shell->show();
        processEvents();
        return *shell;
    }

    // Goes by the exact text of the sidebar entry. If no entry matches, click receives null and
    // records the failure, but the calling test runs on, because a fatal assertion leaves only the
    // function it stands in.
    void openTab(const QString& title)
    {
        QAbstractButton* entry = nullptr;
        for (QAbstractButton* button : shell->sidebar()->navButtons()) {
            if (button->text() == title)
                entry = button;
        }
        click(entry);
    }

    // Null when the view under that key is not an AnalyticsTab.
    AnalyticsTab* analytics() const { return qobject_cast<AnalyticsTab*>(shell->tabView(kAnalyticsTab)); }

    // Opens Analytics from the sidebar and waits until its load ended.
    AnalyticsTab* openAnalytics()
    {
        openTab(QStringLiteral("Analytics"));
        AnalyticsTab* page = analytics();
        EXPECT_NE(page, nullptr);
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded above and null goes back for the caller to assert on.
        if (!page)
            return nullptr;
        // The first load may already be over when the tab is opened again, so the wait also asks
        // that no load is running.
        EXPECT_TRUE(waitUntil([page] { return page->state()->initialLoadDone() && !page->state()->isLoading(); }));
        processEvents();
        return page;
    }

    // The body rows of the table under that title, as the page holds them.
    static QList<QStringList> tableRows(const QWidget* within, const QString& title)
    {
        // Tables are found through the chart shell that carries the title. A shell of that title
        // without a grid is passed over and the search goes on. An empty list can therefore mean a
        // table without rows or a title that was not found.
        for (AnalyticsChartShell* chart : within->findChildren<AnalyticsChartShell*>()) {
            if (chart->title() != title)
                continue;
            if (auto* grid = chart->findChild<AnalyticsTableGrid*>())
                return grid->rows();
        }
        return {};
    }

    static void click(QWidget* widget)
    {
        ASSERT_NE(widget, nullptr);
        // Presses the middle of the widget as a mouse would, rather than calling its slot, then
        // lets the events that follow run.
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        processEvents();
    }

    static QDialog* shownDialog(const QString& title)
    {
        // Dialogs are windows of their own, so they are looked for among the application's
        // top-level widgets and not under the shell. Hidden ones do not count, which lets the same
        // function tell that a dialog has closed.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(window);
            if (dialog && dialog->isVisible() && dialog->windowTitle() == title)
                return dialog;
        }
        return nullptr;
    }

    static QDialog* awaitDialog(const QString& title)
    {
        QDialog* found = nullptr;
        // The condition keeps the dialog it finds, so no second search is needed. After a timeout
        // the failure is recorded with the title, and null is returned.
        EXPECT_TRUE(waitUntil([&] { return (found = shownDialog(title)) != nullptr; })) << title.toStdString();
        return found;
    }

    static QPushButton* buttonReading(const QWidget* within, const QString& text)
    {
        for (QPushButton* button : within->findChildren<QPushButton*>()) {
            QString read = button->text();
            // Qt reads a single ampersand in a button text as a shortcut mark, and a literal one
            // is written twice. Undoing that lets a caller ask for \"Erase & Replace\" as it
            // appears on screen.
            read.replace(QStringLiteral("&&"), QStringLiteral("&"));
            // Visibility is asked relative to the button's own window, so a button on a hidden
            // page inside it is not taken.
            if (read == text && button->isVisibleTo(within->window()))
                return button;
        }
        return nullptr;
    }

    static QString shownNotice()
    {
        const KobuTopActivityNotice* notice = currentKobuTopActivityNotice();
        // No notice reads as an empty text, so a wait for a certain beginning simply goes on.
        return notice ? notice->message() : QString();
    }

    // Clears the day's orders through Settings, as the owner does.
    void clearDay(const QDate& day)
    {
        openTab(QStringLiteral("Settings"));
        QWidget* settings = shell->tabView(kSettingsTab);
        ASSERT_NE(settings, nullptr);
        QPushButton* open = nullptr;
        // The button may appear or be enabled only after the tab has been opened, so all three
        // conditions are awaited before the click.
        ASSERT_TRUE(waitUntil([&] {
            open = settings->findChild<QPushButton*>(QStringLiteral("clearOrderDataButton"));
            return open && open->isVisible() && open->isEnabled();
        }));
        click(open);
        auto* dialog = qobject_cast<ClearOrderDataDialog*>(awaitDialog(QStringLiteral("Clear Order Data")));
        ASSERT_NE(dialog, nullptr);
        // The title of each date dialog is the name of its field, so one string serves both to
        // await the dialog and to see it gone.
        for (const QString& field : {QStringLiteral("Starting Date"), QStringLiteral("Ending Date")}) {
            QPushButton* shown = field == QLatin1String("Starting Date") ? dialog->startField() : dialog->endField();
            click(shown);
            QDialog* picker = awaitDialog(field);
            ASSERT_NE(picker, nullptr);
            // The choice is posted to the event loop and runs inside the wait below, which then
            // sees the dialog close. With the dialog as context, the call is dropped if the dialog
            // goes first. This local picker hides the file picker member of the same name.
            QTimer::singleShot(0, picker, [picker, day] {
                picker->findChild<QCalendarWidget*>()->setSelectedDate(day);
                buttonReading(picker, QStringLiteral("OK"))->click();
            });
            ASSERT_TRUE(waitUntil([&] { return shownDialog(field) == nullptr; }));
        }
        EXPECT_EQ(dialog->startField()->text(), day.toString(QStringLiteral("yyyy-MM-dd")));
        // Posted in the same way, so typing and pressing Delete happen while the wait for the
        // notice is processing events.
        QTimer::singleShot(0, dialog, [dialog] {
            QTest::keyClicks(dialog->passcodeField(), QStringLiteral("7316"));
            dialog->deleteButton()->click();
        });
        // Only the beginning of the notice is awaited here; the counts differ by test and are left
        // to the caller. The dialog's closing is a separate wait, so the two may come in either
        // order.
        ASSERT_TRUE(waitUntil([] { return shownNotice().startsWith(QLatin1String("Deleted ")); })) << shownNotice().toStdString();
        ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Clear Order Data")) == nullptr; }));
    }

    // Handed to the application by address. A test fills in path before it presses the import
    // button.
    OnePathPicker picker;
    // The directory and the files in it are removed when the fixture is destroyed.
    QTemporaryDir files;
    std::unique_ptr<AdminShell> shell;
};

TEST_F(AnalyticsLiveTest, TheFiguresAreTheDaysAsItStandsWhenOpenedAndAfterAClear)
{
    showShell();
    // The tab is built with the workspace and waits, unread, until it is opened.
    ASSERT_NE(analytics(), nullptr);
    EXPECT_FALSE(analytics()->state()->initialLoadDone());

    // Two orders taken on another terminal, before Analytics is first opened.
    seedOrder(1, localTime(2026, 1, 15, 9, 15), {{QStringLiteral("Paneer Tikka"), 250, 2}});
    // Lines without a quantity count one each, so this order is 120 + 80 = 200 and the day stands
    // at 500 + 200 = 700.
    seedOrder(2, localTime(2026, 1, 15, 12, 30), {{QStringLiteral("Masala Dosa"), 120}, {QStringLiteral("Lassi"), 80}});
    processEvents();

    AnalyticsTab* page = openAnalytics();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Orders")), QStringLiteral("2"));
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Net Sales")), formatCurrency(700));
    EXPECT_EQ(page->reportCard()->figuresAge()->text(), QStringLiteral("Figures as of 15 Jan 2026, 2:00 PM."));
    EXPECT_TRUE(page->reportCard()->figuresAge()->isVisible());

    // While it is shown, a new order is read once the changes are quiet.
    manualClock->advance(60 * 1000);
    seedOrder(3, localTime(2026, 1, 15, 14, 1), {{QStringLiteral("Lassi"), 80, 2}});
    processEvents();
    // One millisecond short of the delay the old figure must still stand; the last millisecond
    // further down sets off the read.
    manualClock->advance(AnalyticsTabState::kRefreshDelayMs - 1);
    processEvents();
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Orders")), QStringLiteral("2"));
    manualClock->advance(1);
    ASSERT_TRUE(waitUntil([page] { return kpiValue(page->content(), QStringLiteral("Orders")) == QLatin1String("3"); }));
    // The card can show the new count before the load is reported as ended, so the end is awaited
    // before the other figures are read.
    ASSERT_TRUE(waitUntil([page] { return !page->state()->isLoading(); }));
    processEvents();
    // The third order adds 2 x 80 = 160 to the 700.
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Net Sales")), formatCurrency(860));
    // The clock stands at 14:01 plus the refresh delay, which still prints as 2:01 PM as long as
    // the delay is under a minute.
    EXPECT_EQ(page->reportCard()->figuresAge()->text(), QStringLiteral("Figures as of 15 Jan 2026, 2:01 PM."));

    // The day cleared in Settings: Analytics, opened again, no longer shows it.
    clearDay(QDate(2026, 1, 15));
    // The three orders have 1, 2 and 1 lines, which makes the four items.
    EXPECT_EQ(shownNotice(), QStringLiteral("Deleted 3 order(s) and 4 order item(s)."));
    // Heard while hidden: the figures are owed a load when it is opened.
    ASSERT_TRUE(waitUntil([page] { return page->state()->isStale(); }));
    page = openAnalytics();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([page] { return kpiValue(page->content(), QStringLiteral("Orders")) == QLatin1String("0"); }));
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Net Sales")), formatCurrency(0));
    EXPECT_TRUE(tableRows(page->content(), QStringLiteral("Recent Orders Included")).isEmpty());
}

// Choosing another period is no reason to load it: a change keeps the
// figures of the period loaded, and the page says which they are.
TEST_F(AnalyticsLiveTest, AChangeReloadsThePeriodOnScreenNotOneOnlyChosen)
{
    seedOrder(1, localTime(2026, 1, 15, 9, 15), {{QStringLiteral("Paneer Tikka"), 250}});
    showShell();
    AnalyticsTab* page = openAnalytics();
    ASSERT_NE(page, nullptr);
    QComboBox* mode = page->reportCard()->modeField()->comboBox();
    mode->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt sends only for a user's
    // choice, so the test emits it itself.
    emit mode->activated(1);
    processEvents();
    // This order falls in the day that is loaded, yet it must not start a load while another
    // period is chosen.
    seedOrder(2, localTime(2026, 1, 15, 10, 0), {{QStringLiteral("Lassi"), 80}});
    manualClock->advance(AnalyticsTabState::kRefreshDelayMs);
    processEvents();
    EXPECT_FALSE(page->state()->isLoading());
    // Two orders are stored by now, but the page keeps the one it had counted.
    EXPECT_EQ(kpiValue(page->content(), QStringLiteral("Orders")), QStringLiteral("1"));
    EXPECT_EQ(page->reportCard()->figuresAge()->text(),
              QStringLiteral("Figures of Daily Report - 15 Jan 2026, as of 15 Jan 2026, 2:00 PM. Refresh Report loads the "
                             "period chosen."));
    // The chosen period takes in the 15th as well, so loading it counts both orders and the line
    // about the age no longer has to name a period.
    click(page->reportCard()->refreshButton());
    ASSERT_TRUE(waitUntil([page] { return kpiValue(page->content(), QStringLiteral("Orders")) == QLatin1String("2"); }));
    EXPECT_EQ(page->reportCard()->figuresAge()->text(), QStringLiteral("Figures as of 15 Jan 2026, 2:00 PM."));
}

// "Erase & Replace" with the menu's own items: the month's sales stay with
// the categories they were sold under, and the dialog says the Velor
// recipes of the removed items go with them.
TEST_F(AnalyticsLiveTest, ReplacingTheMenuKeepsTheMonthsSalesUnderTheirCategories)
{
    // The last day of January, with the whole month's orders behind it.
    manualClock->setNowUtc(QDateTime(QDate(2026, 1, 31), QTime(19, 0), Qt::UTC));
    // This is the section that the import dialog says is kept. Its id is needed at the end, to
    // show that the sold item was not moved into it.
    const QString house = stringValue(seedOne(QStringLiteral("menu_categories"),
                                              {{QStringLiteral("restaurant_id"), restaurantId},
                                               {QStringLiteral("name"), QStringLiteral("In house facilities")},
                                               {QStringLiteral("sort_order"), -999999}})
                                          .value(QStringLiteral("id")));
    seedOne(QStringLiteral("menu_items"), {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("category_id"), house},
                                           {QStringLiteral("name"), QStringLiteral("Wifi")}, {QStringLiteral("stock_enabled"), false}});
    const QString paneer = stringValue(seedOne(QStringLiteral("inventory_items"),
                                               {{QStringLiteral("restaurant_id"), restaurantId},
                                                {QStringLiteral("name"), QStringLiteral("Paneer")},
                                                {QStringLiteral("unit_type"), QStringLiteral("weight")},
                                                {QStringLiteral("base_unit"), QStringLiteral("g")},
                                                {QStringLiteral("current_quantity"), 5000.0}})
                                           .value(QStringLiteral("id")));
    // The recipe's id is kept so that the same row can be looked up after the import.
    const QString recipe = stringValue(seedOne(QStringLiteral("menu_inventory_recipes"),
                                               {{QStringLiteral("restaurant_id"), restaurantId},
                                                {QStringLiteral("menu_item_id"), menuIds.value(QStringLiteral("Paneer Tikka"))},
                                                {QStringLiteral("inventory_item_id"), paneer},
                                                {QStringLiteral("quantity"), 150.0},
                                                {QStringLiteral("unit"), QStringLiteral("g")}})
                                           .value(QStringLiteral("id")));
    int number = 0;
    // Each day has one order of 250 + 2 x 120 = 490 in Mains and one of 3 x 80 = 240 in Drinks.
    // Over 31 days that is 15190 and 7440. The last order, at 19:30 on the 31st, lies before the
    // clock's 20:00 in Berlin.
    for (int day = 1; day <= 31; ++day) {
        seedOrder(++number, localTime(2026, 1, day, 13, 0), {{QStringLiteral("Paneer Tikka"), 250}, {QStringLiteral("Masala Dosa"), 120, 2}});
        seedOrder(++number, localTime(2026, 1, day, 19, 30), {{QStringLiteral("Lassi"), 80, 3}});
    }
    const double mains = 31 * (250 + 240);
    const double drinks = 31 * 240;

    showShell();
    AnalyticsTab* page = openAnalytics();
    ASSERT_NE(page, nullptr);
    // Chooses the third report mode, loads it with Refresh Report and returns each table row as
    // category=amount, taken from the second and fourth columns. It is run before and after the
    // import so that the two lists can be compared directly.
    const auto monthOfCategories = [&] {
        QComboBox* mode = page->reportCard()->modeField()->comboBox();
        mode->setCurrentIndex(2);
        emit mode->activated(2);
        processEvents();
        click(page->reportCard()->refreshButton());
        // The lambda returns a value, so this check cannot be a fatal assertion.
        EXPECT_TRUE(waitUntil([page] { return !page->state()->isLoading(); }));
        processEvents();
        QStringList rows;
        for (const QStringList& row : tableRows(page->content(), QStringLiteral("Top Categories Table")))
            rows << row.value(1) + QLatin1Char('=') + row.value(3);
        return rows;
    };
    const QStringList before = monthOfCategories();
    EXPECT_EQ(before, (QStringList{QStringLiteral("Mains=") + formatCurrency(mains), QStringLiteral("Drinks=") + formatCurrency(drinks)}));

    // The menu's own items again, from a file, erasing the menu first.
    const QString path = files.filePath(QStringLiteral("menu.csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The names, categories and prices are those of the seeded menu, so a difference in the report
    // afterwards comes from the replacing and not from new data.
    file.write("category,item_name,price,stock\nMains,Paneer Tikka,250,20\nMains,Masala Dosa,120,20\nDrinks,Lassi,80,20\n");
    // Closing writes out what is still buffered; the importer opens the file by its path and would
    // otherwise find it incomplete.
    file.close();
    picker.path = path;
    openTab(QStringLiteral("Menu"));
    auto* menu = qobject_cast<AdminMenuTab*>(shell->tabView(kMenuTab));
    ASSERT_NE(menu, nullptr);
    MenuMainPage* main = nullptr;
    // The Menu tab can show other pages, and its main page may still be loading, so both are
    // settled before the import button is pressed.
    ASSERT_TRUE(waitUntil([&] {
        main = qobject_cast<MenuMainPage*>(menu->currentPage());
        return main && !menu->state()->isLoading();
    }));
    // The click asks the file picker, which answers with the path set above, and the importer then
    // opens for that file.
    click(main->heroCard()->importButton());
    auto* dialog = qobject_cast<SmartCsvImportDialog*>(awaitDialog(QStringLiteral("Smart CSV Importer")));
    ASSERT_NE(dialog, nullptr);
    // The sentence has to be one whole entry of the summary, since contains compares complete
    // strings. On failure all the lines are printed, joined by bars.
    EXPECT_TRUE(dialog->summaryLines().contains(
        QStringLiteral("Erase & Replace will permanently remove current regular menu categories, regular menu items, and their "
                       "variants and Velor recipes before importing this CSV. Imported items deduct no stock until their Velor "
                       "recipes are set again. The fixed in-house facility section is kept.")))
        << dialog->summaryLines().join('|').toStdString();
    QPushButton* replace = buttonReading(dialog, QStringLiteral("Erase & Replace"));
    ASSERT_NE(replace, nullptr);
    // Posted so that the click runs inside the wait below. The button is the context, so nothing
    // is called on it once it is gone.
    QTimer::singleShot(0, replace, [replace] { replace->click(); });
    ASSERT_TRUE(waitUntil([] { return shownNotice().startsWith(QLatin1String("CSV import complete.")); })) << shownNotice().toStdString();
    // The notice alone does not show that the import has ended, so the flag is awaited before the
    // stored rows are read.
    ASSERT_TRUE(waitUntil([menu] { return !menu->state()->isImportingCsv(); }));

    // The sold items were retired in their own categories; their recipes
    // went with them.
    const Row sold = await(service(QStringLiteral("menu_items"))
                               .eq(QStringLiteral("id"), menuIds.value(QStringLiteral("Paneer Tikka")))
                               .single());
    // menuIds still holds the id from before the import, so this is the old row: it is still
    // stored, but inactive.
    EXPECT_FALSE(sold.value(QStringLiteral("is_active")).toBool());
    EXPECT_NE(sold.value(QStringLiteral("category_id")).toString(), house);
    // The recipe's row can still be read by its id too, and is marked inactive.
    EXPECT_FALSE(await(service(QStringLiteral("menu_inventory_recipes")).eq(QStringLiteral("id"), recipe).single())
                     .value(QStringLiteral("is_active"))
                     .toBool());

    // The returned page is not taken: monthOfCategories goes on using the pointer from the first
    // opening, which relies on the shell keeping the same tab.
    openAnalytics();
    const QStringList after = monthOfCategories();
    // Both the amounts and the order of the rows have to match. Had the retired items lost their
    // categories, their sales would no longer stand under Mains and Drinks.
    EXPECT_EQ(after, before);
}

} // namespace
} // namespace kobu::test
