/*
 * Puts a QCalendarWidget into the theme's look and keeps it there while the widget lives.
 * kobuStyleCalendar sets the fixed options once, then applyColours writes all that depends on the
 * theme: the style sheet, the text formats, the arrow icons and the marks on out-of-range days.
 * After that, a page change marks the days of the new page, and a theme change runs applyColours
 * in full again.
 */
#include "app/shared/widgets/calendar_style.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/theme/ui/theme_roles.h"

#include <QCalendarWidget>
#include <QLocale>
#include <QTextCharFormat>
#include <QToolButton>

namespace kobu {

namespace {

// Marks are only added, never cleared: a day once marked stays faint even if the range later grows
// to include it.
void markOutOfRange(QCalendarWidget* calendar, int year, int month)
{
    QTextCharFormat faint;
    faint.setForeground(kobuTextFaint(calendar));
    const QDate shown(year, month, 1);
    // The page shows six weeks and can begin up to a week before the 1st. For 1 May the loop
    // covers 24 April to 12 June.
    for (QDate day = shown.addDays(-7); day <= shown.addDays(42); day = day.addDays(1)) {
        if (day < calendar->minimumDate() || day > calendar->maximumDate())
            calendar->setDateTextFormat(day, faint);
    }
}

void applyColours(QCalendarWidget* calendar)
{
    const QString sheet = QStringLiteral(
        "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; border-top-left-radius: 16px;"
        " border-top-right-radius: 16px; }\n"
        "QCalendarWidget QToolButton { color: %2; background: transparent; border: none; font-weight: 800;"
        " padding: 6px 10px; border-radius: 10px; }\n"
        "QCalendarWidget QToolButton:hover { background: %3; }\n"
        "QCalendarWidget QToolButton::menu-indicator { image: none; }\n"
        "QCalendarWidget QMenu { background: %1; color: %2; }\n"
        "QCalendarWidget QSpinBox { background: %1; color: %2; border: 1px solid %4; border-radius: 8px; }\n"
        "QCalendarWidget QAbstractItemView { background: %1; color: %2; selection-background-color: %5;"
        " selection-color: %6; outline: 0; border: none; }\n"
        "QCalendarWidget QAbstractItemView:disabled { color: %7; }\n");
    // The arguments follow the numbers in the sheet, %1 to %7. name() gives #rrggbb, so an alpha
    // value would be lost here.
    calendar->setStyleSheet(sheet.arg(kobuSurface(calendar).name(), kobuTextStrong(calendar).name(), kobuSurfaceMuted(calendar).name(),
                                      kobuBorder(calendar).name(), kobuPrimary(calendar).name(), kobuOnPrimary(calendar).name(),
                                      kobuTextFaint(calendar).name()));
    QTextCharFormat plain;
    plain.setForeground(kobuTextStrong(calendar));
    // Qt shows weekend days in red unless they get a format of their own.
    calendar->setWeekdayTextFormat(Qt::Saturday, plain);
    calendar->setWeekdayTextFormat(Qt::Sunday, plain);
    QTextCharFormat header;
    header.setForeground(kobuTextMuted(calendar));
    header.setFontWeight(QFont::DemiBold);
    calendar->setHeaderTextFormat(header);
    for (const auto& [name, icon] : {std::pair{"qt_calendar_prevmonth", ":/icons/chevron_left_rounded.svg"},
                                     std::pair{"qt_calendar_nextmonth", ":/icons/chevron_right_rounded.svg"}}) {
        if (auto* arrow = calendar->findChild<QToolButton*>(QLatin1String(name)))
            setToneIcon(arrow, QLatin1String(icon), 20, TextTone::Strong);
    }
    // The faint colour is stored in each day's format, so the shown page needs new marks after a
    // theme change. The first page needs them too, as no page change announces it.
    markOutOfRange(calendar, calendar->yearShown(), calendar->monthShown());
}

} // namespace

void kobuStyleCalendar(QCalendarWidget* calendar)
{
    calendar->setGridVisible(false);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // Every picker starts its weeks on the same day, the locale's, whatever
    // language its day names are in.
    calendar->setFirstDayOfWeek(QLocale().firstDayOfWeek());
    applyColours(calendar);
    QObject::connect(calendar, &QCalendarWidget::currentPageChanged, calendar,
                     [calendar](int year, int month) { markOutOfRange(calendar, year, month); });
    QObject::connect(&KobuThemeController::instance(), &KobuThemeController::changed, calendar,
                     [calendar] { applyColours(calendar); });
}

} // namespace kobu
