#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace kobu {

// A map keyed by UTF-8 text that is looked up by a view, without making a
// string for each look-up.
struct Utf8Hash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view> {}(text); }
};
template <typename Value>
using Utf8Map = std::unordered_map<std::string, Value, Utf8Hash, std::equal_to<>>;

// What a read made of a stored document, found again by the document's
// text: only short documents, and not many, are kept; the ones worth it
// repeat.
template <typename Value>
class DecodedDocuments {
public:
    const Value* find(std::string_view stored) const
    {
        if (m_kept.empty() || stored.size() > textMax)
            return nullptr;
        const auto found = m_kept.find(stored);
        return found == m_kept.end() ? nullptr : &found->second;
    }
    bool worthKeeping(std::string_view stored) const { return stored.size() <= textMax && m_kept.size() < kept; }
    void keep(std::string_view stored, Value value)
    {
        if (worthKeeping(stored))
            m_kept.emplace(std::string(stored), std::move(value));
    }
    // Frees what was kept.
    void clear() { Utf8Map<Value>().swap(m_kept); }

private:
    static constexpr size_t textMax = 512;
    static constexpr size_t kept = 64;
    Utf8Map<Value> m_kept;
};

} // namespace kobu
