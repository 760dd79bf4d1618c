#pragma once

#include <QString>

namespace kobu {

// Customer phone numbers as typed, turned into what a dialler and WhatsApp
// take (Indian numbers without their country code get +91 / 91).
QString phoneDigits(const QString& text);
QString whatsappPhoneNumber(const QString& text);
QString callablePhoneNumber(const QString& text);

// The WhatsApp web chat address the number is appended to when the app is
// not installed (KOBU_WHATSAPP_WEB_CHAT, default https://wa.me/).
QString whatsappWebChatBase();

} // namespace kobu
