#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QScrollArea;
class QWidget;

namespace kobu {

// Content under the surface can be dragged with the mouse to scroll, as
// with a finger: a press that moves further than the drag distance scrolls
// the nearest scroll area that can move along the drag, and the control
// pressed does not act on the release. Text fields, sliders and scroll bars
// keep their own dragging (selecting text, moving a handle).
class KobuDragScroll : public QObject {
    Q_OBJECT
public:
    // Watches the application's mouse events inside surface.
    explicit KobuDragScroll(QWidget* surface);
    ~KobuDragScroll() override;

    bool isDragging() const { return m_dragging; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool startsDragScroll(QWidget* pressed) const;
    void reset();

    QWidget* m_surface;
    QPointer<QWidget> m_pressed;
    QPointer<QScrollArea> m_area;
    quint64 m_pressTime = 0;
    QPoint m_pressGlobal;
    QPoint m_lastGlobal;
    Qt::Orientation m_axis = Qt::Vertical;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_sending = false;
};

} // namespace kobu
