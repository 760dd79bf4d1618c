#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <utility>

namespace kobu {

// The fields of one JSON object in the order they were written. QJsonObject
// and QVariantMap sort their keys, which loses the order a record was
// written in; these keep it.
using JsonFields = QList<std::pair<QString, QVariant>>;

// The object as compact JSON text, its fields in the list's order.
QString orderedJsonText(const JsonFields& fields);
// The fields of JSON text of an object, in the text's order (a repeated key
// once, at its first place, with its last value as JSON readers take it);
// empty for text that is no JSON object.
JsonFields orderedJsonFields(const QString& text);
// A field's value, or an invalid variant when it has none.
QVariant jsonFieldValue(const JsonFields& fields, const QString& key);

} // namespace kobu
