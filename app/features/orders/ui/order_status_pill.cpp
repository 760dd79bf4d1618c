/*
 * Gives an order's stage its text and background colours from one table, with a neutral pair for a
 * stage the table does not list, and builds the pill from them.
 */
#include "app/features/orders/ui/order_status_pill.h"

#include "app/shared/theme/theme_colors.h"
#include "app/shared/widgets/pills.h"

namespace kobu {

namespace {

struct StatusColors {
    const char* shown;
    quint32 foreground;
    quint32 background;
};

constexpr StatusColors kStatusColors[] = {
    {"Pending", 0xFF92400E, 0xFFFEF3C7},   {"Accepted", 0xFF1D4ED8, 0xFFDBEAFE}, {"Preparing", 0xFF7E22CE, 0xFFF3E8FF},
    {"Ready", 0xFF047857, 0xFFD1FAE5},     {"Served", 0xFF166534, 0xFFDCFCE7},   {"Tabbed", 0xFF3730A3, 0xFFE0E7FF},
    {"Cancelled", 0xFF991B1B, 0xFFFEE2E2},
};

// Points into the static table, so callers need not free or copy the entry; null when the stage is
// not listed.
const StatusColors* findColors(const QString& shown)
{
    for (const StatusColors& entry : kStatusColors) {
        // The match is exact, case included: "pending" finds nothing and gets the neutral pair.
        if (shown == QLatin1String(entry.shown))
            return &entry;
    }
    return nullptr;
}

} // namespace

QColor statusForeground(const QString& shownStatus)
{
    const StatusColors* entry = findColors(shownStatus);
    return kobuArgb(entry ? entry->foreground : 0xFF55555F);
}

QColor statusBackground(const QString& shownStatus)
{
    const StatusColors* entry = findColors(shownStatus);
    return kobuArgb(entry ? entry->background : 0xFFF6F7F9);
}

StatusPill* orderStatusPill(const QString& shownStatus, QWidget* parent)
{
    // StatusPill takes the background first, then the text colour.
    return new StatusPill(shownStatus, statusBackground(shownStatus), statusForeground(shownStatus), parent);
}

} // namespace kobu
