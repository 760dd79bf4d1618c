/*
 * Converts between date texts and local date-times for the settings. Input is split, read part by
 * part and then checked against the calendar, so a result is always a real day.
 */
#include "app/shared/app/settings_dates.h"

#include "app/shared/app/settings_tool.h"

#include <QStringList>

namespace kobu {

namespace {

qint64 partValue(const QString& part)
{
    QString digits = part.trimmed();
    if (digits.startsWith(QLatin1Char('+')))
        digits.remove(0, 1);
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // Text that is no number becomes 0, which the caller's below-1 check then refuses.
    return ok ? value : 0;
}

} // namespace

QDateTime SettingsFrame::dateOnly(const QDateTime& dateTime)
{
    // The day as the value itself reads it: local fields for a local time,
    // UTC fields for a UTC one.
    return QDateTime(dateTime.date(), QTime(0, 0), Qt::LocalTime);
}

std::optional<QDateTime> settingsDateFromInput(const QString& text, bool endOfDay)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return std::nullopt;
    const qint64 year = partValue(parts.at(0));
    const qint64 month = partValue(parts.at(1));
    const qint64 day = partValue(parts.at(2));
    // Bounding the values first makes the narrowing to int below lossless. "2024-02-30" passes
    // here, since 30 is within 31, and is refused by isValid().
    if (year < 1 || month < 1 || day < 1 || year > 9999 || month > 12 || day > 31)
        return std::nullopt;
    const QDate date(static_cast<int>(year), static_cast<int>(month), static_cast<int>(day));
    if (!date.isValid())
        return std::nullopt;
    const QTime time = endOfDay ? QTime(23, 59, 59, 999) : QTime(0, 0);
    return QDateTime(date, time, Qt::LocalTime);
}

} // namespace kobu
