#pragma once

#include <QMainWindow>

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

    explicit HostMainWindow(QWidget* parent = nullptr);
};

} // namespace kobu
