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

// Support contacts the Settings screen offers, none by default:
// KOBU_SUPPORT_EMAIL, KOBU_SUPPORT_PHONE and KOBU_SUPPORT_WHATSAPP (a number),
// or the preferences "kobu_support_email", "kobu_support_phone" and
// "kobu_support_whatsapp".
inline constexpr const char* kobuSupportEmailVariable = "KOBU_SUPPORT_EMAIL";
inline constexpr const char* kobuSupportEmailPreference = "kobu_support_email";
inline constexpr const char* kobuSupportPhoneVariable = "KOBU_SUPPORT_PHONE";
inline constexpr const char* kobuSupportPhonePreference = "kobu_support_phone";
inline constexpr const char* kobuSupportWhatsAppVariable = "KOBU_SUPPORT_WHATSAPP";
inline constexpr const char* kobuSupportWhatsAppPreference = "kobu_support_whatsapp";

QString kobuOrderingSiteOrigin();
// The ordering site is still the built-in placeholder: links and QR codes
// lead nowhere until it is set.
bool kobuOrderingSiteIsPlaceholder();
QString kobuQrImageServiceAddress();
QString kobuSupportEmail();
QString kobuSupportPhone();
QString kobuSupportWhatsApp();

// The WhatsApp web chat address a number is appended to, ending in "/":
// the environment's KOBU_WHATSAPP_WEB_CHAT only, default https://wa.me/.
QString whatsappWebChatBase();

} // namespace kobu
