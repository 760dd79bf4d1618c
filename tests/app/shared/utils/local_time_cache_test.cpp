#include "app/shared/utils/local_time_cache.h"

#include "tests/support/time_zone.h"

#include <gtest/gtest.h>

#include <QDateTime>

namespace kobu {
namespace {

QString wallClock(const std::optional<QDateTime>& at)
{
    return at ? at->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) : QStringLiteral("none");
}

// The cached conversion shows the same wall-clock time as converting each
// value on its own, on both sides of clock changes (whole-hour and
// half-hour zones), for dates, zone-less times and unreadable text.
TEST(LocalTimeCacheTest, ShowsWhatEachConversionShows)
{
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
          "2026-06-01T10:00:00+05:30", "not a date", ""}},
    };
    for (const auto& c : cases) {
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

} // namespace
} // namespace kobu
