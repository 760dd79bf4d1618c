#pragma once

#include <QObject>

namespace kobu {

enum class ThemeMode { System, Light, Dark };

// The one process-wide theme mode; starts as System.
class ThemeModeNotifier : public QObject {
    Q_OBJECT
public:
    ThemeMode value() const { return m_value; }
    // Wakes listeners only when the mode really changes.
    void setValue(ThemeMode mode);

signals:
    void changed();

private:
    ThemeMode m_value = ThemeMode::System;
};

ThemeModeNotifier& koBuThemeModeNotifier();

} // namespace kobu
