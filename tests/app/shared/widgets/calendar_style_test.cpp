#include "app/shared/widgets/calendar_style.h"

#include "app/shared/theme/ui/theme_access.h"

#include <QCalendarWidget>
#include <QTextCharFormat>

#include <gtest/gtest.h>

namespace kobu {
namespace {

// Days that cannot be picked read faint on every month shown, on both sides
// of the range; the days that can keep their own colour.
TEST(CalendarStyle, DaysOutsideTheRangeLookUnavailableOnEveryPage)
{
    QCalendarWidget calendar;
    calendar.setDateRange(QDate(2026, 11, 10), QDate(2026, 12, 15));
    calendar.setSelectedDate(QDate(2026, 12, 1));
    kobuStyleCalendar(&calendar);
    const QColor faint = kobuTextFaint(&calendar);
    const auto isFaint = [&](QDate day) { return calendar.dateTextFormat(day).foreground().color() == faint; };

    EXPECT_TRUE(isFaint(QDate(2026, 12, 16)));
    EXPECT_TRUE(isFaint(QDate(2026, 12, 31)));
    EXPECT_FALSE(isFaint(QDate(2026, 12, 15)));
    EXPECT_FALSE(isFaint(QDate(2026, 12, 1)));
    calendar.setCurrentPage(2026, 11);
    EXPECT_TRUE(isFaint(QDate(2026, 11, 9)));
    EXPECT_TRUE(isFaint(QDate(2026, 11, 1)));
    EXPECT_FALSE(isFaint(QDate(2026, 11, 10)));
    EXPECT_EQ(calendar.verticalHeaderFormat(), QCalendarWidget::NoVerticalHeader);
}

} // namespace
} // namespace kobu
