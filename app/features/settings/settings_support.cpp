#include "app/features/settings/settings_support.h"

#include "platform/url_launcher.h"

#include <QUrlQuery>

namespace kobu {

QUrl settingsSupportEmailUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(kSettingsSupportEmail);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Kobu Support"));
    url.setQuery(query);
    return url;
}

QUrl settingsSupportPhoneUrl()
{
    return QUrl(QStringLiteral("tel:") + kSettingsSupportPhoneInternational);
}

QUrl settingsSupportWhatsAppUrl()
{
    QString digits = kSettingsSupportPhoneInternational;
    digits.remove(QLatin1Char('+'));
    return QUrl(QStringLiteral("https://wa.me/") + digits);
}

void openSupportEmail()
{
    urlLauncher().openUrl(settingsSupportEmailUrl());
}

void openSupportPhone()
{
    urlLauncher().openUrl(settingsSupportPhoneUrl());
}

void openSupportWhatsApp()
{
    urlLauncher().openUrl(settingsSupportWhatsAppUrl());
}

} // namespace kobu
