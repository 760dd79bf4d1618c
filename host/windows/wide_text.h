#pragma once

#include <string>
#include <string_view>

namespace kobu {

// UTF-8 of a UTF-16 text; empty when the text is empty or cannot be
// converted (an unpaired surrogate).
std::string Utf8FromWide(std::wstring_view text);

// One command-line argument as UTF-8; no text gives an empty string.
std::string Utf8FromWideArg(const wchar_t* text);

} // namespace kobu
