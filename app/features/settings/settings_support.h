#pragma once

#include <QString>
#include <QUrl>

namespace kobu {

// Where the Support section sends people: the deployment's support contacts
// (kobu_constants.h), read on each use. A contact not set gives an empty
// text and an invalid link.
QString settingsSupportEmail();
QString settingsSupportPhone();
QString settingsSupportWhatsApp();
QUrl settingsSupportEmailUrl();
QUrl settingsSupportPhoneUrl();
QUrl settingsSupportWhatsAppUrl();

// Each hands its link to the system; nothing is shown whatever it answers.
void openSupportEmail();
void openSupportPhone();
void openSupportWhatsApp();

} // namespace kobu
