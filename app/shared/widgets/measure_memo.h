#pragma once

#include <QFont>
#include <QHash>

namespace kobu {

// What measuring a text once gave, kept for every widget alike: a list
// makes the same texts in the same fonts at the same widths again and
// again, and shaping them is much of what a card costs. Cleared once it
// holds a few thousand answers.
template <typename Key, typename Value>
class MeasureMemo {
public:
    template <typename Measure>
    Value value(Key key, Measure measure)
    {
        const auto found = m_values.constFind(key);
        if (found != m_values.constEnd())
            return *found;
        if (m_values.size() >= 4096)
            m_values.clear();
        const Value value = measure();
        m_values.insert(std::move(key), value);
        return value;
    }

private:
    QHash<Key, Value> m_values;
};

// The font's key, remembered per font: QFont::key() spells out every field,
// its sizes as formatted numbers, and each measure of a list asks it.
inline QString kobuFontKey(const QFont& font)
{
    static QHash<QFont, QString> keys;
    const auto found = keys.constFind(font);
    if (found != keys.constEnd())
        return *found;
    if (keys.size() >= 256)
        keys.clear();
    return *keys.insert(font, font.key());
}

} // namespace kobu
