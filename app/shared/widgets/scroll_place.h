#pragma once

#include <QObject>

class QScrollArea;
class QScrollBar;
class QWidget;

namespace kobu {

// Keeps the reader's place in a scroll area whose content is rebuilt. The
// place is the position last chosen by the reader (or set by the screen);
// each time the content's height changes it is put back as far as the new
// height allows. A value set before the new content is laid out would be
// cut to a half-built height, and a loading card shown meanwhile would
// lose it for good. Focus leaving a control that a rebuild hid or disabled
// moves on to the next control without scrolling the area to it.
class KobuScrollPlace : public QObject {
    Q_OBJECT
public:
    explicit KobuScrollPlace(QScrollArea* area);

    // The area's new content, the old one deleted once control returns
    // (its own button may have led here), keeping the place.
    void setWidget(QWidget* content);
    // A new opening: the place becomes this position.
    void reset(int position = 0);
    int place() const { return m_place; }
    // True while the place is being put back: the bar moves, the reader
    // did not.
    bool isRestoring() const { return m_applying; }

private:
    void apply();
    void onFocusChanged(QWidget* old, QWidget* now);

    QScrollArea* m_area;
    QScrollBar* m_bar;
    int m_place = 0;
    bool m_applying = false;
    bool m_focusLeftHidden = false;
};

} // namespace kobu
