/*
 * Converts UTF-16 to UTF-8 in two passes, one to measure and one to fill, with an empty string as
 * the result of a failure.
 */
#include "host/windows/wide_text.h"

#include <windows.h>

#include <climits>

namespace kobu {

std::string Utf8FromWide(std::wstring_view text)
{
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    const int wideLength = static_cast<int>(text.size());
    // The length is passed explicitly, so no terminator is counted: "é" is one unit in, two bytes
    // out.
    const int length = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), wideLength, utf8.data(), length, nullptr, nullptr)
        != length)
        return {};
    return utf8;
}

std::string Utf8FromWideArg(const wchar_t* text)
{
    return text ? Utf8FromWide(text) : std::string();
}

} // namespace kobu
