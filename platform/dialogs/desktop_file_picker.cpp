/*
 * Shows the system's open-file dialog over the active window and hands back the chosen path, or
 * none when the dialog gives an empty one.
 */
#include "platform/dialogs/desktop_file_picker.h"

#include <QApplication>
#include <QFileDialog>

namespace kobu {

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickFile(QString title, QStringList extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    // Title "Logo" with extensions png and jpg gives "Logo (*.png *.jpg)".
    const QString filter = title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

} // namespace kobu
