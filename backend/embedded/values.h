#pragma once

#include "backend/client/types.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace kobu {

// JSON text of an object for a JSON column, stored as written: its keys keep
// their order there, where a map would sort them.
struct JsonObjectText {
    QString text;
};

enum class ColumnKind { Text, Bool, Int, Real, Json, Timestamp, Date };

// The kind a declared SQL type stands for.
ColumnKind columnKindForDeclaredType(const QString& declaredType);
const char* columnKindName(ColumnKind kind);

// The stored form of every instant: "yyyy-MM-ddTHH:mm:ss.zzzZ" in UTC.
QString canonicalTimestamp(const QDateTime& instant);
// Reads ISO-8601 with "T" or " ", any fraction (cut to milliseconds), and
// "Z", "+05:30", "+0530", "+05" or no zone (UTC). Date-only text is midnight UTC.
std::optional<QString> normalizeTimestamp(const QString& text);

// Text holding U+0000 is refused alike by both stores, whatever the path
// (PostgreSQL would cut the text there, SQLite keep it whole): this
// BackendError, 22021.
BackendError nullCharacterRefusal();
inline bool holdsNullCharacter(QStringView text) { return text.contains(QChar(0)); }

// A caller's value converted for binding into a column of that kind.
// Throws BackendError (22P02) on a value the column cannot hold, and
// nullCharacterRefusal() for text (or JSON text) holding U+0000.
QVariant storeValue(ColumnKind kind, const QVariant& value, const QString& column);
// A stored value as the client sees it.
QVariant readValue(ColumnKind kind, const QVariant& stored);
// A map or list that storeValue writes to a JSON column as plain JSON
// (texts of letters and digits, whole numbers, booleans), as readValue gives
// it back once written, without writing and parsing it; nothing for any
// other value.
std::optional<QVariant> plainJsonAsRead(const QVariant& value);

// Whether every charge of an order's charges list (JSON text) that has an
// amount holds a finite one of 0 or more, as a number or as the text of a
// plain decimal number. Text that is no JSON is refused; a value that is no
// list is left to the column's own rule. The store's SQL function
// kobu_charge_amounts_valid, on SQLite and (written in SQL) PostgreSQL.
bool chargeAmountsValid(QByteArrayView json);

} // namespace kobu

Q_DECLARE_METATYPE(kobu::JsonObjectText)
