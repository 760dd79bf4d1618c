#pragma once

#include <QList>
#include <QString>

namespace kobu {

// One entry of a select string: "*", a column, or relation(entries).
struct SelectEntry {
    QString name; // "*" for all columns
    bool relation = false;
    QList<SelectEntry> children;
    bool asText = false; // "name::text": the column's stored text
};

// Parses "id, name, details::text, kobu_workforce_staff(name, role_category)".
// Only names made of letters, digits and "_" pass, and "::text" is the one
// cast; anything else throws BackendError naming the text.
QList<SelectEntry> parseSelectList(const QString& text);

} // namespace kobu
