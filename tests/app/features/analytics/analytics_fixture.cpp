/*
 * Seeds and clears the ground that the analytics tests stand on. SetUp stores one restaurant with
 * three menu items and keeps their ids by name, and seedOrder then writes orders against them.
 * openState signs in a new member, starts a tab state for that access and waits for its first
 * load, so rows meant for that load have to be seeded beforehand. What the state reports by signal
 * gathers in snacks and errors.
 */
#include "tests/app/features/analytics/analytics_fixture.h"

#include "app/features/analytics/ui/analytics_page_parts.h"
#include "app/shared/bill/orders_day.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "tests/support/member_access.h"
#include "tests/support/test_support.h"

#include <QTest>


namespace kobu::test {

void AnalyticsFixture::SetUp()
{
    // The zone is set before the rest, since localTime builds its values in the system zone.
    m_zone.emplace("Europe/Berlin");
    BackendFixture::SetUp();
    // Both calls hand out addresses of fixture members, so TearDown puts null back before those
    // members go.
    setPreferences(&prefs);
    setDocumentShare(&shares);
    manualClock = &useManualClock();
    // Thursday 15 January 2026, 14:00 in Berlin.
    manualClock->setNowUtc(QDateTime(QDate(2026, 1, 15), QTime(13, 0), Qt::UTC));
    restaurantId = createRestaurant(QStringLiteral("Spice Hub"));
    const Rows categories = seed(QStringLiteral("menu_categories"),
                                 {{{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("name"), QStringLiteral("Mains")},
                                   {QStringLiteral("sort_order"), 1}},
                                  {{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("name"), QStringLiteral("Drinks")},
                                   {QStringLiteral("sort_order"), 2}}});
    // The category is a position in the rows seeded above, 0 for Mains and 1 for Drinks, so seed
    // has to return rows in the order given.
    const struct {
        const char* name;
        int category;
        double price;
    } menu[] = {{"Paneer Tikka", 0, 250}, {"Masala Dosa", 0, 120}, {"Lassi", 1, 80}};
    for (const auto& item : menu) {
        const Row row = seedOne(QStringLiteral("menu_items"),
                                {{QStringLiteral("restaurant_id"), restaurantId},
                                 {QStringLiteral("category_id"), categories.at(item.category).value(QStringLiteral("id"))},
                                 {QStringLiteral("name"), QLatin1String(item.name)},
                                 {QStringLiteral("base_price"), item.price}});
        menuIds.insert(QLatin1String(item.name), stringValue(row.value(QStringLiteral("id"))));
    }
}

void AnalyticsFixture::TearDown()
{
    // The state goes while the backend is still up, and events left in the queue are run before
    // the base class takes the backend down.
    state.reset();
    drainEvents();
    BackendFixture::TearDown();
    setDocumentShare(nullptr);
    setPreferences(nullptr);
    m_zone.reset();
}

UserAccess AnalyticsFixture::signInAs(const QString& role)
{
    // Each call signs in a new member, so userId names the latest one.
    SignedInMember member = signInNewMember(*this, restaurantId, role);
    userId = member.userId;
    return member.access;
}

RestaurantSummary AnalyticsFixture::restaurantSummary()
{
    return storedRestaurantSummary(*this, restaurantId);
}

QDateTime AnalyticsFixture::localTime(int year, int month, int day, int hour, int minute) const
{
    // Without a zone QDateTime means local time: 14:00 on 15 January 2026 is 13:00 UTC, where the
    // clock starts.
    return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

QString AnalyticsFixture::seedOrder(qint64 number, const QDateTime& createdLocal, const QList<SeedLine>& lines,
                                    const Row& extra)
{
    // A line of 250 twice gives 500. The grand total gets the same sum, with no tax added even
    // when GST is on.
    double subtotal = 0;
    for (const SeedLine& line : lines)
        subtotal += line.unitPrice * double(line.quantity);
    Row row {{QStringLiteral("restaurant_id"), restaurantId},
             {QStringLiteral("order_number"), number},
             {QStringLiteral("order_type"), QStringLiteral("dine_in")},
             {QStringLiteral("status"), QStringLiteral("pending")},
             {QStringLiteral("subtotal"), subtotal},
             {QStringLiteral("grand_total"), subtotal},
             {QStringLiteral("created_at"), isoUtc(createdLocal)}};
    // Runs after the defaults so that a column named in extra replaces them; the line rows below
    // are not changed by it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        row.insert(it.key(), it.value());
    const QString id = stringValue(seedOne(QStringLiteral("orders"), row).value(QStringLiteral("id")));
    // As the till places it: with the restaurant's GST on, each line stores
    // its rate (5 %, half and half).
    const std::optional<Row> settings = await(service(QStringLiteral("restaurant_order_settings"))
                                                  .select(QStringLiteral("gst_enabled"))
                                                  .eq(QStringLiteral("restaurant_id"), restaurantId)
                                                  .maybeSingle());
    // A restaurant without a settings row counts as GST off. The setting is read at each call, so
    // a test has to switch it on before seeding.
    const bool placedWithGst = settings && storedTrue(settings->value(QStringLiteral("gst_enabled")));
    Rows lineRows;
    for (const SeedLine& line : lines) {
        // An id given with the line wins over the name. A name that is not on the menu finds
        // nothing, and the column is stored as null.
        const QString menuId = line.menuItemId.isEmpty() ? menuIds.value(line.name) : line.menuItemId;
        lineRows << Row {{QStringLiteral("order_id"), id},
                         {QStringLiteral("restaurant_id"), restaurantId},
                         {QStringLiteral("menu_item_id"), menuId.isEmpty() ? QVariant() : QVariant(menuId)},
                         {QStringLiteral("item_name"), line.name},
                         {QStringLiteral("unit_price"), line.unitPrice},
                         {QStringLiteral("quantity"), line.quantity},
                         {QStringLiteral("line_total"), line.unitPrice * double(line.quantity)}};
        if (placedWithGst) {
            lineRows.last().insert({{QStringLiteral("sac_code_snapshot"), QStringLiteral("996331")},
                                    {QStringLiteral("gst_percent_snapshot"), 5.0},
                                    {QStringLiteral("cgst_percent_snapshot"), 2.5},
                                    {QStringLiteral("sgst_percent_snapshot"), 2.5}});
        }
    }
    if (!lineRows.isEmpty())
        seed(QStringLiteral("order_items"), lineRows);
    return id;
}

AnalyticsTabState& AnalyticsFixture::openState(const QString& role)
{
    const UserAccess access = signInAs(role);
    state = std::make_unique<AnalyticsTabState>(restaurantSummary(), access);
    // Connected before start, so messages sent during the first load are kept too.
    QObject::connect(state.get(), &AnalyticsTabState::snackRequested, [this](const QString& message, bool isError) {
        (isError ? errors : snacks) << message;
    });
    state->start();
    EXPECT_TRUE(waitUntil([this] { return state->initialLoadDone(); }));
    return *state;
}

QString AnalyticsFixture::kpiValue(const QWidget* within, const QString& title)
{
    for (AnalyticsKpiCardView* card : within->findChildren<AnalyticsKpiCardView*>(QStringLiteral("analyticsKpiCard"))) {
        // The value is the second of three drawn texts, its wrapped lines joined by spaces. An
        // empty result means that no card of that title drew exactly three.
        const QList<AnalyticsKpiCardView::Drawn> drawn = card->drawnTexts();
        if (card->kpi().title == title && drawn.size() == 3)
            return drawn.at(1).lines.join(QLatin1Char(' '));
    }
    return {};
}

bool AnalyticsFixture::waitUntil(const std::function<bool()>& condition)
{
    // The limit is in real milliseconds. The manual clock stands still meanwhile, so a test has to
    // advance it first when the condition hangs on a delay.
    return QTest::qWaitFor(condition, 20000);
}

} // namespace kobu::test
