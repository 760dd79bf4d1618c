/*
 * Checks two shortcuts for reading stored times against the plain way: LocalTimeCache against
 * localDateTimeValue for local times, and storedUtcMsecs, which reads text by hand, against Qt's
 * ISO parser. Both tests run through tables of texts picked around clock changes, calendar limits
 * and unusual spellings.
 */
#include "app/shared/utils/local_time_cache.h"

#include "tests/support/time_zone.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace kobu {
namespace {

// Missing values become the word none, so two sides that both fail to read a text compare as
// equal.
QString wallClock(const std::optional<QDateTime>& at)
{
    return at ? at->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QStringLiteral("none");
}

// The cached conversion shows the same wall-clock time as converting each
// value on its own, on both sides of clock changes (whole-hour and
// half-hour zones), for dates, zone-less times and unreadable text.
TEST(LocalTimeCacheTest, ShowsWhatEachConversionShows)
{
    // London's clock jumps from 00:59:59.999 to 02:00 at 01:00Z on 29 March. Lord Howe moves by
    // half an hour, at 15:30Z on 3 October, in the middle of a UTC hour, so one offset kept for
    // that whole hour would be wrong.
    const struct {
        const char* zone;
        std::vector<const char*> stored;
    } cases[] = {
        {"Europe/London",
         {"2026-03-29T00:59:59.999Z", "2026-03-29T01:00:00.000Z", "2026-03-29T00:30:00Z", "2026-03-29T01:30:00Z",
          "2026-10-25T00:59:59Z", "2026-10-25T01:00:00Z", "2026-10-25T00:15:00.250Z", "2026-10-25T01:15:00Z"}},
        {"America/New_York",
         {"2026-03-08T06:59:59Z", "2026-03-08T07:00:00Z", "2026-11-01T05:59:59Z", "2026-11-01T06:00:00Z", "2026-11-01T05:30:00Z",
          "2026-03-08 07:30:00+00:00"}},
        {"Australia/Lord_Howe", {"2026-04-04T14:59:00Z", "2026-04-04T15:00:00Z", "2026-04-04T15:29:00Z", "2026-10-03T15:29:59Z", "2026-10-03T15:30:00Z",
          "2026-10-03T15:45:00Z"}},
        {"Asia/Kolkata",
         {"2026-06-01T18:29:59Z", "2026-06-01T18:30:00Z", "2026-06-01", "2026-06-01T10:00:00", "2026-06-01 10:00:00",
          "2026-06-01T10:00:00+05:30", "2026-06-01T10:00:00.125-03:00", "2026-06-01T04:30:00.5Z", "not a date", ""}},
    };
    for (const auto& c : cases) {
        // Lasts for one round of the loop; the cache is made anew under it because offsets kept
        // from another zone would be wrong.
        const test::ScopedTimeZone zone(c.zone);
        LocalTimeCache cache;
        // Twice over, so the second pass reads the cached offsets.
        for (int pass = 0; pass < 2; ++pass) {
            for (const char* stored : c.stored) {
                const QVariant value(QString::fromLatin1(stored));
                SCOPED_TRACE(std::string(c.zone) + " " + stored);
                EXPECT_EQ(wallClock(cache.local(value)).toStdString(), wallClock(localDateTimeValue(value)).toStdString());
            }
        }
    }
}

// The hand reading of the store's form names the instant Qt's ISO reading
// names, and leaves every other text to Qt.
TEST(LocalTimeCacheTest, ReadsStoredTimesAsQtDoes)
{
    // The hand reading refuses impossible dates such as 29 February 2026, fractions that are not
    // three digits, a small z, an offset without a colon, and times with no zone. The last
    // millisecond of 1969 must give -1, and 00:10 at +14:00 falls on the day before in UTC.
    const struct {
        const char* text;
        bool byHand;
    } cases[] = {
        {"2026-12-14T09:30:00.000Z", true},
        {"2026-12-14 09:30:00.999Z", true},
        {"2026-12-14T09:30:00Z", true},
        {"2024-02-29T23:59:59.001Z", true},
        {"2000-03-01T00:00:00.000Z", true},
        {"1969-12-31T23:59:59.999Z", true},
        {"0001-01-01T00:00:00.000Z", true},
        {"9999-12-31T23:59:59.999Z", true},
        {"2026-06-01T10:00:00.250+05:30", true},
        {"2026-06-01T10:00:00-09:45", true},
        {"2026-06-01T00:10:00+14:00", true},
        {"2026-02-29T10:00:00Z", false},
        {"2026-04-31T10:00:00Z", false},
        {"2026-06-01T24:00:00Z", false},
        {"2026-06-01T10:00:60Z", false},
        {"2026-06-01T10:00:00.5Z", false},
        {"2026-06-01T10:00:00.123456Z", false},
        {"2026-06-01T10:00:00z", false},
        {"2026-06-01T10:00:00+0530", false},
        {"2026-06-01T10:00:00", false},
        {"2026-06-01", false},
        {"2026-13-01T10:00:00Z", false},
        {"20x6-06-01T10:00:00Z", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        const std::optional<qint64> byHand = storedUtcMsecs(text);
        EXPECT_EQ(byHand.has_value(), c.byHand);
        if (!byHand)
            continue;
        QString iso = text;
        // Position 10 is the separator after yyyy-MM-dd; a space there becomes the T of the ISO
        // form. The accepted texts are longer than that, so the index is valid.
        iso[10] = QLatin1Char('T');
        const QDateTime qt = QDateTime::fromString(iso, Qt::ISODateWithMs);
        ASSERT_TRUE(qt.isValid());
        EXPECT_EQ(*byHand, qt.toMSecsSinceEpoch());
    }
}

} // namespace
} // namespace kobu
