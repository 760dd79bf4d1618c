#include "platform/file_picker.h"

#include <QApplication>
#include <QFileDialog>

namespace kobu {

QCoro::Task<std::optional<QString>> DesktopFilePicker::pickFile(QString title, QStringList extensions)
{
    QStringList patterns;
    for (const QString& extension : extensions)
        patterns << QStringLiteral("*.") + extension;
    const QString filter = title + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    const QString path = QFileDialog::getOpenFileName(QApplication::activeWindow(), title, QString(), filter);
    if (path.isEmpty())
        co_return std::nullopt;
    co_return path;
}

namespace {
FilePicker* g_installed = nullptr;
}

FilePicker& filePicker()
{
    if (g_installed)
        return *g_installed;
    static DesktopFilePicker desktop;
    return desktop;
}

void setFilePicker(FilePicker* picker) { g_installed = picker; }

} // namespace kobu
