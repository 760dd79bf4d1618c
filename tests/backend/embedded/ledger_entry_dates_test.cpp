/*
 * Sends ledger, pay and staff rows to the backend as a signed-in member and checks either the
 * stored row or the text of the refusal. SetUp stops the store's clock at one moment in March
 * 2026, and the dates in the case tables are chosen around that moment. Cases go through insert(),
 * which turns a thrown BackendError into a value, so one loop handles accepted and refused rows
 * alike. Where the stored values matter, they are read back through service() instead of from the
 * insert's answer.
 */
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

namespace kobu::test {
namespace {

// Ledger and pay entries take the store's time where no form picks one, and
// a picked day only within what the ledger's date picker offers.
class LedgerEntryDatesTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        clock = &useManualClock();
        // Must be the same instant as the text in now and the same day that days() counts from.
        // The 250 milliseconds make a stamp cut to whole seconds fail the comparison.
        clock->setNowUtc(QDateTime(QDate(2026, 3, 9), QTime(13, 5, 7, 250), Qt::UTC));
        restaurant = createRestaurant();
        manager = createMember(restaurant, QStringLiteral("manager"));
        cook = createMember(restaurant, QStringLiteral("cook"));
        item = seedOne(QStringLiteral("inventory_items"), {{"restaurant_id", restaurant}, {"name", "Rice"}, {"category", "dry_ration"},
                                                           {"unit_type", "weight"}, {"base_unit", "kg"}, {"current_quantity", 50.0}})
                   .value("id")
                   .toString();
        // The last test expects this 18000 to survive a refused update.
        staff = seedOne(QStringLiteral("kobu_workforce_staff"), {{"restaurant_id", restaurant}, {"name", "Ravi"}, {"salary_amount", 18000.0}})
                    .value("id")
                    .toString();
    }

    // The row as stored, or the refusal's text.
    std::variant<Row, QString> insert(const QString& table, const Row& row)
    {
        // Only a BackendError becomes a value; another exception still fails the test. An answer
        // without rows gives an empty Row, which counts as accepted here.
        try {
            return await(backend().from(table).insert(row)).value(0);
        } catch (const BackendError& error) {
            return error.message();
        }
    }
    // Keys in more replace the same keys in row. The row is taken by value, so a shared base such
    // as movement stays as it was for the next case.
    static Row with(Row row, const Row& more)
    {
        row.insert(more);
        return row;
    }
    // Counts back from the clock's day: days(60) gives 2026-01-08T09:00:00.000Z and days(100)
    // gives 2025-11-29T09:00:00.000Z.
    static QString days(qint64 back) { return QDate(2026, 3, 9).addDays(-back).toString(Qt::ISODate) + QStringLiteral("T09:00:00.000Z"); }

    ManualClock* clock = nullptr;
    QString restaurant, manager, cook, item, staff;
    const QString now = QStringLiteral("2026-03-09T13:05:07.250Z");
};

TEST_F(LedgerEntryDatesTest, EntriesWithoutAPickedDateTakeTheStoresTime)
{
    const Row movement{{"restaurant_id", restaurant}, {"inventory_item_id", item}, {"source_type", "manual"}, {"reason", "note"}};
    // Every case sends a time of its own, past or future, in the columns listed under times. The
    // insert must succeed and store the clock's time there instead, so a sent time is overruled
    // and not refused. Picked days such as adjustment_date are not listed, because they are not
    // stamps.
    const struct {
        const char* name;
        QString* user;
        QString table;
        Row row;
        QStringList times;
    } cases[] = {
        {"a manager's purchase 60 days back", &manager, "inventory_movements",
         with(movement, {{"movement_type", "purchase"}, {"entered_quantity", 5.0}, {"entered_unit", "kg"}, {"created_at", days(60)}}),
         {"created_at"}},
        {"a cook's wastage 59 days back", &cook, "inventory_movements",
         with(movement, {{"movement_type", "wastage"}, {"entered_quantity", 1.0}, {"entered_unit", "kg"}, {"created_at", days(59)}}),
         {"created_at"}},
        {"a count dated 2030", &cook, "inventory_movements",
         with(movement, {{"movement_type", "adjustment"}, {"entered_quantity", 40.0}, {"entered_unit", "kg"},
                               {"adjustment_target_quantity", 40.0}, {"created_at", "2030-01-01T00:00:00.000Z"}}),
         {"created_at"}},
        {"a salary payment 100 days back", &manager, "kobu_staff_salary_payments",
         Row{{"restaurant_id", restaurant}, {"staff_id", staff}, {"paid_from", "2026-02-01"}, {"paid_to", "2026-02-28"},
             {"base_salary_snapshot", 18000.0}, {"final_paid_amount", 18000.0}, {"paid_at", days(100)}, {"created_at", days(100)}},
         {"paid_at", "created_at"}},
        {"an adjustment entered 100 days back", &manager, "kobu_staff_salary_adjustments",
         Row{{"restaurant_id", restaurant}, {"staff_id", staff}, {"adjustment_type", "addition"}, {"amount", 500.0}, {"reason", "Bonus"},
             {"adjustment_date", "2026-03-02"}, {"created_at", days(100)}},
         {"created_at"}},
        {"attendance entered in 2030", &manager, "kobu_staff_attendance",
         Row{{"restaurant_id", restaurant}, {"staff_id", staff}, {"attendance_date", "2026-03-09"}, {"status", "present"},
             {"created_at", "2030-01-01T00:00:00.000Z"}},
         {"created_at"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        actAs(*c.user);
        const auto answer = insert(c.table, c.row);
        // Has to stop the test, since std::get<Row> below throws on a refusal. The text after <<
        // is evaluated only on failure, so std::get<QString> is not reached while a Row is held.
        ASSERT_TRUE(std::holds_alternative<Row>(answer)) << std::get<QString>(answer).toStdString();
        const QString id = std::get<Row>(answer).value("id").toString();
        const Row stored = await(service(c.table).eq(QStringLiteral("id"), id).single());
        for (const QString& column : c.times)
            EXPECT_EQ(stored.value(column), now) << column.toStdString();
    }
}

TEST_F(LedgerEntryDatesTest, PickedDaysLieWithinWhatThePickerOffers)
{
    // The three builders vary nothing but the dates, so a refusal can be put down to the date
    // alone.
    const auto attendance = [&](const char* day) {
        return Row{{"restaurant_id", restaurant}, {"staff_id", staff}, {"attendance_date", QLatin1String(day)}, {"status", "present"}};
    };
    const auto adjustment = [&](const char* day) {
        return Row{{"restaurant_id", restaurant}, {"staff_id", staff}, {"adjustment_type", "deduction"}, {"amount", 200.0},
                   {"reason", "Advance"}, {"adjustment_date", QLatin1String(day)}};
    };
    const auto payment = [&](const char* from, const char* to) {
        return Row{{"restaurant_id", restaurant}, {"staff_id", staff}, {"paid_from", QLatin1String(from)}, {"paid_to", QLatin1String(to)},
                   {"base_salary_snapshot", 18000.0}, {"final_paid_amount", 18000.0}};
    };
    // Stands for a stored row in the answer column, so one string comparison covers both outcomes.
    const QString accepted = QStringLiteral("<accepted>");
    const QString future = QStringLiteral("Future dates are locked.");
    const QString early = QStringLiteral("Dates before 01 Jan 2020 are locked.");
    // The limits are tried from both sides: 10 and 11 March 2026, 1 January 2020 and the day
    // before, 90 and 91 days. Both ends of a payment count, so 1 January to 1 April 2025 is 31 +
    // 28 + 31 + 1 = 91 days. The payment from 2019 spans only 46 days, so its refusal comes from
    // the start date and not from the cap.
    const struct {
        const char* name;
        QString table;
        Row row;
        QString answer;
    } cases[] = {
        {"attendance today", "kobu_staff_attendance", attendance("2026-03-09"), accepted},
        // 13:05 UTC is already the 10th east of UTC+10:55.
        {"attendance on a day that has begun somewhere", "kobu_staff_attendance", attendance("2026-03-10"), accepted},
        {"attendance on a day begun nowhere", "kobu_staff_attendance", attendance("2026-03-11"), future},
        {"attendance in 2030", "kobu_staff_attendance", attendance("2030-01-01"), future},
        {"attendance on the picker's first day", "kobu_staff_attendance", attendance("2020-01-01"), accepted},
        {"attendance before it", "kobu_staff_attendance", attendance("2019-12-31"), early},
        {"an adjustment in 2027", "kobu_staff_salary_adjustments", adjustment("2027-03-09"), future},
        {"an adjustment in 2019", "kobu_staff_salary_adjustments", adjustment("2019-06-01"), early},
        {"an adjustment last month", "kobu_staff_salary_adjustments", adjustment("2026-02-14"), accepted},
        {"a payment ending tomorrow", "kobu_staff_salary_payments", payment("2026-03-01", "2026-03-11"), future},
        {"a payment from 2019", "kobu_staff_salary_payments", payment("2019-12-01", "2020-01-15"), early},
        {"a payment of 91 days", "kobu_staff_salary_payments", payment("2025-01-01", "2025-04-01"),
         QStringLiteral("Reports are capped at 90 days. Select an end date on or before 31 Mar 2025.")},
        {"a payment of 90 days", "kobu_staff_salary_payments", payment("2025-01-01", "2025-03-31"), accepted},
    };
    actAs(manager);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = insert(c.table, c.row);
        EXPECT_EQ(std::holds_alternative<Row>(answer) ? accepted : std::get<QString>(answer), c.answer);
    }
}

TEST_F(LedgerEntryDatesTest, AMonthlySalaryIsNeverNegative)
{
    actAs(manager);
    // Taking a double means the whole numbers passed below reach the row as doubles, the type the
    // seeded salary has.
    const auto staffRow = [&](double salary) {
        return Row{{"restaurant_id", restaurant}, {"name", "Meena"}, {"role_category", "cook"}, {"salary_amount", salary}};
    };
    EXPECT_TRUE(std::holds_alternative<QString>(insert(QStringLiteral("kobu_workforce_staff"), staffRow(-18000))));
    EXPECT_TRUE(std::holds_alternative<Row>(insert(QStringLiteral("kobu_workforce_staff"), staffRow(0))));
    // An update is a separate way in from an insert and needs its own check. A value of -0.5 would
    // slip through if the salary were cut to a whole number before the comparison.
    EXPECT_THROW(await(backend().from(QStringLiteral("kobu_workforce_staff")).eq(QStringLiteral("id"), staff).update({{"salary_amount", -0.5}})),
                 BackendError);
    // The refused update must leave the seeded salary in place.
    EXPECT_DOUBLE_EQ(await(service(QStringLiteral("kobu_workforce_staff")).eq(QStringLiteral("id"), staff).single())
                         .value("salary_amount")
                         .toDouble(),
                     18000);
}

} // namespace
} // namespace kobu::test
