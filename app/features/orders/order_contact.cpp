#include "app/features/orders/order_contact.h"

#include "app/shared/widgets/top_activity_snack.h"
#include "platform/url_launcher.h"

#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace kobu {

namespace {

bool isLocalIndianNumber(const QString& digits)
{
    return digits.size() == 11 && digits.front() == QLatin1Char('0');
}

void tellIfShown(QWidget* context, const QString& message)
{
    if (context && context->isVisible())
        showLaunchSnack(context, message);
}

} // namespace

QString phoneDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    }
    return digits;
}

QString whatsappPhoneNumber(const QString& text)
{
    const QString digits = phoneDigits(text);
    if (digits.size() == 10)
        return QStringLiteral("91") + digits;
    if (isLocalIndianNumber(digits))
        return QStringLiteral("91") + digits.mid(1);
    return digits;
}

QString callablePhoneNumber(const QString& text)
{
    const QString digits = phoneDigits(text);
    if (digits.isEmpty())
        return {};
    if (digits.size() == 10)
        return QStringLiteral("+91") + digits;
    if (isLocalIndianNumber(digits))
        return QStringLiteral("+91") + digits.mid(1);
    if (digits.size() == 12 && digits.startsWith(QLatin1String("91")))
        return QStringLiteral("+") + digits;
    const QString trimmed = text.trimmed();
    return trimmed.startsWith(QLatin1Char('+')) ? trimmed : digits;
}

QString whatsappWebChatBase()
{
    QString base = qEnvironmentVariable("KOBU_WHATSAPP_WEB_CHAT").trimmed();
    if (base.isEmpty())
        base = QStringLiteral("https://wa.me/");
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base;
}

void launchWhatsAppChat(QWidget* context, const QString& phone)
{
    QPointer<QWidget> guard(context);
    const QString number = whatsappPhoneNumber(phone);
    if (number.isEmpty()) {
        showLaunchSnack(context, QStringLiteral("No customer WhatsApp number available."));
        return;
    }
    if (urlLauncher().openUrl(QUrl(QStringLiteral("whatsapp://send?phone=") + number)))
        return;
    if (urlLauncher().openUrl(QUrl(whatsappWebChatBase() + number)))
        return;
    tellIfShown(guard, QStringLiteral("Could not open WhatsApp for this number."));
}

void launchPhoneCall(QWidget* context, const QString& phone)
{
    QPointer<QWidget> guard(context);
    const QString number = callablePhoneNumber(phone);
    if (number.isEmpty()) {
        showLaunchSnack(context, QStringLiteral("No customer phone number available."));
        return;
    }
    QUrl link;
    link.setScheme(QStringLiteral("tel"));
    link.setPath(number);
    if (!urlLauncher().openUrl(link))
        tellIfShown(guard, QStringLiteral("Could not open a calling app on this device."));
}

} // namespace kobu
