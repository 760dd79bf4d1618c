#pragma once

#include <QString>

class QWidget;

namespace kobu {

// Customer phone numbers as typed, turned into what a dialler and WhatsApp
// take (Indian numbers without their country code get +91 / 91).
QString phoneDigits(const QString& text);
QString whatsappPhoneNumber(const QString& text);
QString callablePhoneNumber(const QString& text);

// The WhatsApp web chat address the number is appended to when the app is
// not installed (KOBU_WHATSAPP_WEB_CHAT, default https://wa.me/).
QString whatsappWebChatBase();

// Open a chat or a call through the process-wide url launcher; problems are
// told through the launch notice over the context, while it is shown.
void launchWhatsAppChat(QWidget* context, const QString& phone);
void launchPhoneCall(QWidget* context, const QString& phone);

// "Call customer" and "WhatsApp customer" side by side for the phone; a
// hidden, empty row when the phone is blank. Compact: the smaller squares
// of the list cards.
QWidget* orderContactActions(const QString& phone, bool compact, QWidget* parent);

} // namespace kobu
