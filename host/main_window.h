#pragma once

#include "host/window_geometry.h"

#include <QMainWindow>
#include <QRect>

namespace kobu {

// The program's one window. Geometry is in logical pixels; Qt scales it by
// the monitor's device pixel ratio.
class HostMainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kLeft = hostWindowLogicalRect.x;
    static constexpr int kTop = hostWindowLogicalRect.y;
    static constexpr int kWidth = hostWindowLogicalRect.width;
    static constexpr int kHeight = hostWindowLogicalRect.height;

    // Offers the raw-printer channel from here on.
    explicit HostMainWindow(QWidget* parent = nullptr);

protected:
#ifdef Q_OS_WIN
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
#endif
};

// The window's place and size in device pixels on a monitor of this DPI:
// each logical value times DPI / 96, truncated toward zero.
QRect hostWindowDeviceRect(int dpi);

} // namespace kobu
