#pragma once

#include <QList>
#include <QString>

namespace kobu {

// One entry of a select string: "*", a column, or relation(entries).
struct SelectEntry {
    QString name; // "*" for all columns
    bool relation = false;
    QList<SelectEntry> children;
};

// Parses "id, name, kobu_workforce_staff(name, role_category)". Only names
// made of letters, digits and "_" pass; anything else throws BackendError
// naming the text.
QList<SelectEntry> parseSelectList(const QString& text);

} // namespace kobu
