/*
 * Puts a text on the clipboard and arms a one-shot timer that clears it again if it is still
 * there.
 */
#include "app/shared/utils/secret_clipboard.h"

#include "platform/clock.h"

#include <QClipboard>
#include <QGuiApplication>

namespace kobu {

void copySecretToClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(text);
    auto* timer = new OneShotTimer(QCoreApplication::instance());
    timer->start(kSecretClipboardMs, [timer, text] {
        QClipboard* current = QGuiApplication::clipboard();
        if (current->text() == text)
            current->clear();
        // Deferred, because the timer's own callback is still running here.
        timer->deleteLater();
    });
}

} // namespace kobu
