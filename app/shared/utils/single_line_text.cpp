/*
 * Finds and removes characters of the Unicode control category, testing one QChar at a time.
 */
#include "app/shared/utils/single_line_text.h"

#include <algorithm>

namespace kobu {

bool isControlCharacter(QChar c) { return c.category() == QChar::Other_Control; }

bool holdsControlCharacters(const QString& text) { return std::any_of(text.cbegin(), text.cend(), isControlCharacter); }

QString withoutControlCharacters(const QString& text)
{
    // Most names take this path, which shares the string's data instead of copying it.
    if (!holdsControlCharacters(text))
        return text;
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (!isControlCharacter(c))
            kept.append(c);
    }
    return kept;
}

} // namespace kobu
