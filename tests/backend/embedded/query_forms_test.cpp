/*
 * Runs queries against a store and compares what comes back, by value and often by type, with what
 * was written. Fixture tests write through service() or the seed helpers; the later ones often
 * call actAs() with a new member and read through backend() as that member. Queries return tasks,
 * and a refused query shows its BackendError when the task is awaited. The same data is read as
 * rows, as a row table and as a column table, with one form serving as the reference for another.
 * Tests without the fixture call the timestamp and JSON conversions directly, or open stores on
 * files in a temporary folder.
 */
#include "tests/support/backend_fixture.h"
#include "tests/support/row_tables.h"
#include "tests/support/served_backend.h"
#include "tests/support/test_support.h"

#include "backend/embedded/values.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

#include <sys/stat.h>

#include <malloc.h>

namespace kobu::test {
namespace {

// Fixture for the tests that need one restaurant to hang their rows on. SetUp() creates it,
// order() puts its id into order rows, and expectError() turns a refused query into text the tests
// can match.
class QueryFormsTest : public BackendFixture {
protected:
    // GoogleTest calls this before each test body, so every test starts with a restaurant of its
    // own. The override hides the base's set-up, which therefore has to be called explicitly, and
    // before anything is created.
    void SetUp() override
    {
        BackendFixture::SetUp();
        restaurantId = createRestaurant();
    }

    // Builds an order row from two defaults and then inserts the extra columns over them. An extra
    // column with the same name replaces the default, so order({{"order_type", "delivery"}}) is a
    // delivery order, while order({{"order_number", 42}}) has three columns. Columns named in
    // neither place are absent from the row, which is different from sending them as null.
    Row order(const Row& extra = {})
    {
        Row row{{QStringLiteral("restaurant_id"), restaurantId}, {QStringLiteral("order_type"), QStringLiteral("dine_in")}};
        for (auto it = extra.constBegin(); it != extra.constEnd(); ++it)
            row.insert(it.key(), it.value());
        return row;
    }

    // Awaits the task and gives the refusal as its code, a space and its message. Callers match
    // the start of the text when they care about the code, as with "22P02", and search inside it
    // when they care about the refused name. Exceptions of other types are not caught here and
    // fail the test by themselves.
    QString expectError(QCoro::Task<Rows>&& task)
    {
        try {
            await(std::move(task));
        } catch (const BackendError& error) {
            return error.code() + QLatin1Char(' ') + error.message();
        }
        // Reached when the task succeeded. The text starts with none of the codes the tests look
        // for, so a missing refusal fails the caller's check and says why.
        return QStringLiteral("no error");
    }

    // Id of the restaurant made for the running test; order() reads it, so it must be set before
    // the first order row is built.
    QString restaurantId;
};

// Each case goes through a full round trip: the input is inserted into one column of a new order,
// the column is read back by the order's id, and the result must have both the expected value and
// the expected type. The kind of the column decides the type, not the kind of the input.
TEST_F(QueryFormsTest, ValuesComeBackInTheirDeclaredKinds)
{
    struct Case {
        const char* column;
        QVariant input;
        // Carries the type as well as the value: qint64(42) demands a 64-bit integer where the
        // input was an int.
        QVariant expected;
    };
    // Timestamps come back as UTC text with three decimals. 10:00 at +05:30 is 04:30Z, and
    // 04:30:00.5 at -0200 is 06:30:00.500Z. A text with no offset is read as UTC, and its .123456
    // comes back as .123. A null stays null, and the text with quotes, a line break, a backslash
    // and a tab must survive unchanged.
    const Case cases[] = {
        {"order_number", 42, qint64(42)},
        {"order_number", 3.0, qint64(3)},
        {"order_number", QStringLiteral("7"), qint64(7)},
        {"subtotal", 12, 12.0},
        {"subtotal", QStringLiteral("99.5"), 99.5},
        {"payment_completed", true, true},
        {"payment_completed", QStringLiteral("false"), false},
        {"payment_completed", 1, true},
        {"charges", QVariantList{QVariantMap{{"id", "a"}, {"amount", 5.5}}}, QVariantList{QVariantMap{{"id", "a"}, {"amount", 5.5}}}},
        {"completed_at", QStringLiteral("2026-03-01T10:00:00+05:30"), QStringLiteral("2026-03-01T04:30:00.000Z")},
        {"completed_at", QStringLiteral("2026-03-01 04:30:00.123456"), QStringLiteral("2026-03-01T04:30:00.123Z")},
        {"completed_at", QStringLiteral("2026-03-01T04:30:00.5-0200"), QStringLiteral("2026-03-01T06:30:00.500Z")},
        {"completed_at", QDateTime(QDate(2026, 3, 1), QTime(4, 30), Qt::UTC), QStringLiteral("2026-03-01T04:30:00.000Z")},
        {"completed_at", QVariant(), QVariant()},
        {"customer_note", QStringLiteral("Table 4"), QStringLiteral("Table 4")},
        {"customer_note", QStringLiteral("Say \"hi\"\n\\ \u0928\u092e\u0938\u094d\u0924\u0947 \u2615\t"), QStringLiteral("Say \"hi\"\n\\ \u0928\u092e\u0938\u094d\u0924\u0947 \u2615\t")},
        {"customer_note", QStringLiteral(""), QStringLiteral("")},
        {"subtotal", 3.0, 3.0},
        {"order_number", -12, qint64(-12)},
    };
    for (const Case& c : cases) {
        // The trace names column and input, since the checks inside the loop would otherwise fail
        // without saying which case they belong to.
        SCOPED_TRACE(std::string(c.column) + " <- " + c.input.toString().toStdString());
        const QString column = QString::fromLatin1(c.column);
        const Row stored = await(service(QStringLiteral("orders")).insert(order({{column, c.input}}))).value(0);
        // The value is read with a query of its own instead of being taken from the insert's
        // answer, so the check covers what the store holds and how a select converts it.
        const Row read = await(service(QStringLiteral("orders"))
                                   .select(column)
                                   .eq(QStringLiteral("id"), stored.value(QStringLiteral("id")))
                                   .single());
        const QVariant value = read.value(column);
        // Types are compared separately because QVariant's equality converts between numbers: 12
        // as an integer equals 12.0, so the value check alone would accept an integer from a
        // column that should give doubles.
        EXPECT_EQ(value.typeId(), c.expected.typeId());
        EXPECT_EQ(value, c.expected);
    }
}

// The counterpart of the round trip above: inputs that cannot be converted to the column's kind
// must fail the insert and must not be rounded, guessed or stored as null.
TEST_F(QueryFormsTest, ValuesAColumnCannotHoldAreRefused)
{
    struct Case {
        const char* column;
        QVariant input;
    };
    // The limits lie close to accepted values: 3.0 is taken for a whole number but 2.5 is not, and
    // "false" is a truth value but "maybe" is not. The first timestamp has a valid shape but names
    // month 13 and day 45; the second has no date shape at all.
    const Case cases[] = {
        {"order_number", QStringLiteral("abc")},
        {"order_number", 2.5},
        {"subtotal", std::nan("")},
        {"payment_completed", QStringLiteral("maybe")},
        {"completed_at", QStringLiteral("2026-13-45T00:00:00Z")},
        {"completed_at", QStringLiteral("yesterday")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        const QString error = expectError(service(QStringLiteral("orders")).insert(order({{QString::fromLatin1(c.column), c.input}})));
        // 22P02 is PostgreSQL's code for text that is not valid for its type. The code comes first
        // in expectError()'s text, hence the match on the start.
        EXPECT_TRUE(error.startsWith(QStringLiteral("22P02"))) << error.toStdString();
    }
    // A refusal must leave nothing behind: after six failed inserts the table still has to be
    // empty.
    EXPECT_TRUE(await(service(QStringLiteral("orders")).execute()).isEmpty());
}

// order() sends no id, status or timestamps, so whatever these columns hold was filled in by the
// store. A manual clock makes the two timestamps exact, so they can be compared as text.
TEST_F(QueryFormsTest, StoreFillsIdsAndTimestampsFromTheClock)
{
    // The clock has to be replaced before the insert, because the insert's timestamps are expected
    // to show the time set here.
    ManualClock& clock = useManualClock();
    clock.setNowUtc(QDateTime(QDate(2026, 5, 2), QTime(8, 15, 30, 250), Qt::UTC));
    const Row row = await(service(QStringLiteral("orders")).insert(order())).value(0);
    EXPECT_EQ(row.value(QStringLiteral("created_at")), QStringLiteral("2026-05-02T08:15:30.250Z"));
    EXPECT_EQ(row.value(QStringLiteral("updated_at")), QStringLiteral("2026-05-02T08:15:30.250Z"));
    EXPECT_EQ(row.value(QStringLiteral("id")).toString().size(), 36);
    EXPECT_EQ(row.value(QStringLiteral("status")), QStringLiteral("pending"));

    // Milliseconds: 60000 moves the clock from 08:15:30.250 to 08:16:30.250, the value expected in
    // updated_at after the change.
    clock.advance(60000);
    // The filter is set before update() and picks the rows to change; the changed rows come back
    // as the answer. Only status is sent, so a new updated_at must come from the store, while
    // created_at has to keep the time of the insert.
    const Row changed = await(service(QStringLiteral("orders"))
                                  .eq(QStringLiteral("id"), row.value(QStringLiteral("id")))
                                  .update({{QStringLiteral("status"), QStringLiteral("accepted")}}))
                            .value(0);
    EXPECT_EQ(changed.value(QStringLiteral("updated_at")), QStringLiteral("2026-05-02T08:16:30.250Z"));
    EXPECT_EQ(changed.value(QStringLiteral("created_at")), QStringLiteral("2026-05-02T08:15:30.250Z"));
}

// A local day [midnight, next midnight) sent with the offset of the place.
TEST_F(QueryFormsTest, HalfOpenDayIntervalHoldsInEveryOffset)
{
    struct Case {
        const char* start;
        const char* end;
    };
    // Midnight differs by place: 2026-01-15T00:00 at +05:30 is 2026-01-14T18:30Z, while at -08:00
    // it is 2026-01-15T08:00Z. The spellings vary too, with a space for the T, an offset without a
    // colon, and with or without milliseconds.
    const Case cases[] = {
        {"2026-01-15T00:00:00+05:30", "2026-01-16T00:00:00+05:30"},
        {"2026-01-15T00:00:00.000-08:00", "2026-01-16T00:00:00.000-08:00"},
        {"2026-01-15T00:00:00Z", "2026-01-16T00:00:00Z"},
        {"2026-01-15 00:00:00+0545", "2026-01-16 00:00:00+0545"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        // Removes the rows of the previous case, as the days of different offsets overlap. The
        // "last" row of the +05:30 day lies at 18:29:59.999Z on January 15 and would fall into the
        // -08:00 day, making three rows of the expected two.
        await(service(QStringLiteral("orders")).neq(QStringLiteral("id"), QStringLiteral("")).remove());
        // The result is an optional and is dereferenced unchecked, so a start or end added to the
        // cases must be a text that normalizeTimestamp() accepts.
        const QString start = *normalizeTimestamp(QString::fromLatin1(c.start));
        const QString end = *normalizeTimestamp(QString::fromLatin1(c.end));
        // The trailing Z of the normalized text makes Qt read it as UTC, so adding or subtracting
        // a millisecond below moves the instant itself.
        const QDateTime startUtc = QDateTime::fromString(start, Qt::ISODateWithMs);
        const QDateTime endUtc = QDateTime::fromString(end, Qt::ISODateWithMs);
        // Stored in a different offset from the bounds, to compare instants.
        const auto at = [](const QDateTime& utc) { return utc.toOffsetFromUtc(3600).toString(Qt::ISODateWithMs); };
        // Four orders sit on the edges of the day: one millisecond before its start, at its start,
        // one millisecond before its end, and at its end. With gte on the start and lt on the end,
        // the middle two belong to the day and the last belongs to the next one.
        seed(QStringLiteral("orders"), {order({{"customer_note", "before"}, {"created_at", at(startUtc.addMSecs(-1))}}),
                                        order({{"customer_note", "first"}, {"created_at", at(startUtc)}}),
                                        order({{"customer_note", "last"}, {"created_at", at(endUtc.addMSecs(-1))}}),
                                        order({{"customer_note", "next day"}, {"created_at", at(endUtc)}})});
        // The bounds are passed in the case's own spelling, not in the normalized form. The query
        // must therefore convert them before comparing, as comparing the texts would go by local
        // digits and not by instants.
        const Rows day = await(service(QStringLiteral("orders"))
                                   .select(QStringLiteral("customer_note"))
                                   .gte(QStringLiteral("created_at"), QString::fromLatin1(c.start))
                                   .lt(QStringLiteral("created_at"), QString::fromLatin1(c.end))
                                   .order(QStringLiteral("created_at"))
                                   .execute());
        // A fatal check, because the lines after it index both rows.
        ASSERT_EQ(day.size(), 2);
        EXPECT_EQ(day.at(0).value(QStringLiteral("customer_note")), QStringLiteral("first"));
        EXPECT_EQ(day.at(1).value(QStringLiteral("customer_note")), QStringLiteral("last"));
    }
}

// The canonical text is written digit by digit; Qt's own formatter of the
// same pattern is the reference, offsets and edge years included.
TEST(CanonicalTimestamp, WritesWhatTheDateFormatterWrites)
{
    // Local date and time with their distance from UTC in seconds. 19800 is 5 h 30 min, so
    // 2026-01-01 00:00 becomes 2025-12-31T18:30:00.000Z. With -3600, 23:00 on the last day of 9999
    // becomes midnight of year 10000. With -34200, 12:30:00.050 becomes 22:00:00.050Z on the same
    // leap day.
    const struct {
        QDate date;
        QTime time;
        int offsetSeconds;
    } cases[] = {
        {QDate(2026, 12, 16), QTime(7, 5, 49, 3), 0},
        {QDate(2026, 1, 1), QTime(0, 0, 0, 0), 19800},       // the previous day in UTC
        {QDate(1, 1, 2), QTime(1, 2, 3, 4), 0},              // a one-digit year
        {QDate(999, 12, 31), QTime(23, 59, 59, 999), 0},
        {QDate(9999, 12, 31), QTime(23, 59, 59, 999), 0},
        {QDate(9999, 12, 31), QTime(23, 0, 0, 0), -3600},    // past year 9999 in UTC
        {QDate(2024, 2, 29), QTime(12, 30, 0, 50), -34200},
    };
    for (const auto& c : cases) {
        const QDateTime instant(c.date, c.time, Qt::OffsetFromUTC, c.offsetSeconds);
        // The pattern prints a literal T and Z, so the instant must be turned to UTC first;
        // otherwise local digits would be labelled as UTC. canonicalTimestamp() gets the instant
        // with its offset and has to do that conversion itself.
        const QString expected = instant.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
        EXPECT_EQ(canonicalTimestamp(instant), expected) << qPrintable(instant.toString(Qt::ISODateWithMs));
    }
}


// A filter already in the stored form is taken as it is when it names a
// real instant, and refused as before when it does not; other spellings of
// the same instant still come out in the stored form.
TEST(NormalizeTimestamp, StoredFormKeptOnlyForRealInstants)
{
    // The refused texts have the right length and punctuation, so a check of the shape alone would
    // let them through: February 29 in 2023, year 0000, month 13, hour 24, minute 60 and second
    // 60. The accepted variants differ in letter case, outer spaces, decimals or offset; 09:30 at
    // +05:30 becomes 04:00Z, and a text without an offset is read as UTC.
    const struct {
        const char* text;
        const char* expected; // null: refused
    } cases[] = {
        {"2026-12-14T09:30:00.000Z", "2026-12-14T09:30:00.000Z"},
        {"0001-01-01T00:00:00.000Z", "0001-01-01T00:00:00.000Z"},
        {"9999-12-31T23:59:59.999Z", "9999-12-31T23:59:59.999Z"},
        {"2024-02-29T12:00:00.050Z", "2024-02-29T12:00:00.050Z"},
        {"2023-02-29T12:00:00.000Z", nullptr},
        {"0000-01-01T00:00:00.000Z", nullptr},
        {"2026-13-01T00:00:00.000Z", nullptr},
        {"2026-12-14T24:00:00.000Z", nullptr},
        {"2026-12-14T09:60:00.000Z", nullptr},
        {"2026-12-14T09:30:60.000Z", nullptr},
        {"2026-12-14t09:30:00.000z", "2026-12-14T09:30:00.000Z"},
        {" 2026-12-14T09:30:00.000Z", "2026-12-14T09:30:00.000Z"},
        {"2026-12-14T09:30:00.000+05:30", "2026-12-14T04:00:00.000Z"},
        {"2026-12-14T09:30:00.0000", "2026-12-14T09:30:00.000Z"},
        {"2026-12-14T09:30:00.000Z ", "2026-12-14T09:30:00.000Z"},
        {"2026-12-14T09:30:00.5Z", "2026-12-14T09:30:00.500Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QString> normal = normalizeTimestamp(QString::fromLatin1(c.text));
        // A null expectation means there must be no value, and the loop moves on because nothing
        // is left to compare.
        if (!c.expected) {
            EXPECT_FALSE(normal.has_value());
            continue;
        }
        // Fatal, so that the optional is not dereferenced when it is empty.
        ASSERT_TRUE(normal.has_value());
        EXPECT_EQ(*normal, QString::fromLatin1(c.expected));
    }
}

// The usual maps and lists are written without Qt's JSON document; the
// text stored is Qt's compact text all the same, whatever they hold.
TEST(JsonColumnText, WritesWhatQtsJsonWriterWrites)
{
    // A map made of plain ASCII texts, 64-bit integers and a boolean, with no fractions, nulls or
    // characters that need escapes.
    const QVariantMap stockMove{{"source", "user_action"}, {"operation", "order_placed"},
                                {"order_id", "3f2c1a9e-8b7d-4c6e-9f01-23456789abcd"}, {"order_number", qint64(42)},
                                {"quantity_change", qint64(-2)}, {"actor_platform_admin", true}};
    // Keys are written in the map's sorted order, by character code: for the map with "Zeta" that
    // is "9", "Zeta", "_x", "a b", "alpha". The largest qint64, 9223372036854775807, has no exact
    // double, so its digits come out right only if it is written as an integer. Empty maps and
    // lists must give {} and [].
    const QVariant cases[] = {
        stockMove,
        QVariantMap{{"stock_count", qint64(0)}},
        QVariantMap{{"n", int(-7)}, {"big", std::numeric_limits<qint64>::max()}, {"small", std::numeric_limits<qint64>::min()}},
        QVariantMap{},
        QVariantList{},
        QVariantList{QVariantMap{{"id", "pack"}, {"label", "Packing"}, {"amount", qint64(10)}}, QVariantList{true, false}},
        QVariantMap{{"Zeta", 1}, {"alpha", 2}, {"_x", 3}, {"9", 4}, {"a b", "c.d:e@f-g_h"}},
        // Written by Qt itself: texts needing escapes or beyond plain ASCII,
        // fractions, nulls and other kinds.
        QVariantMap{{"label", "Café"}, {"note", "say \"hi\"\n"}, {"path", "a/b\\c"}},
        QVariantMap{{"é", 1}},
        QVariantList{QVariantMap{{"amount", 10.5}}, 3.0, -0.0},
        QVariantMap{{"gone", QVariant()}, {"empty", QString()}},
        QVariantList{QStringList{"x"}, QVariant(quint64(5)), QVariant(uint(6))},
    };
    for (const QVariant& value : cases) {
        // Qt's own conversion and compact writer give the reference text, so a case added above
        // needs no expected string.
        const QJsonValue json = QJsonValue::fromVariant(value);
        // A QJsonDocument is built from an object or from an array, hence the branch. Cases must
        // be maps or lists at the top; another value would turn into an empty array here.
        const QByteArray expected = json.isObject() ? QJsonDocument(json.toObject()).toJson(QJsonDocument::Compact)
                                                    : QJsonDocument(json.toArray()).toJson(QJsonDocument::Compact);
        // toJson() gives UTF-8 bytes, which are decoded before the comparison so that "Café" is
        // compared as characters.
        EXPECT_EQ(storeValue(ColumnKind::Json, value, QStringLiteral("c")).toString(), QString::fromUtf8(expected));
    }
}
// Rows with equal sort values still need a fixed order, or a page could repeat or skip rows. Ties
// follow insertion, and a descending order reverses them too, so the later of two equal rows comes
// first.
TEST_F(QueryFormsTest, DescendingLimitAndRangePagesBreakTiesByInsertion)
{
    Rows rows;
    // The integer division puts rows 0 and 1 at 10:00, 2 and 3 at 10:01, 4 and 5 at 10:02, and
    // leaves row 6 alone at 10:03.
    for (int i = 0; i < 7; ++i) {
        // Pairs share a timestamp so that only the tie-break orders them.
        rows.append(order({{"customer_note", QString::number(i)},
                           {"created_at", QStringLiteral("2026-01-15T10:0%1:00Z").arg(i / 2)}}));
    }
    seed(QStringLiteral("orders"), rows);
    // Reduces a page to its notes, joined with commas. A note is the row's insertion number, so
    // the text shows the order directly.
    const auto notes = [](const Rows& page) {
        QStringList list;
        for (const Row& row : page)
            list.append(row.value(QStringLiteral("customer_note")).toString());
        return list.join(QLatin1Char(','));
    };
    const Query newestFirst = service(QStringLiteral("orders")).select(QStringLiteral("customer_note")).order(QStringLiteral("created_at"), false);
    // limit() and range() are called on copies, which leaves newestFirst as it was built, so a
    // limit set for one read does not carry over to the next.
    EXPECT_EQ(notes(await(Query(newestFirst).limit(3).execute())), QStringLiteral("6,5,4"));
    QStringList pages;
    // Both ends of a range are included, so the pages ask for positions 0 to 2, 3 to 5 and 6 to 8.
    // With seven rows the last page is short and holds one row, which is no error.
    for (int from = 0; from < 8; from += 3)
        pages.append(notes(await(Query(newestFirst).range(from, from + 2).execute())));
    EXPECT_EQ(pages.join(QLatin1Char('|')), QStringLiteral("6,5,4|3,2,1|0"));
    // With no order given, rows come in the order they were inserted.
    EXPECT_EQ(notes(await(service(QStringLiteral("orders")).execute())), QStringLiteral("0,1,2,3,4,5,6"));
}

// Without an explicit wish, nulls count as larger than other values, which is also PostgreSQL's
// rule: last when ascending, first when descending. An explicit choice overrides this in either
// direction.
TEST_F(QueryFormsTest, NullsSortLastAscendingAndFirstDescending)
{
    seed(QStringLiteral("orders"), {order({{"customer_note", "a"}, {"completed_at", "2026-01-02T00:00:00Z"}}),
                                    order({{"customer_note", "null"}}),
                                    order({{"customer_note", "b"}, {"completed_at", "2026-01-01T00:00:00Z"}})});
    // An empty nullsFirst leaves the place of nulls to the default for the direction. "b" was
    // completed on January 1 and "a" on January 2, so ascending gives b before a, and the row
    // without completed_at shows where nulls go.
    const auto notes = [&](bool ascending, std::optional<bool> nullsFirst) {
        QStringList list;
        for (const Row& row : await(service(QStringLiteral("orders")).order(QStringLiteral("completed_at"), ascending, nullsFirst).execute()))
            list.append(row.value(QStringLiteral("customer_note")).toString());
        return list.join(QLatin1Char(','));
    };
    EXPECT_EQ(notes(true, {}), QStringLiteral("b,a,null"));
    EXPECT_EQ(notes(false, {}), QStringLiteral("null,a,b"));
    EXPECT_EQ(notes(true, true), QStringLiteral("null,b,a"));
    EXPECT_EQ(notes(false, false), QStringLiteral("a,b,null"));
}

// The same query runs with zero, one and two matching rows: no value, a value, then an error. Two
// matches must not be cut down silently to the first one.
TEST_F(QueryFormsTest, MaybeSingleFailsOnTwoRows)
{
    // Holds the filter, not its result; each maybeSingle() runs it again and sees the rows added
    // in between.
    const Query byNote = service(QStringLiteral("orders")).eq(QStringLiteral("customer_note"), QStringLiteral("x"));
    EXPECT_FALSE(await(byNote.maybeSingle()).has_value());
    seedOne(QStringLiteral("orders"), order({{"customer_note", "x"}}));
    EXPECT_TRUE(await(byNote.maybeSingle()).has_value());
    seedOne(QStringLiteral("orders"), order({{"customer_note", "x"}}));
    try {
        await(byNote.maybeSingle());
        // Reached only if two rows were accepted. FAIL() returns from the test, so the check of
        // single() below is then not run.
        FAIL() << "two rows read as one";
    } catch (const BackendError& error) {
        // PGRST116 is PostgREST's code for a request for a single object that did not match
        // exactly one row.
        EXPECT_EQ(error.code(), QStringLiteral("PGRST116"));
    }
    EXPECT_THROW(await(byNote.single()), BackendError);
}

// Exact matching without regard to case must not be built on an unescaped LIKE pattern, where "_"
// stands for one character and "%" for a run of them. ilike(), by contrast, does take "%" as a
// wildcard.
TEST_F(QueryFormsTest, CaseInsensitiveMatchTakesWildcardsLiterally)
{
    // The second address is a trap: read as a pattern, "A_B%C" fits "aXbYc" too, with X for the
    // underscore and Y for the percent sign. The third starts with a letter outside ASCII, whose
    // case SQLite's built-in LIKE does not fold.
    const QStringList emails{QStringLiteral("a_b%c@x.test"), QStringLiteral("aXbYc@x.test"), QStringLiteral("ärzte@x.test")};
    for (const QString& email : emails)
        seedOne(QStringLiteral("platform_admins"), {{"email", email}, {"role", "admin"}});
    const auto matches = [&](const QString& text) {
        QStringList found;
        for (const Row& row : await(service(QStringLiteral("platform_admins")).eqIgnoreCase(QStringLiteral("email"), text).execute()))
            found.append(row.value(QStringLiteral("email")).toString());
        return found.join(QLatin1Char(','));
    };
    EXPECT_EQ(matches(QStringLiteral("A_B%C@X.TEST")), QStringLiteral("a_b%c@x.test"));
    // As a pattern this would match both addresses that start with a; taken literally it equals
    // none of them.
    EXPECT_EQ(matches(QStringLiteral("a%")), QString());
    EXPECT_EQ(matches(QStringLiteral("ÄRZTE@X.TEST")), QStringLiteral("ärzte@x.test"));
    // Here "%" covers "_b%" in the first address and "XbY" in the second. The third has no c
    // before the @ and stays out, which leaves two rows.
    const Rows patterned = await(service(QStringLiteral("platform_admins")).ilike(QStringLiteral("email"), QStringLiteral("A%C@x.test")).execute());
    EXPECT_EQ(patterned.size(), 2);
}

// Runs the remaining filters on four log rows, alone and in pairs; filters in one query must all
// hold. The closed row is the odd one: it has an entity_id but no metadata.
TEST_F(QueryFormsTest, OtherFiltersSelectTheRightRows)
{
    seed(QStringLiteral("audit_logs"),
         {{{"restaurant_id", restaurantId}, {"action", "order.opened"}, {"metadata", QVariantMap{{"source", "user_action"}}}},
          {{"restaurant_id", restaurantId}, {"action", "order.paid"}, {"metadata", QVariantMap{{"source", "system"}}}},
          {{"restaurant_id", restaurantId}, {"action", "menu.saved"}, {"metadata", QVariantMap{{"source", "user_action"}}}},
          {{"restaurant_id", restaurantId}, {"action", "order.closed"}, {"entity_id", "e1"}}});
    const auto actions = [](const Rows& rows) {
        QStringList list;
        for (const Row& row : rows)
            list.append(row.value(QStringLiteral("action")).toString());
        return list.join(QLatin1Char(','));
    };
    // Kept as the unfiltered base. The checks below add their filters to copies of it, so the
    // filters of one do not reach the next.
    const Query logs = service(QStringLiteral("audit_logs"));
    // jsonEq leaves the opened and the menu row, whose metadata has the source user_action, and
    // neq then drops the opened one.
    EXPECT_EQ(actions(await(Query(logs).jsonEq("metadata", "source", "user_action").neq("action", "order.opened").execute())),
              QStringLiteral("menu.saved"));
    EXPECT_EQ(actions(await(Query(logs).in("action", {"order.paid", "order.closed"}).execute())), QStringLiteral("order.paid,order.closed"));
    // An empty list is a valid filter that matches no row. It must neither fail as malformed SQL
    // nor be dropped, which would return all four rows.
    EXPECT_EQ(actions(await(Query(logs).in("action", {}).execute())), QString());
    // isNull removes the closed row. Of the other three, "order.paid" sorts after "order.opened",
    // while "menu.saved" sorts before it.
    EXPECT_EQ(actions(await(Query(logs).isNull("entity_id").gt("action", "order.opened").execute())), QStringLiteral("order.paid"));
    // neq never matches a null, as in SQL.
    EXPECT_EQ(actions(await(Query(logs).neq("entity_id", "zzz").execute())), QStringLiteral("order.closed"));
}

// An upsert inserts rows whose key is new and updates those whose key exists. The key is the pair
// of restaurant and order, and an update may touch only the columns present in the row sent.
TEST_F(QueryFormsTest, UpsertOnCompositeKeyChangesOnlySentColumns)
{
    const QString ownerId = seedOne(QStringLiteral("kobu_restaurant_owners"), {{"restaurant_id", restaurantId}, {"name", "Ravi"}})
                                .value(QStringLiteral("id"))
                                .toString();
    const Row first{{"restaurant_id", restaurantId}, {"order_id", "o1"}, {"owner_id", ownerId}, {"tab_total", 100}, {"item_count", 3}};
    const Row second{{"restaurant_id", restaurantId}, {"order_id", "o2"}, {"owner_id", ownerId}, {"tab_total", 50}};
    const Rows inserted = await(service(QStringLiteral("kobu_owner_tabs")).upsert({first, second}, QStringLiteral("restaurant_id,order_id")));
    ASSERT_EQ(inserted.size(), 2);
    EXPECT_EQ(inserted.at(0).value(QStringLiteral("order_id")), QStringLiteral("o1"));

    // Same key as the first tab, with a new total and without item_count. After the upsert the
    // total must be 120, while the count must still be 3 and not null or a default.
    const Row again{{"restaurant_id", restaurantId}, {"order_id", "o1"}, {"owner_id", ownerId}, {"tab_total", 120}};
    // The key columns are named in the other order and with a space after the comma; they must be
    // recognised as the same key.
    const Rows updated = await(service(QStringLiteral("kobu_owner_tabs")).upsert({again}, QStringLiteral("order_id, restaurant_id")));
    ASSERT_EQ(updated.size(), 1);
    // An equal id shows that the existing row was changed in place and not deleted and inserted
    // again.
    EXPECT_EQ(updated.at(0).value(QStringLiteral("id")), inserted.at(0).value(QStringLiteral("id")));
    EXPECT_EQ(updated.at(0).value(QStringLiteral("tab_total")), 120.0);
    EXPECT_EQ(updated.at(0).value(QStringLiteral("item_count")), qint64(3));
    // The two tabs from the first call are still the only ones, so the second call added no row.
    EXPECT_EQ(await(service(QStringLiteral("kobu_owner_tabs")).execute()).size(), 2);

    // owner_id alone is not a unique key: both tabs share one owner. PostgreSQL uses 42P10 when no
    // unique constraint fits the conflict columns, and the refusal must carry that code.
    const QString error = expectError(service(QStringLiteral("kobu_owner_tabs")).upsert({again}, QStringLiteral("owner_id")));
    EXPECT_TRUE(error.startsWith(QStringLiteral("42P10"))) << error.toStdString();
}

// Callers may match returned rows to the ones they sent by position, so the answer must keep the
// input order.
TEST_F(QueryFormsTest, BulkInsertReturnsRowsInInputOrder)
{
    const QString itemId = seedOne(QStringLiteral("menu_items"), {{"restaurant_id", restaurantId}, {"name", "Dosa"}})
                               .value(QStringLiteral("id"))
                               .toString();
    Rows variants;
    // Chosen so that sorting would show: by name the order would be Large, Medium, Small.
    for (const char* name : {"Large", "Small", "Medium"})
        variants.append({{"restaurant_id", restaurantId}, {"menu_item_id", itemId}, {"name", name}, {"price", 10}});
    // select() before insert() shapes the rows that come back, not the ones stored. The variants
    // are sent with four columns, and the answer holds just id and name.
    const Rows returned = await(service(QStringLiteral("menu_variants")).select(QStringLiteral("id, name")).insert(variants));
    ASSERT_EQ(returned.size(), 3);
    EXPECT_EQ(returned.at(0).keys(), QStringList({"id", "name"}));
    EXPECT_EQ(returned.at(0).value("name"), "Large");
    EXPECT_EQ(returned.at(1).value("name"), "Small");
    EXPECT_EQ(returned.at(2).value("name"), "Medium");
}

// The direction of the relation decides the shape. An item points at one category and gets an
// object, or null without one; an order is pointed at by its lines and gets a list.
TEST_F(QueryFormsTest, NestedSelectsGiveAnObjectOrNullAndListsForChildren)
{
    const QString categoryId = seedOne(QStringLiteral("menu_categories"), {{"restaurant_id", restaurantId}, {"name", "Mains"}})
                                   .value(QStringLiteral("id"))
                                   .toString();
    seed(QStringLiteral("menu_items"), {{{"restaurant_id", restaurantId}, {"name", "Dosa"}, {"category_id", categoryId}},
                                        {{"restaurant_id", restaurantId}, {"name", "Tea"}}});
    const Rows items = await(service(QStringLiteral("menu_items")).select(QStringLiteral("name, menu_categories(name)")).execute());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items.at(0).value("menu_categories").toMap(), QVariantMap({{"name", "Mains"}}));
    // The relation runs through category_id, but the column was not selected, so it must not leak
    // into the row.
    EXPECT_FALSE(items.at(0).contains("category_id"));
    // For an item without a category the key is present with a null value, so a reader can tell
    // "no category" from "not asked for".
    EXPECT_TRUE(items.at(1).contains("menu_categories"));
    EXPECT_TRUE(items.at(1).value("menu_categories").isNull());

    const QString orderId = seedOne(QStringLiteral("orders"), order()).value("id").toString();
    // Stored with "Second" before "First" and quantity 2 before 1, so the check below tells
    // insertion order from sorting by name or quantity.
    seed(QStringLiteral("order_items"), {{{"order_id", orderId}, {"restaurant_id", restaurantId}, {"item_name", "Second"}, {"quantity", 2}},
                                         {{"order_id", orderId}, {"restaurant_id", restaurantId}, {"item_name", "First"}, {"quantity", 1}}});
    const Row withLines = await(service(QStringLiteral("orders")).select(QStringLiteral("id, order_items(item_name, quantity)")).single());
    const QVariantList lines = withLines.value("order_items").toList();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines.at(0).toMap().value("item_name"), "Second");
    EXPECT_EQ(lines.at(0).toMap().value("quantity"), qint64(2));
}

// A member's read of orders with their lines gives each order exactly the
// lines a read of that order's lines gives, in their order, and only the
// columns asked for; another restaurant's rows stay out.
TEST_F(QueryFormsTest, EmbeddedLinesAreThoseOfEachOrderAlone)
{
    // A second restaurant with an order and a line of its own; none of it may appear once the test
    // reads as a member of the first.
    const QString other = createRestaurant(QStringLiteral("Other Kitchen"));
    const QStringList orderIds{seedOne(QStringLiteral("orders"), order({{"order_number", 1}})).value("id").toString(),
                               seedOne(QStringLiteral("orders"), order({{"order_number", 2}})).value("id").toString(),
                               seedOne(QStringLiteral("orders"), order({{"order_number", 3}})).value("id").toString()};
    const QString foreign = seedOne(QStringLiteral("orders"), Row{{"restaurant_id", other}, {"order_type", "dine_in"}, {"order_number", 9}})
                                .value("id")
                                .toString();
    // The lines of the first order are separated by one of the third, so taking neighbouring rows
    // as one group would give wrong lists. The second order gets no line and must come back with
    // an empty list.
    seed(QStringLiteral("order_items"),
         {{{"order_id", orderIds[0]}, {"restaurant_id", restaurantId}, {"item_name", "Dosa"}, {"quantity", 2}, {"unit_price", 105.0}},
          {{"order_id", orderIds[2]}, {"restaurant_id", restaurantId}, {"item_name", "Tea \"large\""}, {"quantity", 1}},
          {{"order_id", orderIds[0]}, {"restaurant_id", restaurantId}, {"item_name", "Vada"}, {"quantity", 1}, {"unit_price", 40.0}},
          {{"order_id", foreign}, {"restaurant_id", other}, {"item_name", "Hidden"}, {"quantity", 1}}});
    // Comes after the seeding. From here on the reads go through backend() as this member, so the
    // foreign order numbered 9 and its line "Hidden" have to stay out.
    actAs(createMember(restaurantId, QStringLiteral("owner")));

    struct Case {
        const char* select;
        QStringList lineColumns; // empty: all of them
    };
    const Case cases[] = {{"*, order_items(*)", {}},
                          {"order_number, order_items(item_name, quantity)", {"item_name", "quantity"}}};
    for (const Case& shape : cases) {
        SCOPED_TRACE(shape.select);
        const Rows orders = await(backend().from(QStringLiteral("orders")).select(QLatin1String(shape.select)).order(QStringLiteral("order_number")).execute());
        ASSERT_EQ(orders.size(), 3);
        for (qsizetype i = 0; i < orders.size(); ++i) {
            const Row& read = orders.at(i);
            EXPECT_EQ(read.value("order_number"), QVariant(qint64(i + 1)));
            // The id appears with "*" but not with the second select, although matching lines to
            // their orders depends on it.
            EXPECT_EQ(read.contains("id"), shape.lineColumns.isEmpty());
            const QString columns = shape.lineColumns.isEmpty() ? QStringLiteral("*") : shape.lineColumns.join(QStringLiteral(", "));
            // The reference is read separately: the lines of this one order with the same columns.
            // The embedded list must equal it in content and in order.
            const Rows alone = await(backend().from(QStringLiteral("order_items")).select(columns).eq(QStringLiteral("order_id"), orderIds[i]).execute());
            QVariantList expected;
            for (const Row& line : alone)
                expected.append(line);
            EXPECT_EQ(read.value("order_items").toList(), expected) << i;
        }
    }
    // A page of orders, filtered, brings its own orders' lines.
    for (int from : {0, 1}) {
        // Leaving out order 2 makes the first page order 1 and the second page order 3, which sit
        // at indexes 0 and 2 of orderIds; hence the from * 2 below. A range applied before the
        // filter would put the wrong order on the second page.
        const Rows page = await(backend().from(QStringLiteral("orders")).select(QStringLiteral("id, order_items(item_name)"))
                                    .neq(QStringLiteral("order_number"), 2).order(QStringLiteral("order_number")).range(from, from).execute());
        ASSERT_EQ(page.size(), 1) << from;
        EXPECT_EQ(page.at(0).value("id"), orderIds[from * 2]);
        QStringList names;
        for (const QVariant& line : page.at(0).value("order_items").toList())
            names.append(line.toMap().value("item_name").toString());
        const QStringList expected = from == 0 ? QStringList{"Dosa", "Vada"} : QStringList{"Tea \"large\""};
        EXPECT_EQ(names, expected);
    }
    // The relation read from the other side: a line gets its order as an object. Sorted by name
    // the lines are Dosa, Tea and Vada, of orders 1, 3 and 1, and the foreign line is missing from
    // the count.
    const Rows lines = await(backend().from(QStringLiteral("order_items")).select(QStringLiteral("item_name, orders(order_number)")).order(QStringLiteral("item_name")).execute());
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0).value("orders").toMap(), QVariantMap({{"order_number", qint64(1)}}));
    EXPECT_EQ(lines.at(1).value("orders").toMap(), QVariantMap({{"order_number", qint64(3)}}));
}

// A text that repeats row after row (a restaurant's id, a note) is sent once;
// each row still reads as it is stored, nulls and empty texts between too.
TEST_F(QueryFormsTest, TextsRepeatedRowAfterRowReadAsEachRowHoldsThem)
{
    // Covers the changes that matter when a value can be replaced by "same as the row before": a
    // repeat, a null between two equal texts, a null next to empty texts, and a new text after
    // them.
    const QVariantList notes{QStringLiteral("A"), QStringLiteral("A"), QVariant(), QStringLiteral("A"), QStringLiteral(""), QStringLiteral(""), QStringLiteral("B")};
    for (qsizetype i = 0; i < notes.size(); ++i) {
        // order_number is the position plus one, so ordering by it brings the rows back in the
        // order of the notes.
        const QString id = seedOne(QStringLiteral("orders"), order({{"order_number", i + 1}, {"customer_note", notes.at(i)}})).value("id").toString();
        // The same note, null included, is stored as the line's item_name, so the embedded read
        // goes through the same sequence as the plain column.
        seed(QStringLiteral("order_items"), {{{"order_id", id}, {"restaurant_id", restaurantId}, {"item_name", notes.at(i)}, {"quantity", 1}}});
    }
    actAs(createMember(restaurantId, QStringLiteral("owner")));
    for (const char* select : {"order_number, customer_note", "*, order_items(item_name)"}) {
        SCOPED_TRACE(select);
        const Rows orders = await(backend().from(QStringLiteral("orders")).select(QLatin1String(select)).order(QStringLiteral("order_number")).execute());
        ASSERT_EQ(orders.size(), notes.size());
        for (qsizetype i = 0; i < notes.size(); ++i) {
            const QVariant note = orders.at(i).value(QStringLiteral("customer_note"));
            // Validity is compared apart from the text because toString() gives an empty string
            // for a null as well, which would hide a null read as an empty text.
            EXPECT_EQ(note.isValid(), notes.at(i).isValid()) << i;
            EXPECT_EQ(note.toString(), notes.at(i).toString()) << i;
            if (note.isValid()) {
                EXPECT_EQ(note.typeId(), QMetaType::QString) << i;
            }
            // Only the second select embeds the lines; for the first one there is nothing more to
            // check.
            if (orders.at(i).contains(QStringLiteral("order_items"))) {
                const QVariant name = orders.at(i).value(QStringLiteral("order_items")).toList().value(0).toMap().value(QStringLiteral("item_name"));
                EXPECT_EQ(name.isValid(), notes.at(i).isValid()) << i;
                EXPECT_EQ(name.toString(), notes.at(i).toString()) << i;
            }
        }
    }
}

// Names cannot be sent as bound values, so the query must check them against the schema. A refusal
// has to quote the offending name, so that the caller can find it.
TEST_F(QueryFormsTest, NamesOutsideTheSchemaAreRefusedByName)
{
    struct Case {
        const char* what;
        // The query is built when the loop calls this, not when the table of cases is filled, so
        // its error arises under the trace of its own case.
        std::function<QCoro::Task<Rows>()> call;
        const char* named;
    };
    // Some texts would change the statement if they were pasted into it: a sort direction inside a
    // column name, a second statement after a semicolon, and a quote inside a JSON key. They must
    // be treated as unknown names and quoted back whole.
    const Case cases[] = {
        {"select column", [&] { return service("orders").select("id, nope").execute(); }, "nope"},
        {"filter column", [&] { return service("orders").eq("nope", 1).execute(); }, "nope"},
        {"order column", [&] { return service("orders").order("created_at desc").execute(); }, "created_at desc"},
        {"table", [&] { return service("no_such_table").execute(); }, "no_such_table"},
        {"relation", [&] { return service("orders").select("id, menu_items(name)").execute(); }, "menu_items"},
        {"spliced select", [&] { return service("orders").select("id; DROP TABLE orders").execute(); }, "; DROP TABLE orders"},
        {"insert column", [&] { return service("orders").insert(order({{"nope", 1}})); }, "nope"},
        {"json key", [&] { return service("audit_logs").jsonEq("metadata", "a') OR 1=1 --", "x").execute(); }, "a') OR 1=1 --"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString error = expectError(c.call());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
    }
    // The orders table still answers, so the spliced DROP TABLE was not run.
    EXPECT_NO_THROW(await(service("orders").execute()));
}

// A caller can rely on the task being unfinished when the call returns, for success and refusal
// alike, and can set up its state before a result arrives.
TEST_F(QueryFormsTest, CallsNeverCompleteInsideTheCall)
{
    QCoro::Task<Rows> task = service(QStringLiteral("orders")).execute();
    EXPECT_FALSE(task.isReady());
    await(std::move(task));
    // The unknown column is not thrown from execute() itself; the error waits in the task and
    // comes out when it is awaited.
    QCoro::Task<Rows> refused = service(QStringLiteral("orders")).select(QStringLiteral("nope")).execute();
    EXPECT_FALSE(refused.isReady());
    EXPECT_THROW(await(std::move(refused)), BackendError);
}

// A table read names each column a row read has, and holds the same values
// of the same types in the same order, through every backend.
// Lines of several orders, stored interleaved, read by their orders' ids:
// the index gives them order by order, the read gives them as stored, each
// with its own values, as rows and as a table alike.
TEST_F(QueryFormsTest, ReadsOfSeveralValuesComeInStoredOrder)
{
    QVariantList orderIds;
    for (int i = 0; i < 3; ++i)
        orderIds << seedOne(QStringLiteral("orders"), order({{"order_number", i + 1}})).value("id");
    Rows lines;
    QStringList stored;
    for (int i = 0; i < 9; ++i) {
        // Deals the lines out in turn, starting with the last order: dish 0 goes to index 2, dish
        // 1 to index 1, dish 2 to index 0, dish 3 to index 2 again. Reading order by order would
        // therefore differ from the stored order.
        const int of = 2 - i % 3;
        stored << QStringLiteral("Dish %1").arg(i);
        lines << Row{{"order_id", orderIds.at(of)}, {"restaurant_id", restaurantId}, {"item_name", stored.last()},
                     {"quantity", 1 + i % 2}, {"variant_name", i % 4 ? QVariant(QStringLiteral("Half")) : QVariant()}};
    }
    seed(QStringLiteral("order_items"), lines);
    actAs(createMember(restaurantId, QStringLiteral("manager")));

    struct Case {
        QVariantList ids;
        QStringList names;
    };
    // The second case names the orders as 2 and then 0, yet expects dishes 0, 2, 3, 5, 6, 8: the
    // order of the filter's list has no say in the order of the rows.
    const Case cases[] = {
        {orderIds, stored},
        {{orderIds.at(2), orderIds.at(0)}, {"Dish 0", "Dish 2", "Dish 3", "Dish 5", "Dish 6", "Dish 8"}},
        {{orderIds.at(1)}, {"Dish 1", "Dish 4", "Dish 7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(QLatin1Char(',')).toStdString());
        Query query = backend().from(QStringLiteral("order_items"));
        // select() and in() change the query object in place, so the three reads below run with
        // the same columns and filter.
        query.select(QStringLiteral("item_name, order_id, quantity, restaurant_id, variant_name")).in(QStringLiteral("order_id"), c.ids);
        const Rows rows = await(query.execute());
        QStringList names;
        for (const Row& row : rows) {
            names << row.value("item_name").toString();
            // Dish names are unique, so the name leads back to the line as it was written, and the
            // other cells are compared with that line.
            const qsizetype at = stored.indexOf(names.last());
            const Row& written = lines.at(at);
            EXPECT_EQ(row.value("order_id"), written.value("order_id")) << at;
            EXPECT_EQ(row.value("quantity"), QVariant(qint64(written.value("quantity").toInt()))) << at;
            EXPECT_EQ(row.value("restaurant_id"), QVariant(restaurantId)) << at;
            // Dishes 0, 4 and 8 were written without a variant. Validity is checked on its own, as
            // a null and an empty text give the same string.
            EXPECT_EQ(row.value("variant_name").isValid(), written.value("variant_name").isValid()) << at;
            EXPECT_EQ(row.value("variant_name").toString(), written.value("variant_name").toString()) << at;
        }
        EXPECT_EQ(names, c.names);
        const RowTable table = await(query.executeTable());
        ASSERT_EQ(table.rowCount, rows.size());
        for (qsizetype r = 0; r < rows.size(); ++r)
            EXPECT_EQ(table.row(r), rows.at(r)) << r;
        // tableDifference() gives an empty text when two tables agree; otherwise the text shows up
        // in the failure message.
        EXPECT_EQ(tableDifference(rowTableOf(await(query.executeColumns())), RowTable::fromRows(rows)), QString());
    }
}

// Cells of every kind the columns hold, at their edges, read by column
// hold what a read of rows holds: whole numbers past a double's precision,
// empty texts beside nulls, texts beyond ASCII, empty and nested lists.
TEST_F(QueryFormsTest, ColumnReadsHoldEdgeValuesOfEveryKind)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    // Combines what could be lost in JSON: a letter beyond ASCII, quotes, a fraction with no exact
    // binary form, and an empty list inside a list.
    const QVariantList nested{QVariantMap{{"id", "c-1"}, {"label", "\u00e9 \"x\""}, {"amount", 0.1}, {"parts", QVariantList{1, QVariantList()}}}};
    struct Case {
        QVariant number;
        QVariant note;
        QVariant subtotal;
        QVariant charges;
        QVariant paid;
    };
    // 9007199254740993 is 2 to the power 53 plus 1, the first whole number a double cannot hold,
    // so a detour through double would change it. 0.1 + 0.2 differs from 0.3 in its last digits,
    // and denorm_min is the smallest positive double. Nulls stand next to empty texts to show that
    // the two stay apart.
    const Case cases[] = {
        {largest, QString(""), 0.0, QVariantList(), true},
        {largest - 1, QVariant(), 1e300, nested, false},
        {qint64(9007199254740993), QStringLiteral("\u0928\u092e\u0938\u094d\u0924\u0947 \U0001F600"), 0.1 + 0.2, nested, true},
        {QVariant(), QString(""), 123456789.125, QVariantList(), false},
        {qint64(1), QStringLiteral(" "), std::numeric_limits<double>::denorm_min(), QVariantList{QVariantMap()}, false},
    };
    Rows orders;
    for (const Case& c : cases)
        orders << order({{"order_number", c.number}, {"customer_note", c.note}, {"subtotal", c.subtotal},
                         {"charges", c.charges}, {"payment_completed", c.paid}});
    seed(QStringLiteral("orders"), orders);
    actAs(createMember(restaurantId, QStringLiteral("manager")));
    // The named columns and "*" are both read, as the set and the order of the columns differ
    // between them.
    for (const char* select : {"order_number, customer_note, subtotal, charges, payment_completed, created_at", "*"}) {
        SCOPED_TRACE(select);
        Query query = backend().from(QStringLiteral("orders"));
        query.select(QLatin1String(select));
        const Rows rows = await(query.execute());
        ASSERT_EQ(rows.size(), qsizetype(std::size(cases)));
        // The row read is the reference: it is turned into a table, and the column read, converted
        // as well, must show no difference.
        EXPECT_EQ(tableDifference(rowTableOf(await(query.executeColumns())), RowTable::fromRows(rows)), QString());
    }
}

// Reads several shapes of query as rows, as a row table and as a column table, and holds the
// tables against the rows. Wide, ranged, embedded and empty results are covered.
TEST_F(QueryFormsTest, TableReadsHoldWhatRowReadsHold)
{
    const QString other = createRestaurant(QStringLiteral("Other Kitchen"));
    const QVariantList charges{QVariantMap{{"id", "c-1"}, {"label", "Packing \"box\""}, {"amount", 20.0}}};
    Rows orders;
    for (int i = 0; i < 7; ++i) {
        // The values vary from row to row: subtotal is a whole number for i = 2 and a fraction
        // elsewhere, the payment method is null for i = 4, and the note for i = 5 has a line
        // break, quotes and characters beyond ASCII.
        orders << order({{"order_number", i + 1},
                         {"status", i % 3 == 0 ? "cancelled" : "served"},
                         {"subtotal", i == 2 ? QVariant(100) : QVariant(99.5 + i)},
                         {"payment_completed", i % 2 == 0},
                         {"payment_method", i == 4 ? QVariant() : QVariant(QStringLiteral("UPI"))},
                         {"customer_note", i == 5 ? QStringLiteral("Line one\nline \"two\" \u00e9\U0001F600") : QString()},
                         {"charges", i % 2 ? QVariant(charges) : QVariant(QVariantList())}});
    }
    // The written rows are kept for their ids, which the order lines need. Indexes 0 and 3 are the
    // orders numbered 1 and 4.
    const Rows written = seed(QStringLiteral("orders"), orders);
    seed(QStringLiteral("orders"), {Row{{"restaurant_id", other}, {"order_type", "dine_in"}, {"order_number", 99}}});
    // Some lines leave out quantity or unit_price, so those cells hold what the store puts there,
    // and the three forms must agree on that too.
    seed(QStringLiteral("order_items"),
         {{{"order_id", written.at(0).value("id")}, {"restaurant_id", restaurantId}, {"item_name", "Dosa"}, {"quantity", 2}},
          {{"order_id", written.at(0).value("id")}, {"restaurant_id", restaurantId}, {"item_name", "Vada"}, {"unit_price", 40.0}},
          {{"order_id", written.at(3).value("id")}, {"restaurant_id", restaurantId}, {"item_name", "Tea"}, {"quantity", 1}}});
    actAs(createMember(restaurantId, QStringLiteral("manager")));

    struct Case {
        const char* select;
        const char* table;
        qint64 from;
        qint64 to; // -1: no range
        qsizetype rows;
    };
    // A range of 2 to 4 includes both ends and gives three rows. The last case asks for positions
    // past the seven orders; it must give an empty result without an error, and the tables must
    // still match.
    const Case cases[] = {
        {"*", "orders", 0, -1, 7},
        {"id, order_number, subtotal, status, payment_method, customer_note, charges", "orders", 2, 4, 3},
        {"order_number, order_items(item_name, quantity, unit_price)", "orders", 0, -1, 7},
        {"item_name, quantity, orders(order_number, charges)", "order_items", 0, -1, 3},
        {"*", "orders", 20, 29, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.table) + " " + c.select);
        Query query = backend().from(QLatin1String(c.table));
        // Both columns are unique among the rows this member can read, so repeated reads come in
        // the same order and can be compared row by row.
        query.select(QLatin1String(c.select)).order(QLatin1String(c.table) == QLatin1String("orders") ? "order_number" : "item_name");
        if (c.to >= 0)
            query.range(c.from, c.to);
        const Rows rows = await(query.execute());
        const RowTable table = await(query.executeTable());
        ASSERT_EQ(rows.size(), c.rows);
        EXPECT_EQ(tableDifference(table, RowTable::fromRows(rows)), QString());
        EXPECT_EQ(tableDifference(rowTableOf(await(query.executeColumns())), RowTable::fromRows(rows)), QString());
        // Checks the table's row() accessor as well, which the comparison of whole tables does not
        // call from here.
        for (qsizetype r = 0; r < rows.size(); ++r)
            EXPECT_EQ(table.row(r), rows.at(r)) << r;
    }
}

// A read by column of many rows: texts that repeat (near or apart), that
// stop repeating, nulls among them, hold what the table of rows holds.
TEST_F(QueryFormsTest, ColumnReadsOfManyRowsHoldWhatRowReadsHold)
{
    Rows orders;
    for (int i = 0; i < 300; ++i) {
        // Rows 0, 37, 74 and so on have no note. Below 150 three texts take turns, so equal ones
        // lie three rows apart; from 150 on each note is new. This covers the switch from a column
        // of repeats to one of distinct texts within one read.
        const QVariant note = i % 37 == 0 ? QVariant()
            : i < 150                     ? QVariant(QStringLiteral("Note %1").arg(i % 3))
                                          : QVariant(QStringLiteral("Note %1 \u00e9").arg(i));
        orders << order({{"order_number", i + 1},
                         {"customer_note", note},
                         {"order_type", i % 4 ? "dine_in" : "delivery"},
                         {"payment_completed", i % 5 == 0},
                         {"payment_method", i % 7 ? QVariant(QStringLiteral("UPI")) : QVariant()},
                         {"subtotal", 10.25 * i}});
    }
    seed(QStringLiteral("orders"), orders);
    actAs(createMember(restaurantId, QStringLiteral("manager")));
    Query query = backend().from(QStringLiteral("orders"));
    query.select(QStringLiteral("id, order_number, customer_note, order_type, payment_completed, payment_method, subtotal, created_at"))
        .order(QStringLiteral("order_number"));
    // The row table is the reference here; the count of 300 makes sure that two empty results are
    // not taken for agreement.
    const RowTable table = await(query.executeTable());
    ASSERT_EQ(table.rowCount, 300);
    EXPECT_EQ(tableDifference(rowTableOf(await(query.executeColumns())), table), QString());
}

// Texts that come back apart (never in the row before) among many
// others: the SQLite store's read by column makes each distinct text once
// and the cells that hold it share that string; elsewhere shared cells are
// at least equal.
TEST_F(QueryFormsTest, ColumnReadsShareEachRepeatedTextOnce)
{
    Rows orders;
    // 7 and 90 have no common divisor, so i * 7 % 90 runs through 90 different notes before it
    // repeats: rows 0, 90, 180, 270 and 360 hold "Note 0". Neighbouring rows always differ, so
    // sharing cannot come from a look at the row before.
    for (int i = 0; i < 400; ++i)
        orders << order({{"order_number", i + 1}, {"customer_note", QStringLiteral("Note %1").arg(i * 7 % 90)}});
    seed(QStringLiteral("orders"), orders);
    actAs(createMember(restaurantId, QStringLiteral("manager")));
    const ColumnTable columns = await(backend().from("orders").select("order_number, customer_note").order("order_number").executeColumns());
    ASSERT_EQ(columns.rowCount, 400);
    const ColumnTable::Column& notes = columns.columns.at(columns.columnIndex(u"customer_note"));
    // Sharing in full is demanded only of the SQLite store running in this process; the pairs of
    // the other stores are checked in one direction only.
    const bool sqliteInProcess = !remoteBackendWanted() && qEnvironmentVariableIsEmpty("KOBU_TEST_POSTGRES");
    for (int i = 0; i < 400; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(notes.cell(i), ColumnTable::Cell::Text);
        EXPECT_EQ(notes.textAt(i), QStringLiteral("Note %1").arg(i * 7 % 90));
        for (int j = 0; j < i; ++j) {
            // Compares addresses, not texts: textAt() returns a reference, and cells that share a
            // string refer to the same object.
            const bool shared = &notes.textAt(i) == &notes.textAt(j);
            // A shared string must mean equal notes on every store. For the SQLite store the
            // reverse is checked too: rows 0 and 90 must share, rows 0 and 1 must not.
            if (shared || sqliteInProcess)
                EXPECT_EQ(shared, i * 7 % 90 == j * 7 % 90) << j;
        }
    }
}

// Rows that share a JSON text, next to each other or apart, each read back
// the value written, through rows, tables and embedded rows.
TEST_F(QueryFormsTest, RepeatedJsonTextsReadBackAsWritten)
{
    const QVariantMap packing{{"id", "c-1"}, {"label", "Packing"}, {"amount", 20.0}};
    // This local hides the fixture's service() for the rest of the test; the reads below go
    // through backend().
    const QVariantMap service{{"id", "c-2"}, {"label", "Service \"10%\""}, {"amount", 12.5}, {"taxable", true}};
    // The first list stands at rows 0, 2 and 7 and the second at rows 1 and 5, so repeats are
    // apart, with an empty list and a list holding both entries between them.
    const QVariantList patterns[] = {
        {packing},
        {service},
        {packing},
        {},
        {packing, service},
        {service},
        {QVariantMap{{"id", "c-3"}, {"label", "Nested"}, {"amount", 1.0}, {"parts", QVariantList{1, "two", QVariantMap{{"k", "v"}}}}}},
        {packing},
    };
    Rows orders;
    for (qsizetype i = 0; i < std::size(patterns); ++i)
        orders << order({{"order_number", i + 1}, {"charges", patterns[i]}});
    const Rows written = seed(QStringLiteral("orders"), orders);
    Rows lines;
    // One line for each order, so the embedded read returns as many rows as there are patterns.
    for (const Row& stored : written)
        lines << Row{{"order_id", stored.value("id")}, {"restaurant_id", restaurantId}, {"item_name", "Tea"}};
    seed(QStringLiteral("order_items"), lines);
    actAs(createMember(restaurantId, QStringLiteral("manager")));

    // Both sides are brought to JSON text, so a difference anywhere inside the nested lists and
    // maps shows up in one comparison.
    const auto json = [](const QVariant& value) { return QJsonDocument(QJsonValue::fromVariant(value).toArray()).toJson(); };
    const Rows rows = await(backend().from("orders").select("order_number, charges").order("order_number").execute());
    const RowTable table = await(backend().from("orders").select("order_number, charges").order("order_number").executeTable());
    const ColumnTable columns = await(backend().from("orders").select("order_number, charges").order("order_number").executeColumns());
    ASSERT_EQ(columns.rowCount, qsizetype(std::size(patterns)));
    const ColumnTable::Column& chargeCells = columns.columns.at(columns.columnIndex(u"charges"));
    const Rows embedded = await(backend().from("order_items").select("item_name, orders(order_number, charges)").execute());
    ASSERT_EQ(rows.size(), qsizetype(std::size(patterns)));
    ASSERT_EQ(table.rowCount, qsizetype(std::size(patterns)));
    ASSERT_EQ(embedded.size(), qsizetype(std::size(patterns)));
    const qsizetype chargesAt = table.columnIndex(u"charges");
    for (qsizetype i = 0; i < std::size(patterns); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(json(rows.at(i).value("charges")), json(patterns[i]));
        EXPECT_EQ(json(table.at(i, chargesAt)), json(patterns[i]));
        EXPECT_TRUE(sameTypedValue(chargeCells.value(i), table.at(i, chargesAt)));
        // Cells that share a value hold equal lists; the store's own read
        // makes one value per distinct list, however far apart its rows.
        for (qsizetype j = 0; j < i; ++j) {
            // Cells with the same index refer to the same stored value in the column table. Rows
            // 0, 2 and 7 should have one index, rows 0 and 1 different ones.
            const bool shared = chargeCells.otherIndexAt(i) == chargeCells.otherIndexAt(j);
            // Where the store is not remote, equal lists must also share their value; a remote one
            // need only keep shared cells equal.
            if (shared || !remoteBackendWanted())
                EXPECT_EQ(shared, patterns[i] == patterns[j]) << j;
        }
        const QVariantMap parent = embedded.at(i).value("orders").toMap();
        // The embedded read sets no order, so the pattern is found through the parent's
        // order_number, which was written as index plus one.
        const qsizetype number = parent.value("order_number").toLongLong();
        // Guards the index below: a missing number reads as 0 and would lead to patterns[-1].
        ASSERT_GE(number, 1);
        EXPECT_EQ(json(parent.value("charges")), json(patterns[number - 1]));
    }
}

// "column::text" gives a JSON column as the text it is stored as (a JSON
// object keeps its keys' order there, a map sorts them), in rows, tables and
// embedded rows alike; the other columns keep their kinds.
TEST_F(QueryFormsTest, AJsonColumnReadAsTextIsItsStoredText)
{
    // The label is given before the amount, but a QVariantMap sorts its keys, so the stored text
    // has the amount first.
    const Row written = seedOne(QStringLiteral("orders"),
                                order({{"order_number", 7}, {"charges", QVariantList{QVariantMap{{"label", "Packing"}, {"amount", 20.5}}}}}));
    seedOne(QStringLiteral("order_items"), {{"order_id", written.value("id")}, {"restaurant_id", restaurantId}, {"item_name", "Tea"}});
    actAs(createMember(restaurantId, QStringLiteral("manager")));
    const QString stored = QStringLiteral(R"([{"amount":20.5,"label":"Packing"}])");
    const QString columns = QStringLiteral("order_number, charges::text, created_at::text");
    const Row row = await(backend().from("orders").select(columns).single());
    EXPECT_EQ(row.value("charges"), stored);
    EXPECT_EQ(row.value("order_number"), QVariant(qint64(7)));
    // A timestamp is given as text anyway, so "::text" must leave it as it was in the written row.
    EXPECT_EQ(row.value("created_at"), written.value("created_at"));
    const RowTable table = await(backend().from("orders").select(columns).executeTable());
    ASSERT_EQ(table.rowCount, 1);
    EXPECT_EQ(table.row(0), row);
    const Row line = await(backend().from("order_items").select("item_name, orders(charges::text)").single());
    EXPECT_EQ(line.value("orders").toMap().value("charges"), stored);

    struct Refused {
        const char* what;
        std::function<QCoro::Task<Rows>()> call;
        const char* named;
    };
    // The suffix is taken only where it has a meaning: another type, a number column and the
    // answer of an update are refused, and the message names the column.
    const Refused refused[] = {
        {"another type", [&] { return backend().from("orders").select("id, charges::jsonb").execute(); }, "charges::jsonb"},
        {"a number", [&] { return backend().from("orders").select("order_number::text").execute(); }, "order_number"},
        {"a write's answer", [&] { return backend().from("orders").select("id, charges::text").eq("order_number", 7).update({{"order_number", 8}}); },
         "charges"},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.what);
        const QString error = expectError(c.call());
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.named))) << error.toStdString();
    }
    // The refused update must not have been carried out before the refusal: the order still has
    // number 7 and not 8.
    EXPECT_EQ(await(service("orders").select("order_number").single()).value("order_number"), QVariant(qint64(7)));
}

// A missing procedure is told apart from other failures by PGRST202, PostgREST's code for a
// function it cannot find.
TEST_F(QueryFormsTest, UnknownProcedureGivesItsCode)
{
    try {
        await(store().service().rpc(QStringLiteral("no_such_procedure")));
        FAIL();
    } catch (const BackendError& error) {
        EXPECT_EQ(error.code(), QStringLiteral("PGRST202"));
        EXPECT_TRUE(error.message().contains(QStringLiteral("no_such_procedure")));
    }
}

// The process's resident memory in MB, once the allocator gave back what
// it holds free.
qint64 residentMb()
{
    // Freed memory that the allocator keeps still counts as resident; handing it back first makes
    // two measurements comparable.
    malloc_trim(0);
    QFile status(QStringLiteral("/proc/self/status"));
    // Gives 0 where the file cannot be read, as on systems without /proc.
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The line looks like "VmRSS:   51200 kB". Cutting the six characters of the label,
        // trimming and taking the first word leaves 51200, which is 50 MB.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
    }
    return 0;
}

// A client's reads each filter by a list of a length of its own, so each
// makes a statement text of its own: the store keeps no more of those than
// a bound, on every store.
TEST_F(QueryFormsTest, StatementsOfReadsOfEveryShapeAreKeptWithinABound)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer keeps freed memory, so the process's memory says nothing of what the store keeps";
#endif
    // Filters by the numbers 0 to values - 1, so the length of the list alone sets the shape of
    // the statement. The test adds no orders, so the reads come back empty and the rows themselves
    // take no memory.
    const auto read = [this](int values) {
        QVariantList numbers;
        for (int i = 0; i < values; ++i)
            numbers << qint64(i);
        return service(QStringLiteral("orders")).select(QStringLiteral("id")).in(QStringLiteral("order_number"), numbers).execute();
    };
    // One read of nearly the same size comes before the first measurement, so that memory taken
    // once, on first use, is not counted as growth.
    await(read(40000));
    const qint64 before = residentMb();
    // One hundred lengths, from 40001 to 40100, and thus one hundred statements of which no two
    // are alike.
    for (int values = 40001; values <= 40100; ++values)
        EXPECT_TRUE(await(read(values)).isEmpty());
    const qint64 after = residentMb();
    std::printf("100 reads of different shapes: %lld MB before, %lld MB after\n", before, after);
    // The limit is on the growth between the two measurements, in MB, not on the size of the
    // process.
    EXPECT_LT(after - before, 56);
}

// Writes to a store on disk, copies it while it is open, and then opens both files afresh; each
// must hold the same five orders.
TEST(EmbeddedFileStore, KeepsRowsAcrossOpensAndBacksUpWhileOpen)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The data folder does not exist yet in the new temporary folder, so opening the store has to
    // create it.
    const QString path = folder.filePath(QStringLiteral("data/kobu.sqlite3"));
    const QString backupPath = folder.filePath(QStringLiteral("copy.sqlite3"));
    {
        // Lives in a block of its own, so the store is closed before the files are opened again
        // below.
        EmbeddedBackend backend(path);
        EXPECT_GE(backend.schemaVersion(), 2);
        const QString restaurantId = await(backend.service().from("restaurants").insert(Row{{"name", "A"}, {"slug", "a"}})).value(0).value("id").toString();
        Rows orders;
        for (int i = 0; i < 5; ++i)
            orders.append({{"restaurant_id", restaurantId}, {"order_number", i + 1}});
        await(backend.service().from("orders").insert(orders));
        // SQLite keeps a "-wal" file beside a database in write-ahead mode. Recent rows may still
        // be there and not in the main file, so copying the main file alone could miss them.
        EXPECT_TRUE(QFile::exists(path + QStringLiteral("-wal")));
        await(backend.backupTo(backupPath));
        // A backup does not replace an existing file: the second call to the same path must fail,
        // and the copy is still checked below.
        EXPECT_THROW(await(backend.backupTo(backupPath)), BackendError);
    }
    for (const QString& file : {path, backupPath}) {
        SCOPED_TRACE(file.toStdString());
        // Opened as a store of its own, so the backup must be a complete database and not just a
        // file with the right name.
        EmbeddedBackend reopened(file);
        const Rows orders = await(reopened.service().from("orders").select("order_number").execute());
        ASSERT_EQ(orders.size(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(orders.at(i).value("order_number"), qint64(i + 1));
    }
}

// The copy holds password hashes, sessions and invitation codes, like the
// database itself; the operator's mask would leave it readable to all.
TEST(EmbeddedFileStore, TheToolsBackupIsReadableByItsOwnerOnly)
{
    if (remoteBackendWanted())
        GTEST_SKIP() << "the tool opens the store itself";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString postgres = qEnvironmentVariable("KOBU_TEST_POSTGRES");
    // The tool works on the PostgreSQL database if the environment names one, and otherwise on an
    // SQLite file in the temporary folder.
    const QString database = postgres.isEmpty() ? folder.filePath(QStringLiteral("kobu.sqlite3")) : postgres;
    const QString copy = folder.filePath(QStringLiteral("copy"));
    // With mask 022 a file created in the ordinary way gets mode 0644, so 0600 can come only from
    // the tool itself. The mask must be set before the start, because a child process inherits it.
    const mode_t mask = ::umask(022);
    QProcess tool;
    // Starts from the current environment, so the tool keeps what else it needs from there, and
    // adds the database to open.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KOBU_DATABASE"), database);
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral(KOBU_BACKEND_TOOL), {QStringLiteral("backup"), copy});
    // The result is kept instead of asserted at once: a failing ASSERT returns from the test, and
    // the mask, which belongs to the whole process, has to be restored first.
    const bool finished = tool.waitForFinished(60000);
    ::umask(mask);
    ASSERT_TRUE(finished);
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    // The word struct is needed because stat is also the name of the function called below.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
    // The mask 0777 leaves the permission bits and drops the file type. 0600 allows the owner to
    // read and write and gives nobody else access.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_GT(info.st_size, 0);
    // Written whole: the copy opens as a store (a script of the tables on PostgreSQL).
    if (postgres.isEmpty()) {
        EmbeddedBackend reopened(copy);
        EXPECT_GE(reopened.schemaVersion(), 2);
    } else {
        // On PostgreSQL the copy is a script and cannot be opened as a store, so the definition of
        // one known table is looked for instead.
        QFile script(copy);
        ASSERT_TRUE(script.open(QIODevice::ReadOnly));
        EXPECT_TRUE(script.readAll().contains("CREATE TABLE public.auth_users"));
    }
}

// The path is an existing folder, which cannot be opened as a database file. The error must come
// from the constructor, so that no half-opened store is left to work with.
TEST(EmbeddedFileStore, UnopenablePathIsAnError)
{
    QTemporaryDir folder;
    EXPECT_THROW(EmbeddedBackend(folder.path()), BackendError);
}

} // namespace
} // namespace kobu::test
