#pragma once

#include "app/shared/models/restaurant_branding_settings.h"
#include "backend/client/types.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace kobu {

// The branding form's texts, kept by the state so they survive page changes:
// the record's values, with a font outside the offered list (compared
// exactly) read as "Roboto".
RestaurantBrandingSettings settingsBrandingFields(const RestaurantBrandingSettings& branding);

// What the settings load reads from the restaurant's row.
struct SettingsRestaurantRow {
    bool restaurantActive = true;
    bool autoAccessEnabled = false;
    QString openingTime = QStringLiteral("09:00");
    QString closingTime = QStringLiteral("21:00");
    QString appAppearance = QStringLiteral("system");
    // Whether the row holds a time there, rather than the default standing in.
    bool openingTimeStored = false;
    bool closingTimeStored = false;

    // Only a stored false is inactive, only a stored true switches the
    // schedule on; a missing closing time is "21:00", an unreadable time
    // "09:00". No row gives the defaults.
    static SettingsRestaurantRow fromRow(const std::optional<Row>& row);
    bool operator==(const SettingsRestaurantRow&) const = default;
};

// A branding row with inline ("data:image/") pictures read as none; the
// stored row is not touched.
Row withoutInlineBrandingImages(Row row);

// The restaurant's stored settings as the Settings tab holds them, with the
// form texts the tools edit before saving.
struct SettingsRestaurantValues {
    SettingsRestaurantRow restaurant;
    RestaurantBrandingSettings branding;
    QString openingTimeField = QStringLiteral("09:00");
    QString closingTimeField = QStringLiteral("21:00");
    RestaurantBrandingSettings brandingFields;

    // The appearance just chosen on this device stays on screen while its
    // save runs and until the hold passes, against an older fetched value.
    bool savingAppearance = false;
    std::optional<QDateTime> appearanceHoldUntil;
    bool shouldKeepLocalAppearanceDuringRefresh(const QString& fetched, const QDateTime& nowLocal) const;

    void applyBrandingToFields(const RestaurantBrandingSettings& record) { brandingFields = settingsBrandingFields(record); }
};

} // namespace kobu
