/*
 * Opens a WhatsApp chat or a phone call for a customer's number and builds the row of two buttons
 * that start them. Both launch functions reduce the typed phone to a usable number first, give a
 * notice if nothing is left, and otherwise show one only when the launcher reports failure.
 */
#include "app/features/orders/ui/order_contact_buttons.h"

#include "app/features/orders/order_contact.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/top_activity_snack.h"
#include "platform/url_launcher.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

namespace kobu {

namespace {

// Called after a launch attempt, by which time the context may be deleted or hidden. The callers
// pass a guarded pointer, which arrives here as null in the first case.
void tellIfShown(QWidget* context, const QString& message)
{
    if (context && context->isVisible())
        showLaunchSnack(context, message);
}

} // namespace

void launchWhatsAppChat(QWidget* context, const QString& phone)
{
    QPointer<QWidget> guard(context);
    const QString number = whatsappPhoneNumber(phone);
    if (number.isEmpty()) {
        showLaunchSnack(context, QStringLiteral("No customer WhatsApp number available."));
        return;
    }
    // The app's own link goes first and the web chat is the fallback, so the failure notice
    // appears only after both were refused.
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

QWidget* orderContactActions(const QString& phone, bool compact, QWidget* parent)
{
    const QString trimmed = phone.trimmed();
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("orderContactActions"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(compact ? 8 : 10);
    // A blank phone still gives a widget, so callers can add the result to a layout without a null
    // check.
    if (trimmed.isEmpty()) {
        row->hide();
        return row;
    }
    const int square = compact ? 27 : 33;
    const auto addButton = [&](const QString& tooltip, const QString& iconAsset, int iconSize, auto launch) {
        auto* button = new QToolButton(row);
        button->setToolTip(tooltip);
        button->setAccessibleName(tooltip);
        setToneIcon(button, iconAsset, iconSize, TextTone::Strong);
        button->setFixedSize(square, square);
        button->setAutoRaise(true);
        button->setCursor(Qt::PointingHandCursor);
        // With the row as receiver the connection ends when the row is destroyed, so the captured
        // row pointer is not used after that.
        QObject::connect(button, &QToolButton::clicked, row, [row, trimmed, launch] { launch(row, trimmed); });
        layout->addWidget(button);
    };
    addButton(QStringLiteral("Call customer"), QStringLiteral(":/icons/orders/phone.svg"), compact ? 22 : 28, &launchPhoneCall);
    addButton(QStringLiteral("WhatsApp customer"), QStringLiteral(":/icons/orders/whatsapp.svg"), compact ? 27 : 33,
              &launchWhatsAppChat);
    return row;
}

} // namespace kobu
