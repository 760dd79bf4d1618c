#include "app/shared/widgets/calendar_style.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/widgets/settings/settings_date_range.h"

#include <QCalendarWidget>
#include <QLocale>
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

// Every picker starts its weeks on the locale's first weekday, the sales
// report's as any other, also one that names its days in another language.
TEST(CalendarStyle, WeeksStartOnTheLocalesFirstWeekday)
{
    // The default locale comes back however the test ends.
    const struct Restore {
        QLocale locale;
        ~Restore() { QLocale::setDefault(locale); }
    } restore {QLocale()};
    for (const auto& [locale, first] : {std::pair {QLocale(QLocale::English, QLocale::UnitedStates), Qt::Sunday},
                                        std::pair {QLocale(QLocale::English, QLocale::UnitedKingdom), Qt::Monday}}) {
        SCOPED_TRACE(locale.name().toStdString());
        QLocale::setDefault(locale);
        SettingsDatePickerDialog salesReport(QStringLiteral("Starting Date"), QStringLiteral("2026-03-02"), QDate(2026, 3, 20));
        EXPECT_EQ(salesReport.calendar()->firstDayOfWeek(), first);
        QCalendarWidget named;
        named.setLocale(QLocale(QLocale::Hindi, QLocale::India));
        kobuStyleCalendar(&named);
        EXPECT_EQ(named.firstDayOfWeek(), first);
    }
}

} // namespace
} // namespace kobu
