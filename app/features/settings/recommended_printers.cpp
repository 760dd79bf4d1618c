/*
 * Keeps a fixed list of printers and opens a chosen listing through the platform's URL launcher.
 */
#include "app/features/settings/recommended_printers.h"

#include "app/features/settings/settings_tab_state.h"
#include "platform/url_launcher.h"

#include <QUrl>

namespace kobu {

const QList<RecommendedPrinter>& recommendedPrinters()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const QList<RecommendedPrinter> printers {
        {QStringLiteral("Sorell Printer"), QStringLiteral("assets/printers/58mm.jpg"),
         QStringLiteral("https://www.amazon.in/s?k=58mm+bluetooth+thermal+receipt+printer")},
        {QStringLiteral("Nexa Printer"), QStringLiteral("assets/printers/80mm.jpg"),
         QStringLiteral("https://www.amazon.in/s?k=80mm+thermal+receipt+printer")},
    };
    return printers;
}

void openRecommendedPrinterLink(SettingsFrame& frame, const QString& link)
{
    // Strict parsing alone is not enough: "shop/printer" is a valid relative URL, and the scheme
    // test stops it before the launcher.
    const QUrl url(link, QUrl::StrictMode);
    const bool readable = url.isValid() && !url.scheme().isEmpty();
    if (readable && urlLauncher().openUrl(url))
        return;
    frame.showSnack(QStringLiteral("Could not open printer link."), true);
}

} // namespace kobu
