/*
 * Reads the configured support contacts, turns them into mailto, tel and WhatsApp links and opens
 * them. Each contact passes through its getter, which gives an empty text for an unusable value;
 * the link builder then returns an invalid URL and the open function does nothing.
 */
#include "app/features/settings/settings_support.h"

#include "app/shared/constants/kobu_constants.h"
#include "platform/url_launcher.h"

#include <QUrlQuery>

#include <algorithm>

namespace kobu {

namespace {

// "+" (when the number starts with one) and the digits.
QString dialledNumber(const QString& number)
{
    // The plus is taken only from the front, after trimming: " +1 (555) 010" gives "+1555010".
    QString dialled = number.trimmed().startsWith(QLatin1Char('+')) ? QStringLiteral("+") : QString();
    for (const QChar c : number) {
        if (c.isDigit())
            dialled += c;
    }
    return dialled;
}

bool hasDigit(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

} // namespace

// Only the presence of an "@" is tested, which is enough to tell a set address from a blank one.
QString settingsSupportEmail()
{
    const QString email = kobuSupportEmail();
    return email.contains(QLatin1Char('@')) ? email : QString();
}

QString settingsSupportPhone()
{
    const QString phone = kobuSupportPhone();
    return hasDigit(phone) ? phone : QString();
}

QString settingsSupportWhatsApp()
{
    const QString number = kobuSupportWhatsApp();
    return hasDigit(number) ? number : QString();
}

QUrl settingsSupportEmailUrl()
{
    const QString email = settingsSupportEmail();
    if (email.isEmpty())
        return {};
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(email);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Kobu Support"));
    url.setQuery(query);
    return url;
}

QUrl settingsSupportPhoneUrl()
{
    const QString phone = settingsSupportPhone();
    return phone.isEmpty() ? QUrl() : QUrl(QStringLiteral("tel:") + dialledNumber(phone));
}

QUrl settingsSupportWhatsAppUrl()
{
    const QString number = settingsSupportWhatsApp();
    if (number.isEmpty())
        return {};
    QString digits = dialledNumber(number);
    // The chat link takes the number as digits only, without the plus that a tel link keeps.
    digits.remove(QLatin1Char('+'));
    return QUrl(whatsappWebChatBase() + digits);
}

void openSupportEmail()
{
    // An empty QUrl is not valid, so an unset contact never reaches the launcher.
    if (const QUrl url = settingsSupportEmailUrl(); url.isValid())
        urlLauncher().openUrl(url);
}

void openSupportPhone()
{
    if (const QUrl url = settingsSupportPhoneUrl(); url.isValid())
        urlLauncher().openUrl(url);
}

void openSupportWhatsApp()
{
    if (const QUrl url = settingsSupportWhatsAppUrl(); url.isValid())
        urlLauncher().openUrl(url);
}

} // namespace kobu
