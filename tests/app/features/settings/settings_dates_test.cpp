/*
 * Checks that a typed date becomes the first or last moment of that local day, and that text
 * naming no real day gives nothing.
 */
#include "app/shared/app/settings_dates.h"

#include <gtest/gtest.h>

namespace kobu {
namespace {

// Spaces, a leading plus and single digits are accepted, but three numbers joined by hyphens are
// required: "2026-03" and "2026/03/05" give nothing.
TEST(SettingsDateFromInput, TypedDaysBecomeLocalDayBoundsAndImpossibleDaysNone)
{
    const struct {
        const char* text;
        std::optional<QDate> day;
    } cases[] = {
        {"2026-03-05", QDate(2026, 3, 5)},
        {"2026-3-5", QDate(2026, 3, 5)},
        {"2026-03-05 ", QDate(2026, 3, 5)},
        {" 2026 - 03 - 05", QDate(2026, 3, 5)},
        {"+2026-03-05", QDate(2026, 3, 5)},
        {"2024-02-29", QDate(2024, 2, 29)},
        // Refused rather than rolled over into another day.
        {"2026-02-30", std::nullopt},
        {"2025-02-29", std::nullopt},
        {"2026-13-01", std::nullopt},
        {"2026-04-31", std::nullopt},
        {"2026-03", std::nullopt},
        {"2026-03-05-01", std::nullopt},
        {"", std::nullopt},
        {"2026-ab-05", std::nullopt},
        {"2026-00-05", std::nullopt},
        {"2026--3-05", std::nullopt},
        {"0-03-05", std::nullopt},
        {"2026/03/05", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<QDateTime> start = settingsDateFromInput(QString::fromUtf8(c.text), false);
        const std::optional<QDateTime> end = settingsDateFromInput(QString::fromUtf8(c.text), true);
        // Both bounds must agree on whether the text is a day.
        ASSERT_EQ(start.has_value(), c.day.has_value());
        ASSERT_EQ(end.has_value(), c.day.has_value());
        // Refused text has no values to dereference.
        if (!c.day)
            continue;
        EXPECT_EQ(*start, QDateTime(*c.day, QTime(0, 0), Qt::LocalTime));
        // The end is inclusive, one millisecond before the next midnight: 2026-03-05 runs from
        // 00:00 to 23:59:59.999.
        EXPECT_EQ(*end, QDateTime(*c.day, QTime(23, 59, 59, 999), Qt::LocalTime));
    }
}

} // namespace
} // namespace kobu
