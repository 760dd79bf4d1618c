#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace kobu {

// The date helpers of the settings tools; SettingsFrame::dateOnly turns a
// date-time into the local midnight of its day.
// A typed or picked "yyyy-MM-dd" as local 00:00:00.000, or 23:59:59.999
// with endOfDay. Each part between "-" may have blanks and a sign around
// its digits; a part that is no number counts as 0. Not exactly three parts,
// a part below 1, or a day the calendar does not have (30 February,
// month 13) gives none: such a date is refused rather than rolled over.
std::optional<QDateTime> settingsDateFromInput(const QString& text, bool endOfDay);

} // namespace kobu
