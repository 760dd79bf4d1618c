#pragma once

#include <QString>

namespace kobu {

// A one-line name or label without its control characters (C0, DEL and
// C1, tabs and line breaks among them), which would show as boxes: what
// the name and label fields take as typed or pasted, and what the menu
// importer keeps of a file's names.
QString withoutControlCharacters(const QString& text);
bool holdsControlCharacters(const QString& text);
bool isControlCharacter(QChar c);

} // namespace kobu
