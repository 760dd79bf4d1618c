/*
 * Checks the JSON reader and writer in wire by comparing what they give with values built by hand
 * or by a second, slower route. Some tests send a value through toJson and back through fromJson;
 * others start from literal text, to cover spellings the writer may not produce. The last one sets
 * the readers that go straight to rows or a table against the one that goes through maps. Variants
 * of different number types can compare equal, so several tests compare type ids beside the
 * values. Tests share no state, and bad input is expected to end in a BackendError.
 */
#include "backend/client/types.h"
#include "backend/remote/wire_format.h"
#include "tests/support/row_tables.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QVariantMap>

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kobu {
namespace {

// What a terminal sends comes back with the same values and types.
TEST(WireFormatTest, ValuesComeBackWithTheirTypes)
{
    // The values sit at the edges of their types. 9007199254740993 is 2^53 + 1, which a double
    // would round to 9007199254740992, so it survives only if whole numbers are never read through
    // a double. 0.1 + 0.2 is 0.30000000000000004, which a writer stopping at 15 digits would turn
    // into 0.3.
    const struct {
        const char* name;
        QVariant value;
        int type;
    } cases[] = {
        {"integral double", 100.0, QMetaType::Double},
        {"fractional double", 99.5, QMetaType::Double},
        {"tiny double", 1e-9, QMetaType::Double},
        {"negative double", -0.25, QMetaType::Double},
        {"integer", qlonglong(100), QMetaType::LongLong},
        {"large integer", qlonglong(9007199254740993LL), QMetaType::LongLong},
        {"negative integer", qlonglong(-7), QMetaType::LongLong},
        {"smallest integer", std::numeric_limits<qlonglong>::min(), QMetaType::LongLong},
        {"largest integer", std::numeric_limits<qlonglong>::max(), QMetaType::LongLong},
        {"largest double", std::numeric_limits<double>::max(), QMetaType::Double},
        {"smallest subnormal double", std::numeric_limits<double>::denorm_min(), QMetaType::Double},
        {"double needing 17 digits", 0.1 + 0.2, QMetaType::Double},
        {"large integral double", 1e21, QMetaType::Double},
        {"negative zero", -0.0, QMetaType::Double},
        {"boolean", true, QMetaType::Bool},
        {"text with escapes", QStringLiteral("a\"b\\c\n\t\x01/"), QMetaType::QString},
        {"text beyond the basic plane", QString::fromUcs4(U"Dal \U0001F35B makhani"), QMetaType::QString},
        {"Devanagari", QStringLiteral("\u0926\u093e\u0932"), QMetaType::QString},
    };
    for (const auto& c : cases) {
        const QVariant back = wire::fromJson(wire::toJson(c.value));
        // If 100.0 were written as 100 it would read back as a qlonglong and still equal the
        // original, so the type is checked apart from the value.
        EXPECT_EQ(back.typeId(), c.type) << c.name;
        EXPECT_EQ(back, c.value) << c.name;
    }
    EXPECT_TRUE(wire::fromJson("null").isNull());

    const QVariantMap row{{"base_price", 100.0}, {"stock", qlonglong(3)}, {"tags", QVariantList{1.0, "x", QVariant()}},
                          {"nested", QVariantMap{{"half", 0.5}}}};
    const QVariantMap back = wire::objectFromJson(wire::toJson(row));
    EXPECT_EQ(back, row);
    EXPECT_EQ(back.value("base_price").typeId(), QMetaType::Double);
    // Map equality would accept a whole 1 for the 1.0 inside the list, so the element's type is
    // looked at directly.
    EXPECT_EQ(back.value("tags").toList().at(0).typeId(), QMetaType::Double);
}

// The short path for plain decimals gives the very double a full reader
// gives, and leaves every other text to it.
TEST(WireFormatTest, ShortDecimalsReadAsAFullReaderReadsThem)
{
    // from_chars gives the double nearest to the text and ignores the locale, which makes it the
    // measure for the short path. Its error result is not looked at, so the texts given to it must
    // be plain decimals.
    const auto fullRead = [](const std::string& text) {
        double value = 0;
        std::from_chars(text.data(), text.data() + text.size(), value);
        return value;
    };
    // The longest of these have 15 digits, counting a leading zero. A whole number of 15 digits
    // lies below 2^53, so a double holds it exactly; the 16 digits of 1234567890123456 are among
    // the refused texts further down.
    std::vector<std::string> texts{"0", "-0", "0.0", "-0.0", "105", "420.0", "12.5", "-0.25", "0.1", "0.3", "2.675",
                                   "123456789012345", "99999.9999999999", "0.00000000000001", "9007199254740.99"};
    // The seed is fixed and the standard defines this generator's output, so a text that fails
    // comes up again on the next run.
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // The remainder has at most 14 digits, so even with a zero put before the point a text
        // stays within 15.
        const std::string digits = std::to_string(random() % 100000000000000ull);
        // The point may fall before the first digit or after the last. From 4207, position 2 gives
        // 42.07, position 0 gives .4207 and then 0.4207, and position 4 gives 4207 with no point,
        // because a text ending in a point is one the short path must leave alone.
        const size_t point = random() % (digits.size() + 1);
        std::string text = point == digits.size() ? digits : digits.substr(0, point) + "." + digits.substr(point);
        if (text.front() == '.')
            text.insert(0, "0");
        texts.push_back(random() % 2 ? text : "-" + text);
    }
    for (const std::string& text : texts) {
        const std::optional<double> quick = wire::shortDecimal(text.data(), text.data() + text.size());
        // Fatal, because the next line dereferences the result.
        ASSERT_TRUE(quick.has_value()) << text;
        // Bits are compared because -0.0 == 0.0 holds, which would hide a lost sign in "-0".
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*quick), std::bit_cast<std::uint64_t>(fullRead(text))) << text;
    }
    // Being left alone does not mean being wrong: 1e5 is valid JSON that needs the full reader,
    // while .5 and +1 are not JSON numbers at all.
    for (const char* other : {"", "-", "1.", ".5", "1e5", "1E5", "1.2.3", "12a", "+1", "1234567890123456", "0.1234567890123456",
                              "Infinity", "NaN", " 1"})
        EXPECT_FALSE(wire::shortDecimal(other, other + std::strlen(other)).has_value()) << other;
}

TEST(WireFormatTest, EscapesWrittenByOthersAreRead)
{
    // The last two escapes are a surrogate pair for one character: 0x10000 + (0x3C << 10) + 0x35B
    // is 0x1F35B.
    EXPECT_EQ(wire::fromJson(R"("\u0041\u00e9\ud83c\udf5b")").toString(), QString::fromUcs4(U"A\u00e9\U0001F35B"));
    EXPECT_EQ(wire::fromJson(" [ 1 , 2.0 , \"x\" ] ").toList(), (QVariantList{qlonglong(1), 2.0, QStringLiteral("x")}));
    // An exponent makes the number a double, even though 1E3 is a whole 1000.
    EXPECT_EQ(wire::fromJson("1E3").typeId(), QMetaType::Double);
    // A whole number beyond 64 bits still reads, as a double.
    EXPECT_EQ(wire::fromJson("18446744073709551616"), QVariant(18446744073709551616.0));
    EXPECT_EQ(wire::fromJson("-12.5e-1"), QVariant(-1.25));
}

// A mark that ends a text or needs an escape is found wherever it stands in
// a long text.
TEST(WireFormatTest, LongTextsKeepEveryMark)
{
    // The first four have to be escaped in JSON, 0x1f being the last control character below the
    // space. The other two take two and three bytes in UTF-8, so bytes and characters stop
    // matching after them.
    const QString marks[] = {QStringLiteral("\""), QStringLiteral("\\"), QStringLiteral("\n"), QStringLiteral("\x1f"),
                             QStringLiteral("\u00e9"), QStringLiteral("\u0926")};
    for (const QString& mark : marks) {
        // Twenty places take the mark through each offset of an 8 or 16 byte block and into the
        // tail beyond it, in case the text is scanned in blocks.
        for (int at = 0; at < 20; ++at) {
            QString text(20, QLatin1Char('x'));
            text.replace(at, 1, mark);
            EXPECT_EQ(wire::fromJson(wire::toJson(text)).toString(), text) << at;
        }
    }
    // A raw line break may not stand inside a JSON string. It comes late in the text here, so a
    // check of the first characters alone would miss it.
    EXPECT_THROW(wire::fromJson("\"raw text of some length\ncontrol\""), BackendError);
}

// Objects read as maps whatever the order of their keys; a key given twice
// keeps its last value.
TEST(WireFormatTest, ObjectsReadAsMapsInAnyKeyOrder)
{
    const struct {
        const char* text;
        QVariant expected;
    } cases[] = {
        {R"({})", QVariantMap()},
        {R"({"a":1,"b":"x","c":null})", QVariantMap{{"a", qlonglong(1)}, {"b", "x"}, {"c", QVariant()}}},
        {R"({"c":1,"b":2,"a":3})", QVariantMap{{"a", qlonglong(3)}, {"b", qlonglong(2)}, {"c", qlonglong(1)}}},
        {R"({"b":1,"a":2,"c":3})", QVariantMap{{"a", qlonglong(2)}, {"b", qlonglong(1)}, {"c", qlonglong(3)}}},
        {R"({"a":1,"a":2})", QVariantMap{{"a", qlonglong(2)}}},
        {R"({"a":1,"b":2,"a":"again"})", QVariantMap{{"a", "again"}, {"b", qlonglong(2)}}},
        {R"({"a":{"x":1},"a":{"y":2}})", QVariantMap{{"a", QVariantMap{{"y", qlonglong(2)}}}}},
        {R"([{"a":1,"b":"x"},{"a":2,"b":"x"},{"b":"y","a":3},{"a":4},{}])",
         QVariantList{QVariantMap{{"a", qlonglong(1)}, {"b", "x"}}, QVariantMap{{"a", qlonglong(2)}, {"b", "x"}},
                      QVariantMap{{"a", qlonglong(3)}, {"b", "y"}}, QVariantMap{{"a", qlonglong(4)}}, QVariantMap()}},
        {R"({"lines":[{"q":1,"p":2.5}],"id":"o-1"})",
         QVariantMap{{"id", "o-1"}, {"lines", QVariantList{QVariantMap{{"p", 2.5}, {"q", qlonglong(1)}}}}}},
        // Objects alike, then ones that begin alike and differ later on.
        {R"([{"b":1,"a":2,"c":3},{"b":4,"a":5,"c":6},{"b":7,"a":8,"b":9},{"b":10,"a":11,"c":12,"d":13},{"b":14,"a":15,"c":16},{"b":17,"a":18}])",
         QVariantList{QVariantMap{{"a", qlonglong(2)}, {"b", qlonglong(1)}, {"c", qlonglong(3)}},
                      QVariantMap{{"a", qlonglong(5)}, {"b", qlonglong(4)}, {"c", qlonglong(6)}},
                      QVariantMap{{"a", qlonglong(8)}, {"b", qlonglong(9)}},
                      QVariantMap{{"a", qlonglong(11)}, {"b", qlonglong(10)}, {"c", qlonglong(12)}, {"d", qlonglong(13)}},
                      QVariantMap{{"a", qlonglong(15)}, {"b", qlonglong(14)}, {"c", qlonglong(16)}},
                      QVariantMap{{"a", qlonglong(18)}, {"b", qlonglong(17)}}}},
        {R"([{"k":"o-1","v":[{"k":"x","z":1}]},{"k":"o-1","v":[{"k":"y","z":2},{"z":3,"k":"y"}]}])",
         QVariantList{QVariantMap{{"k", "o-1"}, {"v", QVariantList{QVariantMap{{"k", "x"}, {"z", qlonglong(1)}}}}},
                      QVariantMap{{"k", "o-1"},
                                  {"v", QVariantList{QVariantMap{{"k", "y"}, {"z", qlonglong(2)}},
                                                     QVariantMap{{"k", "y"}, {"z", qlonglong(3)}}}}}}},
        {R"([{"\u0061":1,"b":2},{"\u0061":3,"b":4}])",
         QVariantList{QVariantMap{{"a", qlonglong(1)}, {"b", qlonglong(2)}}, QVariantMap{{"a", qlonglong(3)}, {"b", qlonglong(4)}}}},
        // A text like the one before it is still read whole.
        {R"([{"a":"abc"},{"a":"abcd"},{"a":"ab\"c"},{"a":"abc"},{"a":"abc"},{"a":"ab"}])",
         QVariantList{QVariantMap{{"a", "abc"}}, QVariantMap{{"a", "abcd"}}, QVariantMap{{"a", "ab\"c"}}, QVariantMap{{"a", "abc"}},
                      QVariantMap{{"a", "abc"}}, QVariantMap{{"a", "ab"}}}},
    };
    for (const auto& c : cases) {
        const QVariant back = wire::fromJson(c.text);
        EXPECT_EQ(back, c.expected) << c.text;
        EXPECT_EQ(back.typeId(), c.expected.typeId()) << c.text;
    }
}

// Objects alike start as the one before them: a value written as before is
// that value again, of its type, and any other text is read afresh.
TEST(WireFormatTest, ValuesOfObjectsAlikeAreTheirOwn)
{
    const auto row = [](QVariant a, QVariant b, QVariant c) { return QVariantMap{{"a", a}, {"b", b}, {"c", c}}; };
    // Neighbouring values often begin alike and then part. In the first case a is written 1, 1,
    // 10, 1.5, 1e2 and 1; a reader that took the leading 1 for a repeat would stop too soon, while
    // the right results are whole 1 and 10, the doubles 1.5 and 100.0, then a whole 1 again.
    // Likewise "x" is followed by "xy" and later by "x\"", and c goes from null to true to 1.
    const struct {
        const char* text;
        QVariant expected;
    } cases[] = {
        {R"([{"a":1,"b":"x","c":null},{"a":1,"b":"x","c":null},{"a":10,"b":"xy","c":true},{"a":1.5,"b":"x","c":1},{"a":1e2,"b":"x\"","c":null},{"a":1,"b":"x","c":-1}])",
         QVariantList{row(qlonglong(1), "x", QVariant()), row(qlonglong(1), "x", QVariant()), row(qlonglong(10), "xy", true),
                      row(1.5, "x", qlonglong(1)), row(100.0, "x\"", QVariant()), row(qlonglong(1), "x", qlonglong(-1))}},
        {R"([{"a": 1 ,"b":"x","c":[1]},{"a":1,"b": "x","c":[2]},{"a":1,"b":"x","c":{"d":1}}])",
         QVariantList{row(qlonglong(1), "x", QVariantList{qlonglong(1)}), row(qlonglong(1), "x", QVariantList{qlonglong(2)}),
                      row(qlonglong(1), "x", QVariantMap{{"d", qlonglong(1)}})}},
        // An object of the same keys within one, and objects after both.
        {R"([{"a":1,"b":"x","c":null},{"a":2,"b":"y","c":{"a":3,"b":"x","c":null}},{"a":2,"b":"x","c":null},{"a":3,"b":"x","c":null}])",
         QVariantList{row(qlonglong(1), "x", QVariant()), row(qlonglong(2), "y", row(qlonglong(3), "x", QVariant())),
                      row(qlonglong(2), "x", QVariant()), row(qlonglong(3), "x", QVariant())}},
        // Objects that end early or go on with other keys between alike ones.
        {R"([{"a":1,"b":"x","c":2},{"a":1,"b":"x"},{"a":1,"b":"x","c":2},{"a":1,"b":"z","d":2},{"a":1,"b":"x","c":2}])",
         QVariantList{row(qlonglong(1), "x", qlonglong(2)), QVariantMap{{"a", qlonglong(1)}, {"b", "x"}}, row(qlonglong(1), "x", qlonglong(2)),
                      QVariantMap{{"a", qlonglong(1)}, {"b", "z"}, {"d", qlonglong(2)}}, row(qlonglong(1), "x", qlonglong(2))}},
    };
    // Equal numbers of other types compare equal as variants: types are
    // compared on their own.
    std::function<void(const QVariant&, const QVariant&)> sameTypes = [&](const QVariant& back, const QVariant& expected) {
        // A fatal assertion leaves just this call, not the test, so the callers go on with the
        // other members. It also requires the lambda to return void.
        ASSERT_EQ(back.typeId(), expected.typeId());
        // The walk follows the expected value. Reading the other side with value() gives an
        // invalid variant for a missing element or key, which then fails the type check instead of
        // reading out of range.
        if (expected.typeId() == QMetaType::QVariantList) {
            for (qsizetype i = 0; i < expected.toList().size(); ++i)
                sameTypes(back.toList().value(i), expected.toList().at(i));
        } else if (expected.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = expected.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                sameTypes(back.toMap().value(it.key()), it.value());
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        QVariant back = wire::fromJson(c.text);
        EXPECT_EQ(back, c.expected);
        sameTypes(back, c.expected);
        // Each object is a map of its own.
        QVariantList list = back.toList();
        // Qt containers share their data until one is written to. In the first case the first two
        // objects are equal, so if they were one map underneath, changing a in the first must
        // still leave 1 in the second.
        QVariantMap first = list.first().toMap();
        first.insert(QStringLiteral("a"), QStringLiteral("changed"));
        list.first() = first;
        EXPECT_EQ(list.mid(1), c.expected.toList().mid(1));
    }
}

TEST(WireFormatTest, MalformedBodiesAreRefused)
{
    // The bodies fail at different points: some end too early, some hold a complete value followed
    // by more, as "{} {}" does, and some break the rules for numbers or strings. 1e999 is well
    // formed but beyond the largest double, about 1.8e308, and is refused rather than read as
    // infinity.
    const char* bodies[] = {"", "{", "[1,]", "{\"a\" 1}", "{\"a\":1,}", "tru", "01x", "1.", "-", "\"open",
                            "\"bad \\q escape\"", "\"\\u12\"", "{} {}", "[1] 2", "\"raw\ncontrol\"", "1e999", "+1"};
    for (const char* body : bodies)
        EXPECT_THROW(wire::fromJson(body), BackendError) << body;
    // Nesting deep enough to exhaust the stack is refused, not followed.
    EXPECT_THROW(wire::fromJson(QByteArray(100000, '[')), BackendError);
    // This is valid JSON that fromJson would read; objectFromJson refuses it because the document
    // is a list.
    EXPECT_THROW(wire::objectFromJson("[1]"), BackendError);
}

// A body of a few bytes per value would take many times its size once read:
// beyond the values allowed it is refused, whatever holds them.
TEST(WireFormatTest, BodiesWithMoreValuesThanAllowedAreRefused)
{
    struct Case {
        QByteArray body;
        qint64 values; // the document itself, every member and every element
    };
    // In the first body the object, the list under a and its three numbers make 5. The second has
    // the outer object, a, b, c, d, y and z, so 7. The third has the object, the list and 999 + 1
    // zeros, so 1002. Keys are not counted apart from their values.
    const QList<Case> cases{
        {R"({"a":[1,2,3]})", 5},
        {R"({"a":"x","b":{"c":null,"d":["y","z"]}})", 7},
        {"{\"rows\":[" + QByteArray("0,").repeated(999) + "0]}", 1002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.left(40).toStdString());
        // The limit is inclusive: a body holding exactly that many values is read, and lowering
        // the limit by one refuses it.
        EXPECT_NO_THROW(wire::objectFromJson(c.body, c.values));
        try {
            wire::objectFromJson(c.body, c.values - 1);
            ADD_FAILURE() << "read with one value too many";
        } catch (const BackendError& error) {
            // The message groups digits the English way whatever the machine's locale, so the
            // third case must say 1,001.
            EXPECT_EQ(error.message(), QStringLiteral("The request body holds more than %1 values.")
                                           .arg(QLocale(QLocale::English).toString(c.values - 1)));
            EXPECT_EQ(error.code(), QString::fromLatin1(errorcode::badRequest));
        }
    }
}

// A query's answer read as a table holds what its rows read as maps hold,
// whatever the shape of the rows.
TEST(WireFormatTest, AnswerRowsReadAsATableHoldWhatTheMapsHold)
{
    // Rows differ in key order, in missing, extra and repeated keys, and in escapes. In the last
    // answer a "rows" key also sits inside "other", and only the one at the top level may be
    // taken.
    const char* answers[] = {
        R"({"rows":[]})",
        R"({"rows":[{"a":1,"b":2.0,"c":"x","d":null,"e":true,"f":[1,{"g":"h"}],"i":{"j":0.5}}]})",
        R"({"rows":[{"id":"r-1","n":1},{"id":"r-1","n":2},{"id":"r-2","n":3}]})",
        R"({"rows":[{"n":1,"id":"a"},{"id":"b","n":2}]})",
        R"({"rows":[{"id":"a"},{"id":"b","n":2}]})",
        R"({"rows":[{"id":"a","n":1},{"id":"b"}]})",
        R"({"rows":[{"id":"a","n":1},{"id":"b","m":1}]})",
        R"({"rows":[{"i\u0064":"a"},{"i\u0064":"b"}]})",
        R"({"rows":[{"id":"a\"b\\c \u00e9 \ud83c\udf5b"},{"id":"a\"b\\c \u00e9 \ud83c\udf5b"}]})",
        R"({"rows":[{},{}]})",
        R"({"rows":[{"id":"a","id":"b"}]})",
        R"({"rows":[{"b":1,"a":2,"b":3}]})",
        // Embedded rows after the parent's own columns, as the server writes them.
        R"({"rows":[{"id":"o-1","n":1,"lines":[{"q":1}]},{"id":"o-2","n":2,"lines":[]},{"id":"o-3","n":3,"lines":[{"q":2},{"q":3}]}]})",
        R"({"rows":[{"c":1,"b":2,"a":3},{"c":4,"b":5,"a":6}]})",
        R"( { "other" : [1, {"rows": 2}] , "rows" : [ { "id" : "a" } ] } )",
    };
    for (const char* answer : answers) {
        const QByteArray text(answer);
        // The slower route through maps supplies the expected rows. Both direct readers are then
        // held to it, so a difference points to them or to this route, not to a hand-written
        // value.
        const Rows rows = wire::rowsOf(wire::objectFromJson(text).value("rows"));
        // tableDifference describes the first mismatch in words or gives an empty text, so a
        // failure prints what differs.
        EXPECT_EQ(test::tableDifference(wire::rowTableOf(text), RowTable::fromRows(rows)), QString()) << answer;
        EXPECT_EQ(wire::rowsOfAnswer(text), rows) << answer;
    }
    // Not JSON, or rows that are missing, no list, or not all objects.
    const char* malformed[] = {"", "[]", R"({"rows":[{"a":1},]})", R"({"rows":[{"a":1}])", R"({"rows":[{"a" 1}]})",
                               R"({"rows":[]} x)", R"({"rows":[{"a":"open}]})", R"({})", R"({"other":[]})",
                               R"({"rows":"none"})", R"({"rows":{"a":1}})", R"({"rows":null})", R"({"rows":[1,2]})",
                               R"({"rows":[{"a":1},2]})", R"({"rows":[{"a":1},{"b":2},[3]]})"};
    // Both readers must refuse the same answers. In {"rows":[{"a":1},2]} the first row is good and
    // the fault comes after it, so rows already read may not be handed back as a partial result.
    for (const char* answer : malformed) {
        EXPECT_THROW(wire::rowTableOf(answer), BackendError) << answer;
        EXPECT_THROW(wire::rowsOfAnswer(answer), BackendError) << answer;
    }
}

} // namespace
} // namespace kobu
