#pragma once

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

} // namespace kobu
