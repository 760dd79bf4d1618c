/*
 * Builds the restaurant's customer ordering link, wraps it in a short message and passes it to
 * WhatsApp, mail, text message, the browser or the clipboard. The link comes from the restaurant's
 * slug, while the name in the message comes from the branding values. Both are read from the frame
 * at each call, so nothing is cached here and a switch of restaurant needs no reset.
 */
#include "app/features/settings/customer_link_work.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/constants/kobu_customer_links.h"
#include "platform/url_launcher.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kobu {

namespace {

const QString kWhatsAppWeb = QStringLiteral("https://wa.me/");

// A link with its query written out by hand: every value percent-encoded
// as a URI component (a space is %20, never "+", which mail and message
// apps would show as a plus sign).
QUrl linkWithQuery(const QString& base, const QList<std::pair<QString, QString>>& parameters)
{
    // The first parameter follows "?" and later ones "&". Encoding the values keeps their own
    // separators out of the query: text "A & B" gives "?text=A%20%26%20B".
    QByteArray encoded = base.toUtf8();
    QByteArray separator = "?";
    for (const auto& [name, value] : parameters) {
        encoded += separator + QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
        separator = "&";
    }
    // The bytes are already encoded, so they are parsed as such; encoding them again would turn
    // %20 into %2520.
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

} // namespace

QString settingsCreateShareMessage(const QString& name, const QString& url)
{
    // The name is trimmed for the message, and a name of spaces alone counts as blank.
    const QString shown = name.trimmed().isEmpty() ? QStringLiteral("Restaurant") : name.trimmed();
    return QStringLiteral("Order from ") + shown + QStringLiteral(": ") + url;
}

SettingsCustomerLinkWork::SettingsCustomerLinkWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

QString SettingsCustomerLinkWork::customerOrderUrl() const
{
    return buildKobuCustomerOrderUrl(frame().restaurant().slug);
}

QString SettingsCustomerLinkWork::shareMessage() const
{
    return settingsCreateShareMessage(frame().values().branding.restaurantName, customerOrderUrl());
}

QUrl SettingsCustomerLinkWork::whatsAppUrl() const
{
    // The link carries no phone number, so the sender picks the chat in WhatsApp.
    return linkWithQuery(kWhatsAppWeb, {{QStringLiteral("text"), shareMessage()}});
}

QUrl SettingsCustomerLinkWork::emailUrl() const
{
    // No recipient is given; the sender fills it in.
    return linkWithQuery(QStringLiteral("mailto:"),
                         {{QStringLiteral("subject"), frame().values().branding.restaurantName + QStringLiteral(" Menu Link")},
                          {QStringLiteral("body"), shareMessage()}});
}

QUrl SettingsCustomerLinkWork::smsUrl() const
{
    return linkWithQuery(QStringLiteral("sms:"), {{QStringLiteral("body"), shareMessage()}});
}

void SettingsCustomerLinkWork::shareViaWhatsApp()
{
    urlLauncher().openUrl(whatsAppUrl());
}

void SettingsCustomerLinkWork::shareViaEmail()
{
    urlLauncher().openUrl(emailUrl());
}

void SettingsCustomerLinkWork::shareViaSms()
{
    urlLauncher().openUrl(smsUrl());
}

void SettingsCustomerLinkWork::openCustomerOrderPage()
{
    urlLauncher().openUrl(QUrl(customerOrderUrl()));
}

void SettingsCustomerLinkWork::copyCustomerOrderLink()
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(customerOrderUrl());
    frame().showSnack(QStringLiteral("Customer menu link copied."));
}

SettingsToolDescriptor customerLinkToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("customer link");
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsCustomerLinkWork(frame); };
    return tool;
}

} // namespace kobu
