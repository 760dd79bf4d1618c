#pragma once

#include <QString>
#include <QUrl>

namespace kobu {

// Where the Support section sends people.
inline const QString kSettingsSupportEmail = QStringLiteral("support@kobu.example");
inline const QString kSettingsSupportPhoneDisplay = QStringLiteral("+91 80 4718 2600");
inline const QString kSettingsSupportPhoneInternational = QStringLiteral("+918047182600");

QUrl settingsSupportEmailUrl();
QUrl settingsSupportPhoneUrl();
QUrl settingsSupportWhatsAppUrl();

// Each hands its link to the system; nothing is shown whatever it answers.
void openSupportEmail();
void openSupportPhone();
void openSupportWhatsApp();

} // namespace kobu
