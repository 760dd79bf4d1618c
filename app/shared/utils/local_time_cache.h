#pragma once

#include "app/shared/utils/row_values.h"

#include <QDateTime>
#include <QHash>
#include <QVariant>

#include <optional>

namespace kobu {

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
