#pragma once

#include "app/shared/app/access_gate_pages.h"

#include <QPoint>
#include <QWidget>

#include <functional>

namespace kobu {

// A platform administrator's workspace for one restaurant: the shell with
// admin rights there, under a round bubble that leads back to the console.
// The shell comes from buildShell, as the application builds it.
class SuperAdminRestaurantControlScope : public QWidget {
    Q_OBJECT
public:
    SuperAdminRestaurantControlScope(const RestaurantSummary& restaurant, ConsoleRestaurantHooks hooks,
        const WorkspaceBuilder& buildShell, QWidget* parent = nullptr);

    QWidget* shell() const { return m_shell; }
    QWidget* bubble() const { return m_bubble; }
    void setBubbleOffset(QPoint offset);
    // Keeps the bubble inside the window's safe edges.
    QPoint clampBubble(QPoint offset) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_shell;
    QWidget* m_bubble;
    std::function<void(QPoint)> m_onBubbleMoved;
    std::function<void()> m_onReturn;
    QPoint m_pressGlobal;
    QPoint m_pressOffset;
    bool m_dragged = false;
};

} // namespace kobu
