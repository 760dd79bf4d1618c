#pragma once

#include <QString>

// Addresses the deployment chooses. Each is read on every use from its
// environment variable, else from the preferences file under the key of the
// same meaning, else the default below; blank values count as not set.
namespace kobu {

// Customer ordering site origin (scheme and host, no path):
// KOBU_ORDERING_SITE_ORIGIN, or the preference "kobu_ordering_site_origin".
inline constexpr const char* kobuOrderingSiteOriginVariable = "KOBU_ORDERING_SITE_ORIGIN";
inline constexpr const char* kobuOrderingSiteOriginPreference = "kobu_ordering_site_origin";
// A reserved name that resolves nowhere, so an unconfigured install never
// prints posters that lead customers to someone else's site.
inline constexpr const char* kobuDefaultOrderingSiteOrigin = "https://order.kobu.example";

// Outside QR-image service (scheme and host): KOBU_QR_IMAGE_SERVICE, or the
// preference "kobu_qr_image_service". Empty by default: QR codes are then
// drawn locally and no link, payee or amount leaves the machine.
inline constexpr const char* kobuQrImageServiceVariable = "KOBU_QR_IMAGE_SERVICE";
inline constexpr const char* kobuQrImageServicePreference = "kobu_qr_image_service";

QString kobuOrderingSiteOrigin();
QString kobuQrImageServiceAddress();

} // namespace kobu
