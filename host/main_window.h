#pragma once

#include <QMainWindow>
#include <QRect>

namespace kobu {

// The program's one window. Geometry is in logical pixels; Qt scales it by
// the monitor's device pixel ratio.
class HostMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kLeft = 80;
    static constexpr int kTop = 40;
    static constexpr int kWidth = 1440;
    static constexpr int kHeight = 900;

    // Offers the raw-printer channel from here on.
    explicit HostMainWindow(QWidget* parent = nullptr);

protected:
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif
};

// Logical pixels are device pixels at this DPI.
inline constexpr int referenceDpi = 96;

// The window's place and size in device pixels on a monitor of this DPI:
// each logical value times DPI / 96, truncated toward zero.
QRect hostWindowDeviceRect(int dpi);

} // namespace kobu
