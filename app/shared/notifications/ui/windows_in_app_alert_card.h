#pragma once

#include "app/shared/notifications/live_alerts.h"

#include <QWidget>

#include <functional>

namespace kobu {

// The card of one live alert: icon, title, detail, action and a close cross.
class WindowsInAppAlertCard : public QWidget {
    Q_OBJECT
public:
    WindowsInAppAlertCard(KobuWindowsInAppAlert alert, std::function<void()> onTap, std::function<void()> onClose,
                          QWidget* parent = nullptr);

    const KobuWindowsInAppAlert& alert() const { return m_alert; }
    QRect closeButtonRect() const;
    QString actionText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    KobuWindowsInAppAlert m_alert;
    std::function<void()> m_onTap;
    std::function<void()> m_onClose;
    bool m_hovered = false;
    bool m_pressed = false;
};

// The layer over the shell's body: the card of the held alert at the top
// right, nothing (and no pointer capture) without one.
class WindowsInAppAlertOverlay : public QWidget {
    Q_OBJECT
public:
    using TapHandler = std::function<void(const KobuWindowsInAppAlert&)>;
    WindowsInAppAlertOverlay(TapHandler onTap, std::function<void()> onClose, QWidget* parent);

    WindowsInAppAlertCard* card() const { return m_card; }
    // Moves the layer onto the view it floats over (the body of the layout shown).
    void setHost(QWidget* host);
    // Keeps the card at its corner of the parent.
    void place();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    TapHandler m_onTap;
    std::function<void()> m_onClose;
    WindowsInAppAlertCard* m_card = nullptr;
};

} // namespace kobu
