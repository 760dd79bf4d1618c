/*
 * Turns stored keys and quantities into shown text.
 */
#include "app/shared/models/record_labels.h"

#include "app/shared/utils/row_values.h"

namespace kobu {

QString labelFor(const QVariant& key, std::initializer_list<std::pair<const char*, const char*>> labels,
    const char* otherwise)
{
    const QString stored = stringValue(key).trimmed().toLower();
    // Only the key is lower-cased, so the words passed in must already be lower case to match; the
    // first match wins.
    for (const auto& [word, label] : labels) {
        if (stored == QLatin1String(word))
            return QString::fromUtf8(label);
    }
    return QString::fromUtf8(otherwise);
}

QString quantityWithUnit(double quantity, const QString& unit)
{
    return kobuCompactQuantity(quantity) + QLatin1Char(' ') + unit;
}

} // namespace kobu
