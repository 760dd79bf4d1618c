#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

// The console's value helpers: every text a console record or form reads
// passes through them. None of them fails.
namespace kobu {

// The value's text form trimmed; empty gives fallback: stringValue, the rule of every row reader.
QString superAdminNormalizeText(const QVariant& value, const QString& fallback = {});
// Trimmed and lower-cased; no check of the address's form.
QString superAdminNormalizeEmail(const QVariant& value);
// The trimmed text, or null when that is empty.
QVariant superAdminNullableTextOrNull(const QString& text);
// "super_admin" -> "Super Admin"; blank -> "Not set".
QString superAdminStatusLabel(const QString& text);
// "05 Mar 2026" in local time; blank -> "Not set"; unparsable -> the text.
QString superAdminFormatDate(const QString& text);

// Lower-case letters and digits joined by single hyphens.
QString superAdminNormalizeSlug(const QString& text);
bool superAdminIsValidSlug(const QString& slug);
// A file-name segment of a-z, 0-9 and inner dashes; never empty ("kobu").
QString superAdminSafeFileSegment(const QString& text);

// "yyyy-MM-dd".
QString superAdminDateInputFromDate(const QDate& date);
// The local midnight after the day.
QDateTime superAdminEndExclusiveLocalDay(const QDate& date);

// The widest the console's content may be at this window width; none for
// no limit.
std::optional<int> superAdminResponsiveMaxWidth(int windowWidth);

} // namespace kobu
