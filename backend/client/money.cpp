#include "backend/client/money.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace kobu {

double roundToPaisa(double amount)
{
    if (!std::isfinite(amount))
        return amount;
    const double magnitude = std::fabs(amount);
    // Fixed notation of a double below 1e17 fits; larger amounts have no
    // fraction to round. Below a tenth of a paisa the fixed text of a tiny
    // double would not fit, and the amount is no paisa anyway.
    if (!(magnitude < 1e15))
        return amount + 0.0;
    if (magnitude < 0.001)
        return 0.0;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text - 2, magnitude, std::chars_format::fixed);
    if (written.ec != std::errc())
        return amount + 0.0;
    char* const end = written.ptr;
    char* const point = static_cast<char*>(std::memchr(text, '.', size_t(end - text)));
    if (!point || end - point <= 3) {
        // Two decimals or fewer: already whole paise.
        return amount + 0.0;
    }
    const bool up = point[3] >= '5';
    char* cut = point + 3;
    if (up) {
        // Adds one paisa to the digits before the cut, carrying leftwards.
        char* digit = cut - 1;
        for (;;) {
            if (digit == point) {
                --digit;
                continue;
            }
            if (*digit != '9') {
                ++*digit;
                break;
            }
            *digit = '0';
            if (digit == text) {
                std::memmove(text + 1, text, size_t(cut - text));
                text[0] = '1';
                ++cut;
                break;
            }
            --digit;
        }
    }
    double rounded = 0;
    std::from_chars(text, cut, rounded, std::chars_format::fixed);
    return (amount < 0 ? -rounded : rounded) + 0.0;
}

double averageToPaisa(double amount, long long parts)
{
    if (parts <= 0 || !std::isfinite(amount))
        return 0;
    const double paise = std::round(roundToPaisa(amount) * 100);
    // Beyond what a double counts exactly in paise, no paisa is left to round.
    if (!(std::fabs(paise) < 9e15))
        return roundToPaisa(amount / double(parts));
    const long long whole = static_cast<long long>(paise);
    long long quotient = whole / parts;
    const long long rest = whole % parts;
    if (2 * (rest < 0 ? -rest : rest) >= parts)
        quotient += whole < 0 ? -1 : 1;
    return double(quotient) / 100 + 0.0;
}

} // namespace kobu
