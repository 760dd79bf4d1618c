#pragma once

#include "app/shared/utils/row_values.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>

#include <optional>

namespace kobu {

// The instant a stored time names, read by hand for the form the store
// writes ("2026-12-14T09:30:00.000Z"; a space for the T, no fraction or
// ".zzz", "Z" or "+05:30"): QDateTime::fromString costs a report of
// thousands of rows much of its load. nullopt for any other text, which
// the caller then reads the slow way.
inline std::optional<qint64> storedUtcMsecs(QStringView text)
{
    const qsizetype size = text.size();
    if (size < 20)
        return std::nullopt;
    const auto number = [text](qsizetype at, qsizetype count) {
        int value = 0;
        for (qsizetype i = at; i < at + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < u'0' || c > u'9')
                return -1;
            value = value * 10 + int(c - u'0');
        }
        return value;
    };
    const auto is = [text](qsizetype at, char16_t c) { return text[at].unicode() == c; };
    if (!is(4, u'-') || !is(7, u'-') || !(is(10, u'T') || is(10, u' ')) || !is(13, u':') || !is(16, u':'))
        return std::nullopt;
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    if (year < 1 || month < 1 || month > 12 || day < 1 || hour < 0 || hour > 23 || minute < 0 || minute > 59
        || second < 0 || second > 59)
        return std::nullopt;
    static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day > monthDays[month - 1] + (month == 2 && leap ? 1 : 0))
        return std::nullopt;
    qsizetype at = 19;
    int msec = 0;
    if (is(at, u'.')) {
        if (size < at + 5 || (msec = number(at + 1, 3)) < 0)
            return std::nullopt;
        at += 4;
    }
    qint64 offsetSeconds = 0;
    if (size == at + 1 && is(at, u'Z')) {
    } else if (size == at + 6 && (is(at, u'+') || is(at, u'-')) && is(at + 3, u':')) {
        const int offsetHours = number(at + 1, 2);
        const int offsetMinutes = number(at + 4, 2);
        if (offsetHours < 0 || offsetHours > 14 || offsetMinutes < 0 || offsetMinutes > 59)
            return std::nullopt;
        offsetSeconds = (offsetHours * 3600 + offsetMinutes * 60) * (is(at, u'-') ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // Days from 1970-01-01 in the proleptic Gregorian calendar, as QDate
    // counts them (H. Hinnant's days_from_civil).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = y / 400;
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    const qint64 days = qint64(era) * 146097 + dayOfEra - 719468;
    return ((days * 24 + hour) * 60 + minute) * 60000 + second * 1000 + msec - offsetSeconds * 1000;
}


// Stored times shown in local time, for reports that convert thousands of
// rows: each conversion to local time asks the C library, which re-reads the
// zone file's status every time. The zone's offset is looked up once per UTC
// hour and reused when it is the same at both ends of that hour (no change
// of offset inside it); otherwise the row is converted on its own.
class LocalTimeCache {
public:
    // As localDateTimeValue: the stored text as an ISO-8601 date or
    // date-time, in local time. The result carries the local offset.
    std::optional<QDateTime> local(const QVariant& value)
    {
        QString text = stringValue(value);
        if (const std::optional<qint64> msecs = storedUtcMsecs(text))
            return QDateTime::fromMSecsSinceEpoch(*msecs, Qt::OffsetFromUTC, offsetAt(*msecs));
        if (text.size() > 10 && text.at(10) == QLatin1Char(' '))
            text[10] = QLatin1Char('T');
        const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
        // Dates and zone-less times are already local.
        if (!parsed.isValid() || parsed.timeSpec() == Qt::LocalTime)
            return localDateTimeValue(value);
        const qint64 msecs = parsed.toMSecsSinceEpoch();
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, offsetAt(msecs));
    }

private:
    static int localOffset(qint64 msecs)
    {
        return QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime).offsetFromUtc();
    }

    int offsetAt(qint64 msecs)
    {
        constexpr qint64 hour = 3600 * 1000;
        const qint64 bucket = msecs >= 0 ? msecs / hour : (msecs - hour + 1) / hour;
        const auto found = m_offsets.constFind(bucket);
        if (found != m_offsets.constEnd())
            return found->has_value() ? **found : localOffset(msecs);
        const int first = localOffset(bucket * hour);
        const bool steady = localOffset(bucket * hour + hour - 1) == first;
        m_offsets.insert(bucket, steady ? std::optional<int>(first) : std::nullopt);
        return steady ? first : localOffset(msecs);
    }

    QHash<qint64, std::optional<int>> m_offsets;
};

} // namespace kobu
