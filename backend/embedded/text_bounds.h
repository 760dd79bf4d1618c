#pragma once

#include "backend/embedded/values.h"

#include <QString>
#include <QVariant>

#include <optional>

namespace kobu {

struct ColumnInfo;

// The most characters a text or JSON column of the store takes (see
// backend/client/text_limits.h), chosen for each column; none for a column
// no bound was chosen for, and for the other kinds.
std::optional<int> chosenTextBound(const QString& table, const QString& column, ColumnKind kind);
// The same, with columns nobody chose a bound for taking a note's; 0 (no
// bound) for the rows an upgrade set aside, kept whole, and other kinds.
int textBound(const QString& table, const QString& column, ColumnKind kind);

// Refuses (BackendError 22001, naming the field) a value going into the
// column, as stored, that holds more characters than the column takes.
// Rows stored before a bound keep their text; only what is written meets it.
void checkTextBound(const QString& table, const ColumnInfo& column, const QVariant& stored);

// The field as messages name it: "The menu item's name".
QString fieldPhrase(const QString& table, const QString& column);

} // namespace kobu
