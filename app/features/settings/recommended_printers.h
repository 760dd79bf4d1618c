#pragma once

#include <QList>
#include <QString>

namespace kobu {

class SettingsFrame;

// A printer the Recommended Printers page shows, with its shop listing.
struct RecommendedPrinter {
    QString label;
    QString picture;
    QString link;
};

const QList<RecommendedPrinter>& recommendedPrinters();

// Hands the listing to the system; an unreadable link, or one nothing
// opened, says "Could not open printer link.".
void openRecommendedPrinterLink(SettingsFrame& frame, const QString& link);

} // namespace kobu
