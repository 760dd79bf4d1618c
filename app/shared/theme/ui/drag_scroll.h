#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QScrollArea;
class QWidget;

namespace kobu {

// What a scroll area does with a drag that goes on past its top. It lives
// as a child of its area, where the drag scroll finds it; the area then
// takes downward drags at its top even when it has nothing to scroll.
class KobuPullPastTop : public QObject {
    Q_OBJECT
public:
    explicit KobuPullPastTop(QScrollArea* area);
    static KobuPullPastTop* of(const QScrollArea* area);
    QScrollArea* area() const { return m_area; }

    // The content is pulled this far below its top (0: back at the top).
    virtual void pulled(int distance) = 0;
    // The button or finger let go.
    virtual void released() = 0;

private:
    QScrollArea* m_area;
};

// Content under the surface can be dragged with the mouse or a finger to
// scroll: a press that moves further than the drag distance scrolls the
// nearest scroll area that can move along the drag, and the control pressed
// does not act on the release. Text fields, sliders and scroll bars keep
// their own dragging (selecting text, moving a handle). Dragged on past its
// top, an area with a KobuPullPastTop is pulled instead.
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
    // Moves the area's content with the pointer by `step` along the drag.
    void follow(int step);

    QWidget* m_surface;
    QPointer<QWidget> m_pressed;
    QPointer<QScrollArea> m_area;
    QPointer<KobuPullPastTop> m_pull;
    int m_pulled = 0;
    quint64 m_pressTime = 0;
    QPoint m_pressGlobal;
    QPoint m_lastGlobal;
    Qt::Orientation m_axis = Qt::Vertical;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_sending = false;
};

} // namespace kobu
