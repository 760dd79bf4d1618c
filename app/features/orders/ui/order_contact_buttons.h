#pragma once

#include <QString>

class QWidget;

namespace kobu {

// Open a chat or a call through the process-wide url launcher; problems are
// told through the launch notice over the context, while it is shown.
void launchWhatsAppChat(QWidget* context, const QString& phone);
void launchPhoneCall(QWidget* context, const QString& phone);

// "Call customer" and "WhatsApp customer" side by side for the phone; a
// hidden, empty row when the phone is blank. Compact: the smaller squares
// of the list cards.
QWidget* orderContactActions(const QString& phone, bool compact, QWidget* parent);

} // namespace kobu
