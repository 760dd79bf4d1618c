#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;

namespace kobu {

// A card's row of choice buttons in one widget: laid out, drawn, clicked,
// focused with Tab or the arrow keys and pressed with Space as push
// buttons with the application sheet's choice look in a wrapping row would
// be, and offered to assistive tools as one push button each. A list holds
// hundreds of these buttons, and a widget for each made every card slow to
// build and style.
class KobuDrawnButtonRow : public QWidget {
    Q_OBJECT
public:
    KobuDrawnButtonRow(int spacing, int runSpacing, QWidget* parent = nullptr);

    // Enabled means: while no other action runs (see setBusy).
    void addButton(const QString& label, bool selected, bool enabled, std::function<void()> onPress);
    void setBusy(bool busy);

    int count() const { return int(m_buttons.size()); }
    QString label(int index) const { return m_buttons.value(index).label; }
    // The index of the button with this label, or -1.
    int indexOf(const QString& label) const;
    bool isButtonEnabled(int index) const;
    bool isButtonSelected(int index) const { return m_buttons.value(index).selected; }
    // Where the button is drawn at the current width.
    QRect buttonRect(int index) const;
    // The button keyboard focus is on (while the row has it), or -1.
    int focusedButton() const { return hasFocus() ? m_current : -1; }
    // As a click on an enabled button does.
    void press(int index);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct Button {
        QString label;
        bool selected = false;
        bool enabled = false;
        std::function<void()> onPress;
    };

    // A button's size as a push button of its kind would take in a layout.
    QSize buttonSize(int index) const;
    QList<QRect> arrange(int width, int* height) const;
    int buttonAt(const QPoint& position) const;
    // The next enabled button after (or before) from, or -1.
    int nextEnabled(int from, bool forward) const;
    void setCurrent(int index);
    void setDown(int index);
    void updateFocusPolicy();

    int m_spacing;
    int m_runSpacing;
    QList<Button> m_buttons;
    bool m_busy = false;
    int m_current = -1;
    int m_down = -1;
    bool m_keyDown = false;
    bool m_mousePressed = false;
    mutable QList<QSize> m_sizes; // empty: not measured for the current look
    mutable int m_sizesGeneration = -1;
    mutable std::pair<int, int> m_heightFor {-1, 0}; // width, height
};

// The hidden push button whose look a choice button of this kind copies,
// made once for the application and restyled with it.
QPushButton* kobuChoiceButtonTemplate(bool selected);

} // namespace kobu
