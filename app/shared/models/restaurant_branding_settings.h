#pragma once

#include "backend/client/types.h"

#include <QString>
#include <QStringList>

#include <optional>

// Deployment setting: the admin passcode of a restaurant that never set one.
#ifndef KOBU_DEFAULT_ADMIN_PASSCODE
#define KOBU_DEFAULT_ADMIN_PASSCODE "7316"
#endif

namespace kobu {

QString kobuDefaultAdminPasscode();

// The fonts a restaurant name may be shown in, in the order the settings
// screens offer them.
const QStringList& kobuBrandingFontNames();

// A restaurant's branding and bill identity (`restaurant_branding` row).
//
// The admin passcode is never read back from the backend, which keeps only
// its hash. cancelOverridePasscode therefore holds a new passcode the user
// typed, and is empty while the stored one stays unchanged.
struct RestaurantBrandingSettings {
    QString restaurantName;
    QString restaurantNameFont = QStringLiteral("Roboto");
    QString heroTagline;
    QString heroDescription;
    QString bannerImage;
    QString logoImage;
    QString upiId;
    QString billLogoImage;
    QString businessAddress;
    QString gstin;
    QString fssai;
    QString instagram;
    QString email;
    QString phoneNumber;
    QString whatsapp;
    QString googleMaps;
    QString appleMaps;
    QString xLink;
    QString cancelOverridePasscode;

    // No row reads as the default record.
    static RestaurantBrandingSettings fromRow(const std::optional<Row>& row);
    static RestaurantBrandingSettings fromRow(const Row& row);

    struct Changes {
        std::optional<QString> restaurantName {};
        std::optional<QString> restaurantNameFont {};
        std::optional<QString> heroTagline {};
        std::optional<QString> heroDescription {};
        std::optional<QString> bannerImage {};
        std::optional<QString> logoImage {};
        std::optional<QString> upiId {};
        std::optional<QString> billLogoImage {};
        std::optional<QString> businessAddress {};
        std::optional<QString> gstin {};
        std::optional<QString> fssai {};
        std::optional<QString> instagram {};
        std::optional<QString> email {};
        std::optional<QString> phoneNumber {};
        std::optional<QString> whatsapp {};
        std::optional<QString> googleMaps {};
        std::optional<QString> appleMaps {};
        std::optional<QString> xLink {};
        std::optional<QString> cancelOverridePasscode {};
    };
    RestaurantBrandingSettings copyWith(const Changes& changes) const;

    // The row to upsert on `restaurant_id`. It carries
    // "cancel_override_passcode" only when a new passcode with digits was set.
    Row toRow(const QString& restaurantId) const;

    bool operator==(const RestaurantBrandingSettings&) const = default;
};

} // namespace kobu
