/*
 * Exercises the embedded store at two levels: SQL run through kept statements against SQLite, and
 * rows packed into PackedRows and read back. The store tests send a lambda through onStore, which
 * runs it with a StoreTransaction and hands its QVariant back for checking on the test's side. The
 * cache test skips the store and drives StatementCache on an in-memory database of its own. The
 * packed tests fill PackedRows with append or cell by cell, then compare what unpack, appendJson
 * and unpackTable give for the same rows. Cell by cell, beginRow states the number of cells, and
 * each cell is a writeKey followed by one value or a repeat.
 */
#include "tests/support/backend_fixture.h"
#include "tests/support/row_tables.h"

#include "backend/embedded/packed_rows.h"
#include "backend/embedded/store.h"
#include "backend/remote/wire_format.h"

#include <QJsonDocument>

#include <sqlite3.h>

namespace kobu::test {
namespace {

class StoreStatementTest : public BackendFixture {
protected:
    // Runs body on the store's thread inside one transaction as the store.
    QVariant onStore(const std::function<QVariant(StoreTransaction&)>& body)
    {
        // The tests pass lambdas that capture locals by reference and use the result at once, so
        // they rely on body having finished when this returns. The second argument of the callback
        // is dropped.
        return store().runAsStoreNow([body](StoreTransaction& transaction, const QVariantMap&) { return body(transaction); });
    }
};

TEST_F(StoreStatementTest, KeptStatementFollowsASchemaChange)
{
    // The same text must be used before and after the ALTER, since the test is about a statement
    // prepared for the old table being run again on the new one.
    const QString selectAll = QStringLiteral("SELECT * FROM kept_probe");
    onStore([&](StoreTransaction& t) {
        t.sql(QStringLiteral("CREATE TABLE kept_probe (a INTEGER)"));
        t.sql(QStringLiteral("INSERT INTO kept_probe (a) VALUES (?)"), {1});
        StoreStatement before = t.sql(selectAll);
        EXPECT_TRUE(before.next());
        // The table has one column here, so index 1 lies past the end and reads as an invalid
        // QVariant. This is the state the ALTER has to change.
        EXPECT_FALSE(before.value(1).isValid());
        return QVariant();
    });
    // The schema changes in a call of its own, after the first statement has gone out of scope, so
    // no rowset is open on the table at that moment.
    onStore([&](StoreTransaction& t) {
        t.sql(QStringLiteral("ALTER TABLE kept_probe ADD COLUMN b TEXT DEFAULT 'added'"));
        return QVariant();
    });
    // The row was inserted before column b existed, so SQLite supplies the default 'added' for it.
    // If the kept statement still had its old column list, value(1) would be invalid, as it would
    // be with no row at all, and the comparison below would fail.
    const QVariant added = onStore([&](StoreTransaction& t) {
        StoreStatement after = t.sql(selectAll);
        return after.next() ? after.value(1) : QVariant();
    });
    EXPECT_EQ(added, QVariant(QStringLiteral("added")));
}

TEST_F(StoreStatementTest, SameTextOpenTwiceReadsBothRowsets)
{
    const QVariant pairs = onStore([](StoreTransaction& t) {
        t.sql(QStringLiteral("CREATE TABLE nested_probe (n INTEGER)"));
        for (int n = 1; n <= 3; ++n)
            t.sql(QStringLiteral("INSERT INTO nested_probe (n) VALUES (?)"), {n});
        const QString text = QStringLiteral("SELECT n FROM nested_probe WHERE n >= ? ORDER BY n");
        QStringList seen;
        // This rowset stays open while the loop runs the same text again with another bound value.
        // Were both to share one prepared statement, binding and resetting it for the inner run
        // would lose the outer position.
        StoreStatement outer = t.sql(text, {1});
        while (outer.next()) {
            const qint64 n = outer.value(0).toLongLong();
            // The lower bound is the outer row's n: n = 1 reads 1, 2, 3, then n = 2 reads 2, 3,
            // and n = 3 reads just 3. That gives the six pairs expected below, in this order.
            StoreStatement inner = t.sql(text, {n});
            while (inner.next())
                seen << QStringLiteral("%1:%2").arg(n).arg(inner.value(0).toLongLong());
        }
        return QVariant(seen);
    });
    EXPECT_EQ(pairs.toStringList(), QStringList({"1:1", "1:2", "1:3", "2:2", "2:3", "3:3"}));
}

TEST_F(StoreStatementTest, ValuesAndWriteFactsComeBackAsTheDriverGaveThem)
{
    onStore([](StoreTransaction& t) {
        t.sql(QStringLiteral("CREATE TABLE kinds_probe (i INTEGER, r REAL, s TEXT, b BLOB, z TEXT)"));
        // The integer needs more than 32 bits, the text is not ASCII, and the blob has an explicit
        // length. The empty QVariant is bound as NULL.
        StoreStatement written = t.sql(QStringLiteral("INSERT INTO kinds_probe (i, r, s, b, z) VALUES (?, ?, ?, ?, ?)"),
                                       {qint64(1) << 40, 2.5, QStringLiteral("chá"), QByteArray("\x01\x02", 2), QVariant()});
        EXPECT_EQ(written.numRowsAffected(), 1);
        EXPECT_GT(written.lastInsertId(), 0);
        StoreStatement row = t.sql(QStringLiteral("SELECT i, r, s, b, z, ? FROM kinds_probe"), {true});
        EXPECT_TRUE(row.next());
        EXPECT_EQ(row.value(0), QVariant(qint64(1) << 40));
        // The type is checked rather than the value, because QVariant compares numbers of
        // different types by value and would accept another numeric type.
        EXPECT_EQ(row.value(1).typeId(), QMetaType::Double);
        EXPECT_EQ(row.value(2), QVariant(QStringLiteral("chá")));
        EXPECT_EQ(row.value(3), QVariant(QByteArray("\x01\x02", 2)));
        EXPECT_TRUE(row.value(4).isNull());
        // SQLite has no boolean storage class, so true bound to the ? is read back as the integer
        // 1. The Bool reading comes from valueAs, which is told the column kind.
        EXPECT_EQ(row.value(5), QVariant(qint64(1)));
        EXPECT_EQ(row.valueAs(0, ColumnKind::Bool), QVariant(true));
        // Text that is no number is read as an Int here. The test does not fix the outcome, just
        // that valueAs and readValue agree on it.
        EXPECT_EQ(row.valueAs(2, ColumnKind::Int), readValue(ColumnKind::Int, row.value(2)));
        EXPECT_FALSE(row.next());
        return QVariant();
    });
}

// Texts of a kept statement go over from a buffer it keeps between runs:
// longer and shorter texts, several in one row, and those that are not
// ASCII or are empty each arrive as sent.
TEST_F(StoreStatementTest, TextsArriveAsSentRunAfterRun)
{
    // Each row has its long and short texts in different places, so a buffer slot is refilled with
    // a text of another length on the next run. The null QString in the third row and the empty
    // one in the second are both expected to be stored as text.
    const QList<QVariantList> rows{
        {QStringLiteral("a-long-ascii-id-0123456789abcdef"), QStringLiteral("x"), 7},
        {QStringLiteral("chá"), QStringLiteral("short"), QStringLiteral("")},
        {QString(), QStringLiteral("aéb"), QStringLiteral("😀 tail")},
        {QStringLiteral("s"), QStringLiteral("second-long-ascii-text-after-short-ones"), QVariant()},
    };
    const QVariant read = onStore([&](StoreTransaction& t) {
        // The columns have no declared type, so SQLite converts nothing on insert and typeof
        // reports what was bound. A TEXT column would turn the 7 into '7' and hide a wrong
        // binding.
        t.sql(QStringLiteral("CREATE TABLE texts_probe (a, b, c)"));
        for (const QVariantList& row : rows)
            t.sql(QStringLiteral("INSERT INTO texts_probe (a, b, c) VALUES (?, ?, ?)"), row);
        QVariantList all;
        // Rowid order is insertion order here, so the row at index i can be compared with
        // rows.at(i).
        StoreStatement back = t.sql(QStringLiteral("SELECT a, typeof(a), b, c, typeof(c) FROM texts_probe ORDER BY rowid"));
        while (back.next())
            all.append(QVariant(QVariantList{back.value(0), back.value(1), back.value(2), back.value(3), back.value(4)}));
        return QVariant(all);
    });
    const QVariantList all = read.toList();
    ASSERT_EQ(all.size(), rows.size());
    const QStringList types{QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("text")};
    // A null QString and an invalid QVariant both give an empty string from toString, so the type
    // names are what tells a stored empty text from NULL.
    const QStringList lastTypes{QStringLiteral("integer"), QStringLiteral("text"), QStringLiteral("text"), QStringLiteral("null")};
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QVariantList got = all.at(i).toList();
        EXPECT_EQ(got.at(0).toString(), rows.at(i).at(0).toString()) << i;
        EXPECT_EQ(got.at(1).toString(), types.at(i)) << i;
        EXPECT_EQ(got.at(2).toString(), rows.at(i).at(1).toString()) << i;
        EXPECT_EQ(got.at(3).toString(), rows.at(i).at(2).toString()) << i;
        EXPECT_EQ(got.at(4).toString(), lastTypes.at(i)) << i;
    }
}

TEST_F(StoreStatementTest, FailuresCarryTheirCodeAndLeaveTheStatementUsable)
{
    const QString insert = QStringLiteral("INSERT INTO unique_probe (k) VALUES (?)");
    onStore([&](StoreTransaction& t) {
        t.sql(QStringLiteral("CREATE TABLE unique_probe (k TEXT UNIQUE)"));
        t.sql(insert, {QStringLiteral("a")});
        // The exception is caught inside the transaction's lambda, so the statements after it go
        // on in the same transaction.
        try {
            t.sql(insert, {QStringLiteral("a")});
            ADD_FAILURE() << "a duplicate was accepted";
        } catch (const BackendError& error) {
            // 23505 is the SQLSTATE for a unique violation, so callers see that code rather than
            // an SQLite result code.
            EXPECT_EQ(error.code(), QStringLiteral("23505"));
        }
        // The text that has just failed is run again with a new value, which works only if the
        // failed run left the kept statement reset.
        t.sql(insert, {QStringLiteral("b")});
        // The missing value must not pass as NULL: UNIQUE lets NULL through in SQLite, and the
        // count below would then be 3 instead of 2.
        EXPECT_THROW(t.sql(insert), BackendError); // one value short
        EXPECT_THROW(t.sql(QStringLiteral("SELECT nope FROM unique_probe")), BackendError);
        StoreStatement count = t.sql(QStringLiteral("SELECT COUNT(*) FROM unique_probe"));
        EXPECT_TRUE(count.next());
        EXPECT_EQ(count.value(0), QVariant(qint64(2)));
        return QVariant();
    });
}

TEST(StatementCacheTest, EvictsIdleStatementsOnlyAndKeepsWorking)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    {
        // The cache and its statements live in this inner block so that they are destroyed before
        // the database is closed.
        StatementCache cache(db, 2);
        // One row of two is read and the statement is left open, so it is in use through the whole
        // loop and has a row left to prove it at the end.
        StoreStatement open = cache.run(QStringLiteral("SELECT 1 UNION ALL SELECT 2"));
        ASSERT_TRUE(open.next());
        for (int round = 0; round < 3; ++round) {
            // Four different texts per round are more than the 2 the cache was given, and the
            // later rounds ask for the same texts again. For n = 3 in round 2 the query is SELECT
            // 3 + ? with 2 bound, giving 5.
            for (int n = 0; n < 4; ++n) {
                StoreStatement value = cache.run(QStringLiteral("SELECT %1 + ?").arg(n), {round});
                ASSERT_TRUE(value.next());
                EXPECT_EQ(value.value(0).toLongLong(), n + round);
            }
        }
        // The statement open all along was never taken from under it.
        ASSERT_TRUE(open.next());
        EXPECT_EQ(open.value(0).toLongLong(), 2);
    }
    // sqlite3_close answers SQLITE_BUSY while prepared statements remain, so SQLITE_OK also shows
    // that the cache finalized what it had prepared, evicted or not.
    EXPECT_EQ(sqlite3_close(db), SQLITE_OK);
}

} // namespace
} // namespace kobu::test

namespace kobu::test {
namespace {

TEST(PackedRowsTest, RowsComeBackWithTheirValuesAndTypes)
{
    const QVariantMap nested{{"list", QVariantList{qint64(1), 2.5, QVariant::fromValue(nullptr), QString()}},
                             {"flag", false}};
    // The null kinds are kept apart on purpose: an invalid QVariant, a null that still has the
    // QString type, and an empty string that is not null. The second row has other keys than the
    // first.
    const Rows rows{Row{{"id", "a"}, {"n", qint64(7)}, {"r", 1.5}, {"on", true}, {"none", QVariant()},
                        {"typed_null", QVariant(QMetaType::fromType<QString>())}, {"json", nested},
                        {"bytes", QByteArray("\x00\x01", 2)}, {"empty", QString("")}},
                    Row{{"id", "b"}, {"other", QVariantList{}}}};
    PackedRows packed;
    packed.append(rows);
    const Rows back = packed.unpack();
    ASSERT_EQ(back, rows);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        for (auto it = rows.at(i).constBegin(); it != rows.at(i).constEnd(); ++it) {
            const QVariant value = back.at(i).value(it.key());
            // Equality of the rows is not enough, since QVariant finds an integer and a double of
            // the same value equal. Type and nullness are therefore compared cell by cell.
            EXPECT_EQ(value.typeId(), it.value().typeId()) << it.key().toStdString();
            EXPECT_EQ(value.isNull(), it.value().isNull()) << it.key().toStdString();
        }
    }
    // QString also treats a null and an empty string as equal, so this needs a check of its own.
    EXPECT_FALSE(back.at(0).value("empty").toString().isNull());
}

TEST(PackedRowsTest, RepeatedTextsAreTheRowBeforesValue)
{
    PackedRows packed;
    const int id = packed.keyId("restaurant_id");
    const QByteArray text("r-1");
    for (int row = 0; row < 3; ++row) {
        packed.beginRow(1);
        packed.writeKey(id);
        // The first row has to write the text, as there is no earlier value for a repeat to stand
        // for.
        if (row == 0)
            packed.writeUtf8(text.constData(), int(text.size()));
        else
            packed.writeRepeat();
    }
    const Rows back = packed.unpack();
    ASSERT_EQ(back.size(), 3);
    for (const Row& row : back)
        EXPECT_EQ(row.value("restaurant_id"), QVariant(QStringLiteral("r-1")));
}

// A repeat stands for the value its key had last, also when the rows
// between had other keys, keys out of order, or changed keys part way.
TEST(PackedRowsTest, RepeatsHoldAcrossRowsOfOtherKeys)
{
    struct Cell {
        const char* key;
        QVariant value; // invalid: a repeat
    };
    const QVariant repeat;
    // In "other key part way" the third row has c where b was. The fourth row's repeat of b must
    // reach past it to "x" from the first row, while the fifth row's repeat of a is the 3 of the
    // fourth, not the 2 before it.
    const struct {
        const char* name;
        QList<QList<Cell>> rows;
    } cases[] = {
        {"alike", {{{"a", 1}, {"b", "x"}}, {{"a", 2}, {"b", repeat}}, {{"a", repeat}, {"b", "y"}}}},
        {"other key part way",
         {{{"a", 1}, {"b", "x"}}, {{"a", 2}, {"b", repeat}}, {{"a", repeat}, {"c", "y"}}, {{"a", 3}, {"b", repeat}},
          {{"a", repeat}, {"b", repeat}}}},
        {"other first key", {{{"a", 1}, {"b", 2}}, {{"c", 3}, {"d", 4}}, {{"a", repeat}, {"b", repeat}}}},
        {"fewer keys", {{{"a", 1}, {"b", 2}}, {{"a", repeat}}, {{"a", 5}, {"b", repeat}}, {{"a", repeat}, {"b", repeat}}}},
        {"more keys", {{{"b", "x"}}, {{"a", 1}, {"b", repeat}, {"c", 2}}, {{"a", repeat}, {"b", "z"}, {"c", repeat}}}},
        {"out of order", {{{"b", 1}, {"a", 2}}, {{"b", repeat}, {"a", repeat}}, {{"a", repeat}, {"b", 7}}, {{"a", 8}, {"b", repeat}}}},
    };
    for (const auto& c : cases) {
        PackedRows packed;
        Rows expected;
        // Models the rule under test: the last value written for each key, kept across the rows of
        // one case and not cleared when a row lacks the key.
        QVariantMap last;
        for (const QList<Cell>& cells : c.rows) {
            packed.beginRow(int(cells.size()));
            Row row;
            for (const Cell& cell : cells) {
                packed.writeKey(packed.keyId(QString::fromLatin1(cell.key)));
                // An invalid value marks a repeat in the table of cases, so a null cell cannot be
                // expressed there.
                if (cell.value.isValid()) {
                    packed.writeValue(cell.value);
                    last.insert(QString::fromLatin1(cell.key), cell.value);
                } else {
                    packed.writeRepeat();
                }
                row.insert(QString::fromLatin1(cell.key), last.value(QString::fromLatin1(cell.key)));
            }
            expected.append(row);
        }
        Rows back = packed.unpack();
        EXPECT_EQ(back, expected) << c.name;
        // Each row is a map of its own.
        if (back.size() > 1) {
            // Unpacked rows may share data until one is changed. Writing to the first must leave
            // the others as they were, even where their values came from repeats.
            back.first().insert(QStringLiteral("a"), QStringLiteral("changed"));
            EXPECT_EQ(back.mid(1), expected.mid(1)) << c.name;
        }
    }
}

// The JSON written straight from packed rows is the text the unpacked rows
// give, and any JSON reader reads it.
TEST(PackedRowsTest, JsonTextIsThatOfTheUnpackedRows)
{
    const QVariantMap nested{{"list", QVariantList{qint64(1), 2.5, QVariant(), QStringLiteral("x\"y")}}, {"flag", false}};
    const Rows rows{Row{{"id", "a"}, {"n", qint64(-7)}, {"whole", 3.0}, {"r", 0.1}, {"on", true}, {"none", QVariant()},
                        {"typed_null", QVariant(QMetaType::fromType<QString>())}, {"json", nested},
                        {"quote", QStringLiteral("say \"hi\"\\ \n\t\u0001 naïve ₹")}, {"when", QDateTime(QDate(2026, 12, 15), QTime(8, 30), Qt::UTC)},
                        {"empty", QString("")}, {"lines", QVariantList{QVariantMap{{"a", qint64(1)}}, QVariantMap{}}}},
                    Row{{"id", "b"}, {"other", QVariantList{}}}};
    PackedRows packed;
    packed.append(rows);
    // Texts the store packs as read, with repeats of the row before.
    const int id = packed.keyId("restaurant_id");
    const int name = packed.keyId("name");
    const QByteArray restaurant("r-1");
    for (int row = 0; row < 3; ++row) {
        packed.beginRow(2);
        packed.writeKey(id);
        if (row == 0)
            packed.writeUtf8(restaurant.constData(), int(restaurant.size()));
        else
            packed.writeRepeat();
        packed.writeKey(name);
        const QByteArray text = QByteArray("Dosa \"") + QByteArray::number(row) + '"';
        packed.writeUtf8(text.constData(), int(text.size()));
    }
    QByteArray direct;
    packed.appendJson(direct);
    QByteArray unpacked;
    wire::appendJson(unpacked, packed.unpack());
    // The texts are compared after parsing, so a difference in form alone would pass here. The
    // large JSON test below compares the bytes.
    EXPECT_EQ(wire::fromJson(direct), wire::fromJson(unpacked));
    QJsonParseError error;
    // Qt's own parser is a second reader, so an escaping mistake that the wire reader happened to
    // accept would still show up.
    const QJsonDocument document = QJsonDocument::fromJson(direct, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << direct.toStdString();
    EXPECT_EQ(document, QJsonDocument::fromJson(unpacked));
    const QVariantList back = wire::fromJson(direct).toList();
    // Two rows came from append and three were written by hand. Index 4 is thus the last
    // handwritten row, whose restaurant_id is a repeat of a repeat.
    ASSERT_EQ(back.size(), 5);
    // The text for 3.0 has to be read as a double, not as an integer; comparing values would not
    // show the difference.
    EXPECT_EQ(back.at(0).toMap().value("whole").typeId(), QMetaType::Double);
    EXPECT_EQ(back.at(4).toMap().value("restaurant_id"), QVariant(QStringLiteral("r-1")));
    EXPECT_EQ(back.at(4).toMap().value("name"), QVariant(QStringLiteral("Dosa \"2\"")));
}

// Rows whose JSON outgrows the room it started with, written after text
// already in the buffer: that text stays, and repeats copied from before a
// growth are whole.
TEST(PackedRowsTest, LargeJsonIsWholeAfterWhatCameBefore)
{
    const QByteArray before = "{\"rows\":";
    const struct {
        const char* name;
        int rows;
        // Total capacity asked for, including the 8 bytes of before. At 3000 rows the 300-byte
        // shared text alone takes about 900 KB, so 100 bytes must grow on the way while 4 MiB is
        // enough from the start.
        qsizetype reserved;
    } cases[] = {
        {"no rows", 0, 0},
        {"one row, no room", 1, 0},
        {"many rows, no room", 3000, 0},
        {"many rows, little room", 3000, 100},
        {"many rows, room enough", 3000, 4 * 1024 * 1024},
    };
    for (const auto& c : cases) {
        PackedRows packed;
        const int id = packed.keyId("id");
        const int note = packed.keyId("note");
        const int price = packed.keyId("price");
        const int restaurant = packed.keyId("restaurant_id");
        const QByteArray shared(300, 'r');
        for (int row = 0; row < c.rows; ++row) {
            packed.beginRow(4);
            packed.writeKey(id);
            packed.writeInt(row);
            packed.writeKey(note);
            // The quotes and the newline need escaping, so the JSON is longer than the packed
            // text, and the 0 to 49 trailing letters vary the row length and so where a growth
            // falls.
            const QByteArray text = "line \"" + QByteArray::number(row) + "\"\n" + QByteArray(row % 50, 'x');
            packed.writeUtf8(text.constData(), int(text.size()));
            packed.writeKey(price);
            packed.writeDouble(row % 2 ? 105.0 : 0.1 * row);
            packed.writeKey(restaurant);
            // The shared text is written in full at rows 0, 100, 200 and so on, with 99 repeats
            // after each, so growth can fall between a written value and its copies.
            if (row % 100 == 0)
                packed.writeUtf8(shared.constData(), int(shared.size()));
            else
                packed.writeRepeat();
        }
        QByteArray direct = before;
        direct.reserve(c.reserved);
        packed.appendJson(direct);
        QByteArray unpacked = before;
        wire::appendJson(unpacked, packed.unpack());
        ASSERT_TRUE(direct.startsWith(before)) << c.name;
        // The brace closes the object opened by before, which makes the whole buffer readable by
        // objectFromJson.
        direct += '}';
        unpacked += '}';
        EXPECT_EQ(direct, unpacked) << c.name;
        const QVariantList back = wire::objectFromJson(direct).value("rows").toList();
        ASSERT_EQ(back.size(), c.rows) << c.name;
        if (c.rows > 0) {
            // With 3000 rows the last is row 2999, a repeat of the text written at row 2900; with
            // one row it is the written text itself.
            const QVariantMap last = back.last().toMap();
            EXPECT_EQ(last.value("restaurant_id"), QVariant(QString::fromLatin1(shared))) << c.name;
            EXPECT_EQ(last.value("id"), QVariant(qint64(c.rows - 1))) << c.name;
        }
    }
}

// A table unpacked from the packed rows holds what the unpacked maps hold;
// rows of differing keys are laid out over every key.
TEST(PackedRowsTest, TablesHoldWhatTheUnpackedRowsHold)
{
    const QVariantMap nested{{"list", QVariantList{qint64(1), 2.5, QVariant(), QStringLiteral("x")}}, {"flag", false}};
    const Row full{{"id", "a"}, {"n", qint64(-7)}, {"whole", 3.0}, {"on", true}, {"none", QVariant()},
                   {"typed_null", QVariant(QMetaType::fromType<QString>())}, {"json", nested}, {"empty", QString("")},
                   {"when", QDateTime(QDate(2026, 12, 15), QTime(8, 30), Qt::UTC)}};
    Row second = full;
    second.insert("id", "b");
    second.insert("n", qint64(8));
    // In "other keys" the first row has id and n and the second id and zz, so the table needs the
    // columns id, n and zz for both rows.
    const struct {
        const char* name;
        Rows rows;
    } cases[] = {
        {"none", {}},
        {"one", {full}},
        {"alike", {full, second, full}},
        {"fewer keys later", {full, Row{{"id", "c"}}}},
        {"more keys later", {Row{{"id", "c"}}, full}},
        {"other keys", {Row{{"id", "c"}, {"n", qint64(1)}}, Row{{"id", "d"}, {"zz", 1.5}}}},
        {"no keys", {Row{}, Row{}}},
    };
    for (const auto& c : cases) {
        PackedRows packed;
        packed.append(c.rows);
        const RowTable table = packed.unpackTable();
        EXPECT_EQ(tableDifference(table, RowTable::fromRows(c.rows)), QString()) << c.name;
        // The case "no keys" has two rows and no columns, so the row count has to be kept apart
        // from the cells.
        EXPECT_EQ(table.rowCount, c.rows.size()) << c.name;
    }
    // Texts the store packs as read, with repeats of the row before.
    PackedRows packed;
    // The id for restaurant_id is asked for first, but name is written first in each row. The
    // columns expected below are name, then restaurant_id, so they do not follow the order of the
    // keyId calls.
    const int id = packed.keyId("restaurant_id");
    const int name = packed.keyId("name");
    for (int row = 0; row < 3; ++row) {
        packed.beginRow(2);
        packed.writeKey(name);
        const QByteArray text = "Dosa " + QByteArray::number(row);
        packed.writeUtf8(text.constData(), int(text.size()));
        packed.writeKey(id);
        if (row == 0)
            packed.writeUtf8("r-1", 3);
        else
            packed.writeRepeat();
    }
    const RowTable table = packed.unpackTable();
    // The rows are unpacked a second time from the same object, so unpackTable must leave the
    // packed data intact.
    EXPECT_EQ(tableDifference(table, RowTable::fromRows(packed.unpack())), QString());
    EXPECT_EQ(table.columns, (QStringList{"name", "restaurant_id"}));
    // Row 2, column 1 is restaurant_id, which was written in row 0 alone and reaches this cell
    // through two repeats.
    EXPECT_EQ(table.at(2, 1), QVariant(QStringLiteral("r-1")));
}

} // namespace
} // namespace kobu::test
