/*
 * Looks up the addresses and contacts a deployment can choose, passing all but the WhatsApp chat
 * base through one function that tries the environment, then the preferences, then a fallback.
 * Nothing is cached, so each call sees the current values.
 */
#include "app/shared/constants/kobu_constants.h"

#include "platform/preferences.h"

#include <QtGlobal>

namespace kobu {
namespace {

QString configuredAddress(const char* variable, const char* preference, const char* fallback)
{
    // Trimmed before the test, so a variable holding only spaces falls through to the preference,
    // and a real value loses stray spaces at its ends.
    const QString fromEnvironment = qEnvironmentVariable(variable).trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString fromPreferences = preferences().value(QString::fromLatin1(preference)).toString().trimmed();
    if (!fromPreferences.isEmpty())
        return fromPreferences;
    return QString::fromLatin1(fallback);
}

} // namespace

QString kobuOrderingSiteOrigin()
{
    return configuredAddress(kobuOrderingSiteOriginVariable, kobuOrderingSiteOriginPreference,
                             kobuDefaultOrderingSiteOrigin);
}

bool kobuOrderingSiteIsPlaceholder()
{
    // Compares the resolved value, so a deployment that sets the default address explicitly also
    // counts as a placeholder.
    return kobuOrderingSiteOrigin() == QLatin1String(kobuDefaultOrderingSiteOrigin);
}

QString kobuQrImageServiceAddress()
{
    return configuredAddress(kobuQrImageServiceVariable, kobuQrImageServicePreference, "");
}

QString kobuSupportEmail()
{
    return configuredAddress(kobuSupportEmailVariable, kobuSupportEmailPreference, "");
}

QString kobuSupportPhone()
{
    return configuredAddress(kobuSupportPhoneVariable, kobuSupportPhonePreference, "");
}

QString kobuSupportWhatsApp()
{
    return configuredAddress(kobuSupportWhatsAppVariable, kobuSupportWhatsAppPreference, "");
}

QString whatsappWebChatBase()
{
    QString base = qEnvironmentVariable("KOBU_WHATSAPP_WEB_CHAT").trimmed();
    if (base.isEmpty())
        base = QStringLiteral("https://wa.me/");
    // The number is appended directly to this base, so a configured address without the final
    // slash gets one.
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

} // namespace kobu
