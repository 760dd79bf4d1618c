#include "host/main_window.h"

#include "host/raw_printer_channel.h"

#ifdef Q_OS_WIN
#include "host/windows/title_bar.h"
#endif

namespace kobu {

HostMainWindow::HostMainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Kobu"));
    // Logical pixels are the device pixels at 96 DPI; Qt applies the
    // monitor's scale (DPI / 96) itself.
    setGeometry(hostWindowDeviceRect(referenceDpi));
#ifdef Q_OS_WIN
    ApplyTitleBarTheme(reinterpret_cast<void*>(winId()));
#endif
    RegisterRawPrinterChannel();
}

#ifdef Q_OS_WIN
bool HostMainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    FollowTitleBarTheme(message);
    return QMainWindow::nativeEvent(eventType, message, result);
}
#endif

QRect hostWindowDeviceRect(int dpi)
{
    const WindowRect device = hostWindowRectForDpi(dpi);
    return QRect(device.x, device.y, device.width, device.height);
}

} // namespace kobu
