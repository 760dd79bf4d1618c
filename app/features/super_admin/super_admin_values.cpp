/*
 * Turns loosely typed row values and typed text into the forms the console shows, compares, stores
 * or uses in file names. The helpers keep no state beyond constant patterns and a locale built on
 * first use, and they answer bad input with a fallback, a null or the text itself instead of an
 * error.
 */
#include "app/features/super_admin/super_admin_values.h"

#include "app/shared/utils/row_values.h"

#include <QLocale>
#include <QRegularExpression>

namespace kobu {

QString superAdminNormalizeText(const QVariant& value, const QString& fallback)
{
    return stringValue(value, fallback);
}

QString superAdminNormalizeEmail(const QVariant& value)
{
    return textForm(value).trimmed().toLower();
}

QVariant superAdminNullableTextOrNull(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QVariant() : QVariant(trimmed);
}

QString superAdminStatusLabel(const QString& text)
{
    const QString key = text.trimmed().toLower();
    if (key.isEmpty())
        return QStringLiteral("Not set");
    QStringList words;
    // Empty parts are dropped, so doubled or outer underscores add no spaces: "_past__due" gives
    // "Past Due".
    for (const QString& part : key.split(QLatin1Char('_'))) {
        const QString word = part.trimmed();
        if (!word.isEmpty())
            words << word.left(1).toUpper() + word.mid(1).toLower();
    }
    return words.join(QLatin1Char(' '));
}

QString superAdminFormatDate(const QString& text)
{
    if (text.trimmed().isEmpty())
        return QStringLiteral("Not set");
    const QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return text;
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    // The conversion to local time comes before the date is taken, so a UTC time late in the
    // evening can show the next day. The fixed locale keeps month names English on any system.
    return english.toString(parsed.toLocalTime().date(), QStringLiteral("dd MMM yyyy"));
}

// Quotes are removed first so that they do not split a word, then each run of other characters
// becomes one hyphen and outer hyphens go: "Joe's Bar & Grill!" gives "joes-bar-grill". Text
// without a-z or 0-9 gives an empty string.
QString superAdminNormalizeSlug(const QString& text)
{
    QString slug = text.trimmed().toLower();
    slug.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    slug.replace(others, QStringLiteral("-"));
    static const QRegularExpression edges(QStringLiteral("^-+|-+$"));
    return slug.remove(edges);
}

bool superAdminIsValidSlug(const QString& slug)
{
    static const QRegularExpression valid(QStringLiteral("^[a-z0-9]+(?:-[a-z0-9]+)*$"));
    return valid.match(slug).hasMatch();
}

// Unlike in a slug, an apostrophe separates here: "Joe's Bar" gives "joe-s-bar".
QString superAdminSafeFileSegment(const QString& text)
{
    QString segment = text.trimmed().toLower();
    static const QRegularExpression others(QStringLiteral("[^a-z0-9]+"));
    segment.replace(others, QStringLiteral("-"));
    static const QRegularExpression dashes(QStringLiteral("-{2,}"));
    segment.replace(dashes, QStringLiteral("-"));
    if (segment.startsWith(QLatin1Char('-')))
        segment.remove(0, 1);
    if (segment.endsWith(QLatin1Char('-')))
        segment.chop(1);
    return segment.isEmpty() ? QStringLiteral("kobu") : segment;
}

QString superAdminDateInputFromDate(const QDate& date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year(), 4, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDateTime superAdminEndExclusiveLocalDay(const QDate& date)
{
    // The next local midnight, so a day with a clock change stays whole.
    return date.addDays(1).startOfDay();
}

// Widths below 520 get no limit, 520 to 819 get 560, and 820 upwards get 720.
std::optional<int> superAdminResponsiveMaxWidth(int windowWidth)
{
    if (windowWidth < 520)
        return std::nullopt;
    return windowWidth < 820 ? 560 : 720;
}

} // namespace kobu
