#include "app/shared/utils/ordered_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace kobu {

namespace {

// One JSON value as compact text; wrapping it in an array lets scalars
// through QJsonDocument.
QString jsonValueText(const QJsonValue& value)
{
    const QByteArray wrapped = QJsonDocument(QJsonArray {value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
}

// The end of the JSON string starting at `start` (its opening quote): the
// index just past its closing quote.
qsizetype stringEnd(const QString& text, qsizetype start)
{
    qsizetype i = start + 1;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\'))
            i += 2;
        else if (c == QLatin1Char('"'))
            return i + 1;
        else
            ++i;
    }
    return text.size();
}

} // namespace

QString orderedJsonText(const JsonFields& fields)
{
    QStringList parts;
    parts.reserve(fields.size());
    for (const auto& [key, value] : fields)
        parts << jsonValueText(QJsonValue(key)) + QLatin1Char(':') + jsonValueText(QJsonValue::fromVariant(value));
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

JsonFields orderedJsonFields(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return {};
    const QJsonObject object = document.object();
    // The text is valid JSON here, so a plain scan finds the keys: a string
    // at depth one right after "{" or "," is a key.
    JsonFields fields;
    QSet<QString> seen;
    int depth = 0;
    bool keyPlace = false;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            const qsizetype end = stringEnd(text, i);
            if (depth == 1 && keyPlace) {
                const QJsonDocument key = QJsonDocument::fromJson(QByteArrayLiteral("[") + text.mid(i, end - i).toUtf8() + ']');
                const QString name = key.array().first().toString();
                if (!seen.contains(name)) {
                    seen.insert(name);
                    fields.append({name, object.value(name).toVariant()});
                }
            }
            keyPlace = false;
            i = end;
            continue;
        }
        if (c == QLatin1Char('{') || c == QLatin1Char('[')) {
            ++depth;
            keyPlace = c == QLatin1Char('{') && depth == 1;
        } else if (c == QLatin1Char('}') || c == QLatin1Char(']')) {
            --depth;
        } else if (c == QLatin1Char(',')) {
            keyPlace = depth == 1;
        }
        ++i;
    }
    return fields;
}

QVariant jsonFieldValue(const JsonFields& fields, const QString& key)
{
    for (const auto& [name, value] : fields) {
        if (name == key)
            return value;
    }
    return {};
}

} // namespace kobu
