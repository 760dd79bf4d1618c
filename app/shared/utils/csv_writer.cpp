/*
 * Builds CSV bytes from rows of text. A cell first gets its formula guard and is then quoted if
 * needed, before fields and rows are joined and encoded.
 */
#include "app/shared/utils/csv_writer.h"

#include <QRegularExpression>

namespace kobu {

QString csvFormulaSafe(const QString& text)
{
    if (text.isEmpty())
        return text;
    // Spreadsheets also run a formula after a leading tab or carriage return.
    static const QString starts = QStringLiteral("=+-@\t\r");
    if (!starts.contains(text.front()))
        return text;
    // A signed number stays numeric: "-5.20" matches and is left unchanged, while "-5+3" does not
    // match and becomes "'-5+3".
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    return number.match(text).hasMatch() ? text : QLatin1Char('\'') + text;
}

QString csvField(const QString& text)
{
    const bool quote = text.contains(QLatin1Char(',')) || text.contains(QLatin1Char('"')) || text.contains(QLatin1Char('\n'))
        || text.contains(QLatin1Char('\r')) || text.startsWith(QLatin1Char(' ')) || text.endsWith(QLatin1Char(' '));
    if (!quote)
        return text;
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QByteArray csvDocument(const QList<QStringList>& rows)
{
    QStringList lines;
    lines.reserve(rows.size());
    for (const QStringList& row : rows) {
        QStringList fields;
        fields.reserve(row.size());
        // The guard runs before the quoting so that its apostrophe lands inside the quotes: =A,B
        // first becomes '=A,B and is then quoted for its comma.
        for (const QString& cell : row)
            fields << csvField(csvFormulaSafe(cell));
        lines << fields.join(QLatin1Char(','));
    }
    return lines.join(QStringLiteral("\r\n")).toUtf8();
}

} // namespace kobu
