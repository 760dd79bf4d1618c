#pragma once

#include <string>
#include <string_view>

namespace kobu {

// The text without leading and trailing space, tab, CR and LF (other blanks
// stay: a printer name is what the user typed).
inline std::wstring TrimWhitespace(std::wstring_view text)
{
    constexpr std::wstring_view blanks = L" \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::wstring_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return std::wstring(text.substr(first, last - first + 1));
}

} // namespace kobu
