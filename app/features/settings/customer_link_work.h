#pragma once

#include "app/shared/app/settings_tool.h"

#include <QUrl>

namespace kobu {

// "Order from <name>: <url>"; a blank name reads "Restaurant".
QString settingsCreateShareMessage(const QString& name, const QString& url);

// The Share sheet of the Settings header: the restaurant's customer
// ordering link sent by WhatsApp, e-mail or text message, copied, or opened.
class SettingsCustomerLinkWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsCustomerLinkWork(SettingsFrame& frame);

    QString customerOrderUrl() const;
    QString shareMessage() const;
    QUrl whatsAppUrl() const;
    // Subject: the branding name exactly as stored, then " Menu Link".
    QUrl emailUrl() const;
    QUrl smsUrl() const;

    // Each hands its link to the system and shows nothing of its own.
    void shareViaWhatsApp();
    void shareViaEmail();
    void shareViaSms();
    void openCustomerOrderPage();
    void copyCustomerOrderLink();
};

SettingsToolDescriptor customerLinkToolDescriptor();

} // namespace kobu
