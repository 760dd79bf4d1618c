/*
 * Checks the rules the backend enforces on salary payments and adjustments: paid days cannot
 * overlap, a paid period takes no more adjustments, a stored payment keeps its values, and waiters
 * and cooks are refused. The fixture seeds one restaurant with one staff member, and the tests
 * write through the client as whichever member actAs chose last. Refusals come back as text from
 * refusalOf, while stored rows are counted or read back through service, apart from the acting
 * member.
 */
#include "tests/support/backend_fixture.h"
#include "tests/support/test_support.h"

#include <QCoro/QCoroFuture>

namespace kobu::test {
namespace {

// Tests start signed in as the admin, with no payment stored. The ids in restaurant and staff must
// be set before pay or adjust is called, since both put them in the row.
class WorkforcePayRulesTest : public BackendFixture {
public:
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurant = createRestaurant();
        admin = createMember(restaurant, QStringLiteral("admin"));
        staff = seedOne(QStringLiteral("kobu_workforce_staff"), {{"restaurant_id", restaurant}, {"name", "Ravi"}, {"salary_amount", 18000.0}})
                    .value("id")
                    .toString();
        actAs(admin);
    }

    // Hands back the insert as a task without waiting, so a caller can hold two of them at once.
    // Both dates belong to the paid period.
    QCoro::Task<Rows> pay(const QString& from, const QString& to)
    {
        return backend().from(QStringLiteral("kobu_staff_salary_payments"))
            .insert(Row {{"restaurant_id", restaurant}, {"staff_id", staff}, {"paid_from", from}, {"paid_to", to},
                         {"base_salary_snapshot", 18000.0}, {"additions_total", 0.0}, {"deductions_total", 0.0},
                         {"final_paid_amount", 18000.0}});
    }
    QCoro::Task<Rows> adjust(const QString& day)
    {
        return backend().from(QStringLiteral("kobu_staff_salary_adjustments"))
            .insert(Row {{"restaurant_id", restaurant}, {"staff_id", staff}, {"adjustment_type", "addition"}, {"amount", 500.0},
                         {"reason", "Festival bonus"}, {"adjustment_date", day}});
    }
    // Turns the outcome into one comparable string: the BackendError message, or the marker
    // "<accepted>" when nothing was thrown. Any other exception passes through and fails the test.
    // A task held in a variable must be moved in.
    static QString refusalOf(QCoro::Task<Rows>&& task)
    {
        try {
            await(std::move(task));
        } catch (const BackendError& error) {
            return error.message();
        }
        return QStringLiteral("<accepted>");
    }
    qsizetype payments()
    {
        return await(service(QStringLiteral("kobu_staff_salary_payments")).eq(QStringLiteral("staff_id"), staff).execute()).size();
    }

    QString restaurant, admin, staff;
};

TEST_F(WorkforcePayRulesTest, PaidDaysCannotBePaidAgain)
{
    await(pay(QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28")));
    const struct {
        const char* from;
        const char* to;
        bool accepted;
    } cases[] = {
        {"2026-02-28", "2026-03-10", false}, // starts on the last paid day
        {"2026-01-15", "2026-02-01", false}, // ends on the first paid day
        {"2026-02-10", "2026-02-12", false}, // inside
        {"2026-01-01", "2026-03-31", false}, // around
        {"2026-03-01", "2026-03-31", true},
        {"2026-01-01", "2026-01-31", true},
    };
    // Accepted rows stay stored, so later cases are judged against them as well as against
    // February.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " to " + c.to);
        const QString answer = refusalOf(pay(QLatin1String(c.from), QLatin1String(c.to)));
        EXPECT_EQ(answer, c.accepted ? QStringLiteral("<accepted>") : QStringLiteral("This salary period has already been paid."));
    }
    // February from the start, plus the accepted March and January periods; the four refused ones
    // left no row.
    EXPECT_EQ(payments(), 3);
    // A reversed period is no period.
    EXPECT_EQ(refusalOf(pay(QStringLiteral("2026-05-10"), QStringLiteral("2026-05-01"))),
              QStringLiteral("The end date cannot be before the start date."));
}

TEST_F(WorkforcePayRulesTest, TwoTerminalsPayingTheSameDaysStoreOnePayment)
{
    // Both requests are in flight before either answers, as from two devices.
    QCoro::Task<Rows> first = pay(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"));
    // Shares 15 to 31 March with the first request, so the two cannot both stand.
    QCoro::Task<Rows> second = pay(QStringLiteral("2026-03-15"), QStringLiteral("2026-04-14"));
    const QString a = refusalOf(std::move(first));
    const QString b = refusalOf(std::move(second));
    // Either request may win, so only the number accepted is fixed, and both answers are printed
    // on failure.
    EXPECT_EQ(QStringList({a, b}).count(QStringLiteral("<accepted>")), 1) << a.toStdString() << " / " << b.toStdString();
    EXPECT_EQ(payments(), 1);
}

TEST_F(WorkforcePayRulesTest, AdjustmentsInsideAPaidPeriodAreRefused)
{
    await(pay(QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28")));
    // The first, a middle and the last paid day: both ends count as paid.
    for (const char* day : {"2026-02-01", "2026-02-14", "2026-02-28"}) {
        EXPECT_EQ(refusalOf(adjust(QLatin1String(day))),
                  QStringLiteral("This date is inside a completed salary payment. Choose a day after the paid period."))
            << day;
    }
    // The days just outside the period, 1 March and 31 January, stay open.
    EXPECT_EQ(refusalOf(adjust(QStringLiteral("2026-03-01"))), QStringLiteral("<accepted>"));
    EXPECT_EQ(refusalOf(adjust(QStringLiteral("2026-01-31"))), QStringLiteral("<accepted>"));
}

TEST_F(WorkforcePayRulesTest, PayIsWrittenOnceAndOnlyByOwnersAndManagers)
{
    await(pay(QStringLiteral("2026-02-01"), QStringLiteral("2026-02-28")));
    // The signed record is not edited afterwards, not even to move its days.
    EXPECT_TRUE(await(backend().from(QStringLiteral("kobu_staff_salary_payments")).eq(QStringLiteral("staff_id"), staff)
                          .update({{"final_paid_amount", 1.0}, {"paid_to", "2026-02-10"}}))
                    .isEmpty());
    // An empty update result alone does not prove the row is unchanged, so it is read back.
    const Row kept = await(service(QStringLiteral("kobu_staff_salary_payments")).eq(QStringLiteral("staff_id"), staff).single());
    EXPECT_DOUBLE_EQ(kept.value("final_paid_amount").toDouble(), 18000);
    EXPECT_EQ(kept.value("paid_to").toString(), QStringLiteral("2026-02-28"));
    actAs(createMember(restaurant, QStringLiteral("manager")));
    EXPECT_EQ(refusalOf(pay(QStringLiteral("2026-03-01"), QStringLiteral("2026-03-31"))), QStringLiteral("<accepted>"));
    for (const char* role : {"waiter", "cook"}) {
        actAs(createMember(restaurant, QLatin1String(role)));
        // April is unpaid, so neither this payment nor the adjustment on 2 April can be refused
        // for overlapping; the role is what differs from the manager's accepted call.
        EXPECT_NE(refusalOf(pay(QStringLiteral("2026-04-01"), QStringLiteral("2026-04-30"))), QStringLiteral("<accepted>")) << role;
        EXPECT_NE(refusalOf(adjust(QStringLiteral("2026-04-02"))), QStringLiteral("<accepted>")) << role;
        EXPECT_NE(refusalOf(backend().from(QStringLiteral("kobu_workforce_staff"))
                                .insert(Row {{"restaurant_id", restaurant}, {"name", "Sneaky"}})),
                  QStringLiteral("<accepted>"))
            << role;
        // Reading is not refused with an error here: the staff list simply comes back empty,
        // though the seeded member exists.
        EXPECT_TRUE(await(backend().from(QStringLiteral("kobu_workforce_staff")).execute()).isEmpty()) << role;
    }
    // The admin's February and the manager's March; the waiter's and cook's attempts stored
    // nothing.
    EXPECT_EQ(payments(), 2);
}

} // namespace
} // namespace kobu::test
