#pragma once

#include <QWidget>

namespace kobu {

// The frame around every route: the desktop typography as the default font
// of everything inside, refreshed when the theme changes, and the scroll
// behaviour that lets the mouse drag content to scroll.
class KobuWindowsPolishSurface : public QWidget {
    Q_OBJECT
public:
    explicit KobuWindowsPolishSurface(QWidget* child, QWidget* parent = nullptr);

private:
    void applyTypography();
};

} // namespace kobu
