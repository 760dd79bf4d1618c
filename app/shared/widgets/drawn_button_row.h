#pragma once

#include "app/shared/theme/text_tone.h"

#include <QList>
#include <QWidget>

#include <functional>

class QPushButton;

namespace kobu {

// The push button kinds of the application sheet that a drawn row copies.
enum class KobuButtonLook {
    Choice,         // a list card's plain choice button
    SelectedChoice, // the same, marked as the current choice
    RoundIcon,      // a flat round icon button, 34 by 34
};

struct KobuDrawnButton {
    // Plain text as a push button shows it; empty for an icon alone.
    QString label;
    KobuButtonLook look = KobuButtonLook::Choice;
    // An SVG asset tinted in the tone's colour, before the label.
    QString icon;
    int iconSize = 16;
    TextTone iconTone = TextTone::Body;
    // Shown on hover; the button's accessible name when it has no label.
    QString toolTip;
    // Enabled means: while no other action runs (see setBusy).
    bool enabled = true;
    // On one line: pushed to the line's end, as after a stretch.
    bool atEnd = false;
    std::function<void()> onPress;
};

// A card's row of push buttons in one widget: laid out, drawn, clicked,
// focused with Tab or the arrow keys and pressed with Space as push
// buttons of the application sheet's kinds in a wrapping row (or on one
// line) would be, and offered to assistive tools as one push button each.
// A list holds hundreds of these buttons, and a widget for each made every
// card slow to build and style.
class KobuDrawnButtonRow : public QWidget {
    Q_OBJECT
public:
    KobuDrawnButtonRow(int spacing, int runSpacing, QWidget* parent = nullptr);

    // As a QHBoxLayout lays the buttons out, never wrapping; buttons atEnd
    // go to its end. Otherwise they wrap as in a KobuWrapLayout.
    void setOneLine(bool oneLine);
    void addButton(KobuDrawnButton button);
    void addButton(const QString& label, bool selected, bool enabled, std::function<void()> onPress);
    void setBusy(bool busy);

    int count() const { return int(m_buttons.size()); }
    QString label(int index) const { return m_buttons.value(index).label; }
    // The label, or the tool tip of a button without one.
    QString name(int index) const;
    QString toolTip(int index) const { return m_buttons.value(index).toolTip; }
    // The index of the button with this name, or -1.
    int indexOf(const QString& name) const;
    bool isButtonEnabled(int index) const;
    bool isButtonSelected(int index) const { return m_buttons.value(index).look == KobuButtonLook::SelectedChoice; }
    // Where the button is drawn at the current width.
    QRect buttonRect(int index) const;
    // The button keyboard focus is on (while the row has it), or -1.
    int focusedButton() const { return hasFocus() ? m_current : -1; }
    // As a click on an enabled button does.
    void press(int index);

    bool hasHeightForWidth() const override { return !m_oneLine; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    // A button's size as a push button of its kind would take in a layout.
    QSize buttonSize(int index) const;
    QList<QRect> arrange(int width, int* height) const;
    QList<QRect> arrangeOnOneLine(int width, int* height) const;
    int buttonAt(const QPoint& position) const;
    // The next enabled button after (or before) from, or -1.
    int nextEnabled(int from, bool forward) const;
    void setCurrent(int index);
    void setDown(int index);
    void updateFocusPolicy();
    void updateCursor(const QPoint& position);

    int m_spacing;
    int m_runSpacing;
    bool m_oneLine = false;
    QList<KobuDrawnButton> m_buttons;
    bool m_busy = false;
    int m_current = -1;
    int m_down = -1;
    bool m_keyDown = false;
    bool m_mousePressed = false;
    mutable QList<QSize> m_sizes; // empty: not measured for the current look
    mutable int m_sizesGeneration = -1;
    mutable std::pair<int, int> m_heightFor {-1, 0}; // width, height
};

// The hidden push button whose look a drawn button of this kind copies,
// made once for the application and restyled with it.
QPushButton* kobuButtonTemplate(KobuButtonLook look);

} // namespace kobu
