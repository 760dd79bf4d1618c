#include "app/shared/constants/kobu_constants.h"

#include "platform/preferences.h"

#include <QtGlobal>

namespace kobu {
namespace {

QString configuredAddress(const char* variable, const char* preference, const char* fallback)
{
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

QString kobuQrImageServiceAddress()
{
    return configuredAddress(kobuQrImageServiceVariable, kobuQrImageServicePreference, "");
}

} // namespace kobu
