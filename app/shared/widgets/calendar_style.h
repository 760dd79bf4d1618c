#pragma once

class QCalendarWidget;

namespace kobu {

// The workspace's month calendar: theme colours with rounded corners, the
// chevron month arrows, no week numbers, weeks from the locale's first
// weekday, weekends read like other days, and the days outside the
// calendar's range faint, so a day that cannot be picked looks it. Follows
// theme changes. Set the date range first.
void kobuStyleCalendar(QCalendarWidget* calendar);

} // namespace kobu
