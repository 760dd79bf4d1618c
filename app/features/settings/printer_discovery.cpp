/*
 * Picks the installed printer whose name looks most like a receipt printer's, by adding points for
 * telling words and ranking the names.
 */
#include "app/features/settings/printer_discovery.h"

#include <algorithm>

namespace kobu {

bool looksLikeVirtualWindowsPrinterName(const QString& name)
{
    const QString lower = name.toLower();
    for (const char* word : {"pdf", "xps", "onenote", "fax", "document writer", "microsoft print"}) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

int windowsReceiptPrinterScore(const QString& name)
{
    const QString lower = name.trimmed().toLower();
    // All the terms together give 360 points, so a virtual printer ends at -640 at best and stays
    // below the -500 cut-off in bestReceiptPrinterName(). "POS-80 Thermal" gets 80 + 80 + 20 =
    // 180.
    int score = looksLikeVirtualWindowsPrinterName(lower) ? -1000 : 0;
    const struct {
        const char* term;
        int points;
    } terms[] = {{"pos", 80}, {"thermal", 80}, {"receipt", 70}, {"esc", 50}, {"kpc", 40}, {"58", 20}, {"80", 20}};
    for (const auto& term : terms) {
        if (lower.contains(QLatin1String(term.term)))
            score += term.points;
    }
    return score;
}

std::optional<QString> bestReceiptPrinterName(const QStringList& installed)
{
    QStringList ranked = installed;
    std::stable_sort(ranked.begin(), ranked.end(), [](const QString& a, const QString& b) {
        return windowsReceiptPrinterScore(a) > windowsReceiptPrinterScore(b);
    });
    // A name without any known term scores 0 and can still be chosen.
    if (ranked.isEmpty() || windowsReceiptPrinterScore(ranked.first()) <= -500)
        return std::nullopt;
    return ranked.first().trimmed();
}

} // namespace kobu
