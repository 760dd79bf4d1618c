/*
 * Drives the staff payroll page as a user would, through cards, buttons and dialogs, and waits on
 * the event loop after a step until its result shows. Rows are seeded and read by queries of the
 * fixture's own, not through the page. openStaffPage comes before the helpers that look at the
 * page, since they work on the tab it shows.
 */
#include "tests/support/workforce_fixture.h"

#include "app/features/ledgers/workforce/ui/workforce_dialogs.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "backend/client/types.h"
#include "tests/support/test_support.h"

#include <QCalendarWidget>
#include <QDialog>
#include <QPushButton>

namespace kobu::test {

void WorkforceFixture::SetUp()
{
    SettingsPageFixture::SetUp();
    // Noon is given in local time and then converted, so the local date is today() whatever the
    // zone's offset from UTC.
    useManualClock().setNowUtc(QDateTime(today(), QTime(12, 0)).toUTC());
    setDocumentShare(&documents);
}

void WorkforceFixture::TearDown()
{
    // Taken back first, while documents, a member of this fixture, still exists.
    setDocumentShare(nullptr);
    SettingsPageFixture::TearDown();
}

QWidget* WorkforceFixture::staffPage() const
{
    // Null while there is no tab or another page is current, so callers can poll it during
    // navigation.
    QWidget* page = tab ? tab->currentPage() : nullptr;
    return page && page->objectName().startsWith(QLatin1String("settings-tavin-staff-view-")) ? page : nullptr;
}

QWidget* WorkforceFixture::openStaffPage(const QString& role, int width)
{
    showTab(role, width);
    click(card(tab.get(), QStringLiteral("Workforce & Ownership Ledger")));
    EXPECT_TRUE(waitUntil([this] {
        return tab->currentPage()->objectName().startsWith(QLatin1String("settings-tavin-operations-home-view-"));
    }));
    // The home page may be current before its cards are there, so the card is awaited separately
    // before the click.
    EXPECT_TRUE(waitUntil([this] { return card(tab->currentPage(), QStringLiteral("Staff Payroll")) != nullptr; }));
    click(card(tab->currentPage(), QStringLiteral("Staff Payroll")));
    EXPECT_TRUE(waitUntil([this] { return staffPage() != nullptr; }));
    // The page can show before its staff are read; a test that looked now might find no cards.
    EXPECT_TRUE(waitUntil([this] { return work()->staffLoad() == SettingsTavinOperationsWork::StaffLoad::Loaded; }));
    return staffPage();
}

QString WorkforceFixture::seedStaff(const QString& name, const QString& role, double salary)
{
    return seedOne(QStringLiteral("kobu_workforce_staff"),
                   {{"restaurant_id", restaurantId}, {"name", name}, {"role_category", role}, {"salary_amount", salary}})
        .value("id")
        .toString();
}

QWidget* WorkforceFixture::staffCard(const QString& name)
{
    QWidget* found = nullptr;
    // Each pass searches the current page anew, since cards may appear late. If two cards share
    // the name, the last one found is returned.
    EXPECT_TRUE(waitUntil([&] {
        if (!staffPage())
            return false;
        for (QWidget* candidate : shown<QWidget>(staffPage())) {
            if (candidate->objectName() == QLatin1String("tavinStaffCard") && candidate->accessibleName() == name)
                found = candidate;
        }
        return found != nullptr;
    })) << name.toStdString();
    return found;
}

QDialog* WorkforceFixture::pressOnCard(const QString& name, const QString& buttonText, const QString& dialogTitle)
{
    QWidget* shownCard = staffCard(name);
    if (!shownCard)
        return nullptr;
    QPushButton* pressed = button(shownCard, buttonText);
    EXPECT_NE(pressed, nullptr) << buttonText.toStdString();
    if (!pressed)
        return nullptr;
    pressed->click();
    return awaitDialog(dialogTitle);
}

void WorkforceFixture::choose(QWidget* dropdown, const QString& label)
{
    auto* field = qobject_cast<KobuDropdownFormField*>(dropdown);
    ASSERT_NE(field, nullptr);
    QComboBox* combo = field->comboBox();
    const int index = combo->findText(label);
    ASSERT_GE(index, 0) << label.toStdString();
    combo->setCurrentIndex(index);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so it is
    // sent by hand for the handlers that listen to it.
    emit combo->activated(index);
}

void WorkforceFixture::pickDay(QPushButton* dateButton, const QDate& day)
{
    ASSERT_NE(dateButton, nullptr);
    fromInsideTheLoop([dateButton] { dateButton->click(); });
    auto* picker = qobject_cast<TavinDatePickerDialog*>(awaitDialog(QStringLiteral("Select Date")));
    ASSERT_NE(picker, nullptr);
    fromInsideTheLoop([picker, day] {
        picker->calendar()->setSelectedDate(day);
        picker->selectButton()->click();
    });
    // The picker has to be gone before the test goes on; the extra rounds then deliver what its
    // closing left in the queue.
    ASSERT_TRUE(waitUntil([] { return shownDialog(QStringLiteral("Select Date")) == nullptr; }));
    processEvents();
}

Rows WorkforceFixture::rows(const QString& table, const QString& order)
{
    Query read = service(table);
    // Limited to the fixture's restaurant, so rows of another one in the same table do not upset a
    // test's counts.
    read.eq(QStringLiteral("restaurant_id"), restaurantId);
    if (!order.isEmpty())
        read.order(order);
    return await(read.execute());
}

SettingsTavinOperationsWork* WorkforceFixture::work() const
{
    return tab->state()->tool<SettingsTavinOperationsWork>();
}

} // namespace kobu::test
