/*
 * Lays out, draws and handles a row of buttons that exist only as entries in a list, borrowing
 * their look from three hidden push buttons. Sizes measured on those templates feed the layout,
 * and painting, hit testing and the accessible rectangles all work from that same layout. Mouse,
 * keyboard and assistive tools meet in press(), which runs a button's callback. Two indices carry
 * the interaction: the current button, which keyboard focus sits on, and the one held down, -1 for
 * none. A generation counter shared with the templates tells rows when their remembered sizes are
 * stale.
 */
#include "app/shared/widgets/drawn_button_row.h"

#include "app/shared/theme/ui/theme_roles.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>

#include <algorithm>

namespace kobu {

namespace {

// Bumped whenever a template is restyled: sizes measured before are stale.
int g_lookGeneration = 0;

// Bumps the look generation on its own style events, so rows learn of a restyle without being
// connected to the templates.
class ButtonTemplate : public QPushButton {
public:
    // The properties are set here, before kobuButtonTemplate polishes the button, because the
    // sheet's property selectors are matched during polishing.
    explicit ButtonTemplate(KobuButtonLook look)
    {
        // Drawn by the application sheet's rules for this kind.
        switch (look) {
        case KobuButtonLook::Choice:
            setProperty("kobuChoice", "plain");
            break;
        case KobuButtonLook::SelectedChoice:
            setProperty("kobuChoice", "selected");
            break;
        case KobuButtonLook::RoundIcon:
            setFlat(true);
            setFixedSize(34, 34);
            setProperty("kobuRoundIcon", true);
            break;
        }
        // Keeps the template off the screen even if something asks to show it.
        setAttribute(Qt::WA_DontShowOnScreen);
    }

protected:
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::StyleChange:
        case QEvent::FontChange:
            // Rows compare their own m_sizesGeneration with this counter, so any change is enough;
            // the amount it moves by does not matter.
            ++g_lookGeneration;
            break;
        default:
            break;
        }
        return QPushButton::event(event);
    }
};

// An empty asset name gives a null icon, which takes no room in the button. The pixel ratio comes
// from the caller: the template's when measuring, the row's when painting.
QIcon iconOf(const KobuDrawnButton& button, qreal devicePixelRatio)
{
    return button.icon.isEmpty() ? QIcon() : toneIcon(button.icon, button.iconSize, button.iconTone, devicePixelRatio);
}

// One button of the row for assistive tools.
class DrawnButtonAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    DrawnButtonAccessible(KobuDrawnButtonRow* row, int index)
        : m_row(row)
        , m_index(index)
    {
    }

    // The interface can outlive its row, so m_row is a guarded pointer that turns null with the
    // widget, and the methods that read the row check it first.
    bool isValid() const override { return m_row && m_index < m_row->count(); }
    // There is no QObject behind a drawn button, so it is known to Qt by its registered id alone.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_row ? m_row->window()->windowHandle() : nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QString text(QAccessible::Text t) const override
    {
        if (!m_row)
            return {};
        switch (t) {
        case QAccessible::Name:
            return m_row->name(m_index);
        case QAccessible::Description:
            return m_row->toolTip(m_index);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!m_row)
            return state;
        // The row's own enabled flag counts too, since isButtonEnabled looks only at the button
        // and the busy state.
        const bool enabled = m_row->isEnabled() && m_row->isButtonEnabled(m_index);
        state.disabled = !enabled;
        state.focusable = enabled;
        state.focused = m_row->focusedButton() == m_index;
        state.invisible = !m_row->isVisible();
        return state;
    }
    QRect rect() const override
    {
        if (!m_row)
            return {};
        // The layout works in the row's coordinates while assistive tools expect screen ones, so
        // only the corner is mapped and the size is kept.
        const QRect local = m_row->buttonRect(m_index);
        return QRect(m_row->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_row); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    // Answering for the action interface is what lets a tool press the button through doAction.
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override
    {
        if (m_row && name == pressAction())
            m_row->press(m_index);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<KobuDrawnButtonRow> m_row;
    int m_index;
};

// Makes the accessible buttons on demand, one for each index asked for, and keeps their ids. An
// index stays with the same button because the row only ever appends.
class DrawnButtonRowAccessible : public QAccessibleWidget {
public:
    explicit DrawnButtonRowAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Grouping)
    {
    }
    ~DrawnButtonRowAccessible() override
    {
        // The children have no QObject whose destruction would remove them, so they are taken out
        // of Qt's registry by id here.
        for (QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return row()->count(); }
    QAccessibleInterface* child(int index) const override
    {
        if (index < 0 || index >= row()->count())
            return nullptr;
        // value() gives 0 for an index not asked for yet, which leads on to making the child.
        // Returning the registered one afterwards gives a tool the same interface for the same
        // button.
        if (const QAccessible::Id id = m_children.value(index))
            return QAccessible::accessibleInterface(id);
        auto* button = new DrawnButtonAccessible(row(), index);
        m_children.insert(index, QAccessible::registerAccessibleInterface(button));
        return button;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Only children already handed out can be found, which suffices because a caller can hold
        // no others.
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // The point arrives in screen coordinates. A point in the spacing between buttons matches
        // none and gives null.
        const QPoint local = row()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < row()->count(); ++i) {
            if (row()->buttonRect(i).contains(local))
                return child(i);
        }
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const int focused = row()->focusedButton();
        return focused >= 0 ? child(focused) : nullptr;
    }

private:
    // The factory below makes this class only for objects reported under the row's class name; the
    // cast relies on that.
    KobuDrawnButtonRow* row() const { return static_cast<KobuDrawnButtonRow*>(widget()); }

    mutable QHash<int, QAccessible::Id> m_children;
};

// Qt offers the factory objects of other classes as well; null leaves those to the other
// factories.
QAccessibleInterface* drawnButtonRowAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(KobuDrawnButtonRow::staticMetaObject.className()) && object && object->isWidgetType())
        return new DrawnButtonRowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

QPushButton* kobuButtonTemplate(KobuButtonLook look)
{
    // Never shown and kept for the application's life; the sheet restyles
    // it with every other widget on a theme change.
    static QPointer<QPushButton> templates[3];
    // Indexed by the enum's value, so the array needs a place for each KobuButtonLook. A template
    // that has been deleted reads as null here and is made again.
    QPointer<QPushButton>& made = templates[int(look)];
    if (!made) {
        made = new ButtonTemplate(look);
        // Polishing applies the sheet before anyone measures. It also sends the template a Polish
        // event, so making a template moves the look generation on.
        made->ensurePolished();
    }
    return made;
}

KobuDrawnButtonRow::KobuDrawnButtonRow(int spacing, int runSpacing, QWidget* parent)
    : QWidget(parent)
    , m_spacing(spacing)
    , m_runSpacing(runSpacing)
{
    // A function-local static runs once, so the factory is installed with the first row and not
    // again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(drawnButtonRowAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // An empty row takes no focus; addButton turns Tab focus on once there is an enabled button.
    setFocusPolicy(Qt::NoFocus);
    // The pointing hand over the buttons, as each push button set it.
    setMouseTracking(true);
}

void KobuDrawnButtonRow::setOneLine(bool oneLine)
{
    m_oneLine = oneLine;
    // As a row of push buttons: as high as its tallest, never more.
    setSizePolicy(oneLine ? QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed) : [] {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        return policy;
    }());
    // The height remembered for a width belongs to the other arrangement. -1 is a width no layout
    // asks for, so the next request computes it anew.
    m_heightFor = {-1, 0};
    updateGeometry();
    update();
}

void KobuDrawnButtonRow::addButton(KobuDrawnButton button)
{
    m_buttons.append(std::move(button));
    m_sizes.clear();
    // heightForWidth compares only the width and the look generation and would not notice an added
    // button, so its memory is dropped by hand.
    m_heightFor = {-1, 0};
    updateFocusPolicy();
    updateGeometry();
    update();
}

void KobuDrawnButtonRow::addButton(const QString& label, bool selected, bool enabled, std::function<void()> onPress)
{
    KobuDrawnButton button;
    button.label = label;
    button.look = selected ? KobuButtonLook::SelectedChoice : KobuButtonLook::Choice;
    button.enabled = enabled;
    button.onPress = std::move(onPress);
    addButton(std::move(button));
}

// While busy, isButtonEnabled is false for the whole row. m_busy has to change first, because the
// focus policy and the search for the next button both read it.
void KobuDrawnButtonRow::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    // Lets go of a button held when the state changes, so releasing the mouse or key afterwards
    // presses nothing.
    setDown(-1);
    updateFocusPolicy();
    // Focus must not stay on a button that can't be pressed. Going busy leaves no enabled button,
    // so focus moves on to the next widget, or is dropped if none takes it.
    if (hasFocus() && !isButtonEnabled(m_current)) {
        const int next = nextEnabled(m_current, true);
        if (next >= 0)
            setCurrent(next);
        else if (!QWidget::focusNextPrevChild(true))
            clearFocus();
    }
    update();
}

QString KobuDrawnButtonRow::name(int index) const
{
    // value() gives an empty button for an index out of range, so the name is then empty as well.
    const KobuDrawnButton button = m_buttons.value(index);
    return button.label.isEmpty() ? button.toolTip : button.label;
}

// With two buttons of the same name, the first one is found.
int KobuDrawnButtonRow::indexOf(const QString& name) const
{
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (this->name(i) == name)
            return i;
    }
    return -1;
}

bool KobuDrawnButtonRow::isButtonEnabled(int index) const
{
    return index >= 0 && index < m_buttons.size() && !m_busy && m_buttons[index].enabled;
}

QRect KobuDrawnButtonRow::buttonRect(int index) const
{
    return arrange(width(), nullptr).value(index);
}

// Clicks, keys and assistive tools all end here. The checks are repeated because the row may have
// become busy or disabled since the button went down.
void KobuDrawnButtonRow::press(int index)
{
    if (!isEnabled() || !isButtonEnabled(index))
        return;
    // The callback may rebuild the list this row is on.
    const std::function<void()> onPress = m_buttons[index].onPress;
    if (onPress)
        onPress();
}

// Measures the whole row when the number of buttons or the look generation has changed, and
// otherwise answers from m_sizes.
QSize KobuDrawnButtonRow::buttonSize(int index) const
{
    if (m_sizes.size() != m_buttons.size() || m_sizesGeneration != g_lookGeneration) {
        // What a layout gives a push button: its hint within its least and
        // greatest sizes (the sheet sets the least height). Remembered for
        // every row alike: a list shows the same few buttons on every card.
        static QHash<QString, QSize> measured;
        static int measuredGeneration = -1;
        // Making a template moves the generation on, so all three are made before it is compared
        // below. Made later, in the middle of measuring, one would outdate the sizes just taken.
        for (KobuButtonLook look : {KobuButtonLook::Choice, KobuButtonLook::SelectedChoice, KobuButtonLook::RoundIcon})
            kobuButtonTemplate(look);
        if (measuredGeneration != g_lookGeneration) {
            measured.clear();
            measuredGeneration = g_lookGeneration;
        }
        m_sizes.clear();
        for (const KobuDrawnButton& button : m_buttons) {
            // A Choice button "Save" without an icon has the key "0|0|Save", and "0|16|Save" with
            // a 16 pixel icon. The asset and its tone are left out because they don't affect the
            // size. The label comes last, so a bar inside it can't be mistaken for a separator.
            const QString key = QString::number(int(button.look)) + QLatin1Char('|')
                + QString::number(button.icon.isEmpty() ? 0 : button.iconSize) + QLatin1Char('|') + button.label;
            auto found = measured.constFind(key);
            if (found == measured.constEnd()) {
                QPushButton* look = kobuButtonTemplate(button.look);
                look->setText(button.label);
                look->setIconSize(QSize(button.iconSize, button.iconSize));
                look->setIcon(iconOf(button, look->devicePixelRatioF()));
                // The least size is applied last and so wins over the greatest. For a round icon
                // both are 34 by 34, so a hint of 28 by 28 or of 40 by 40 comes out as 34 by 34.
                const QSize size = look->sizeHint()
                                       .expandedTo(look->minimumSizeHint())
                                       .boundedTo(look->maximumSize())
                                       .expandedTo(look->minimumSize());
                found = measured.insert(key, size);
            }
            m_sizes.append(*found);
        }
        // The templates' own restyling may have moved the generation on.
        m_sizesGeneration = g_lookGeneration;
        measuredGeneration = g_lookGeneration;
    }
    return m_sizes.value(index);
}

// Places the buttons from left to right and starts a new line when the next one doesn't fit.
// height may be null when only the rectangles are wanted.
QList<QRect> KobuDrawnButtonRow::arrange(int width, int* height) const
{
    if (m_oneLine)
        return arrangeOnOneLine(width, height);
    // As a wrapping row of push buttons lays them out.
    QList<QRect> rects;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (int i = 0; i < m_buttons.size(); ++i) {
        // A button wider than the row is cut to the row's width; at least 1 keeps the size valid
        // while the row has no width yet.
        const QSize hint = buttonSize(i).boundedTo(QSize(std::max(1, width), QWIDGETSIZE_MAX));
        // With width 200, spacing 8 and buttons 90, 90 and 60 wide, the second starts at 98 and
        // ends at 188. The third would run from 196 to 256, so it wraps to x 0. The x > 0 test
        // keeps a line's first button from wrapping and leaving an empty line.
        if (x > 0 && x + hint.width() > width) {
            x = 0;
            y += rowHeight + m_runSpacing;
            rowHeight = 0;
        }
        rects.append(QRect(QPoint(x, y), hint));
        x += hint.width() + m_spacing;
        rowHeight = std::max(rowHeight, hint.height());
    }
    if (height)
        *height = m_buttons.isEmpty() ? 0 : y + rowHeight;
    return rects;
}

QList<QRect> KobuDrawnButtonRow::arrangeOnOneLine(int width, int* height) const
{
    // As a QHBoxLayout places push buttons (which never shrink below their
    // hints) with a stretch before the atEnd ones: the stretch takes no
    // spacing of its own, and each button is centred in the line's height.
    int lineHeight = 0;
    int endWidth = 0;
    for (int i = 0; i < m_buttons.size(); ++i) {
        lineHeight = std::max(lineHeight, buttonSize(i).height());
        // Adds up the atEnd buttons with the spacing between them, which is the room they need at
        // the right. Other buttons aren't counted, so the atEnd ones belong last in the list.
        if (m_buttons[i].atEnd)
            endWidth += (endWidth > 0 ? m_spacing : 0) + buttonSize(i).width();
    }
    QList<QRect> rects;
    int x = 0;
    bool reachedEnd = false;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QSize size = buttonSize(i);
        if (m_buttons[i].atEnd && !reachedEnd) {
            reachedEnd = true;
            // With width 300, spacing 8, a plain button of 60 and atEnd ones of 50 and 40,
            // endWidth is 98 and x jumps from 68 to 202, so the last ends at 300. At width 120 the
            // jump would go back to 22, so x stays at 68 and the line runs past the edge instead
            // of overlapping.
            x = std::max(x, width - endWidth);
        }
        rects.append(QRect(QPoint(x, (lineHeight - size.height()) / 2), size));
        x += size.width() + m_spacing;
    }
    if (height)
        *height = lineHeight;
    return rects;
}

int KobuDrawnButtonRow::heightForWidth(int width) const
{
    // The generation is checked as well as the width: a restyled template changes the buttons'
    // heights without this row being told.
    if (m_heightFor.first != width || m_sizesGeneration != g_lookGeneration) {
        int height = 0;
        arrange(width, &height);
        m_heightFor = {width, height};
    }
    return m_heightFor.second;
}

QSize KobuDrawnButtonRow::sizeHint() const
{
    // One row when there is room for it.
    int width = 0;
    int height = 0;
    for (int i = 0; i < m_buttons.size(); ++i) {
        const QSize hint = buttonSize(i);
        // Spacing goes between buttons only: widths 60 and 40 with spacing 8 give 108.
        width += (width > 0 ? m_spacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    return QSize(width, height);
}

QSize KobuDrawnButtonRow::minimumSizeHint() const
{
    // On one line, push buttons keep their hints.
    if (m_oneLine)
        return sizeHint();
    // Wrapping can go down to one button a line, so the widest and the tallest button set the
    // least size.
    QSize size(0, 0);
    for (int i = 0; i < m_buttons.size(); ++i)
        size = size.expandedTo(buttonSize(i));
    return size;
}

bool KobuDrawnButtonRow::event(QEvent* event)
{
    // Style and font changes drop the measurements and still go on to QWidget; a tool tip request
    // is answered here completely.
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        m_sizes.clear();
        m_heightFor = {-1, 0};
        updateGeometry();
        break;
    case QEvent::ToolTip: {
        // The tip of the button under the pointer, as that button shows it.
        const auto* help = static_cast<QHelpEvent*>(event);
        // Between buttons the index is -1, which yields an empty tip. Ignoring the event then lets
        // the parent widget offer its own.
        const int index = buttonAt(help->pos());
        const QString tip = m_buttons.value(index).toolTip;
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this, buttonRect(index));
        }
        return true;
    }
    default:
        break;
    }
    return QWidget::event(event);
}

void KobuDrawnButtonRow::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QList<QRect> rects = arrange(width(), nullptr);
    for (int i = 0; i < rects.size(); ++i) {
        const QRect& rect = rects[i];
        // Skips buttons outside the area to repaint, so a small update doesn't draw the whole row.
        if (!event->rect().intersects(rect))
            continue;
        // What a push button of this kind passes its style to draw itself.
        const KobuDrawnButton& button = m_buttons[i];
        QPushButton* look = kobuButtonTemplate(button.look);
        QStyleOptionButton option;
        option.initFrom(this);
        // initFrom describes the row as one widget. Its enabled, focus and hover states are
        // removed, and the first two are set again below for this button alone.
        option.state &= ~(QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_MouseOver);
        if (isEnabled() && isButtonEnabled(i))
            option.state |= QStyle::State_Enabled;
        if (focusedButton() == i)
            option.state |= QStyle::State_HasFocus;
        if (m_down == i)
            option.state |= QStyle::State_Sunken;
        else if (!look->isFlat())
            option.state |= QStyle::State_Raised;
        option.features = look->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
        // The button is drawn from 0, 0 in its own coordinates, as a separate widget would be; the
        // painter is moved to its place and clipped to its size.
        option.rect = QRect(QPoint(0, 0), rect.size());
        option.palette = look->palette();
        option.fontMetrics = look->fontMetrics();
        option.text = button.label;
        option.icon = iconOf(button, devicePixelRatioF());
        option.iconSize = QSize(button.iconSize, button.iconSize);
        painter.save();
        painter.translate(rect.topLeft());
        painter.setClipRect(option.rect);
        // The painter starts with the row's font and colours, so the template's are put in their
        // place.
        painter.setFont(look->font());
        painter.setPen(look->palette().color(look->foregroundRole()));
        painter.setBrush(look->palette().brush(look->backgroundRole()));
        // The template is passed as the widget so that the sheet's rules for its properties apply,
        // while text, icon and state come from the option.
        look->style()->drawControl(QStyle::CE_PushButton, &option, &painter, look);
        painter.restore();
    }
}

int KobuDrawnButtonRow::buttonAt(const QPoint& position) const
{
    const QList<QRect> rects = arrange(width(), nullptr);
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(position))
            return i;
    }
    return -1;
}

void KobuDrawnButtonRow::mousePressEvent(QMouseEvent* event)
{
    // A press between buttons or on a disabled one is the card's, as it
    // would be with a push button there.
    const int index = event->button() == Qt::LeftButton ? buttonAt(event->position().toPoint()) : -1;
    if (index < 0 || !isButtonEnabled(index)) {
        event->ignore();
        return;
    }
    // The current button is set before focus is requested, because focusInEvent keeps an enabled
    // current button when the reason is the mouse.
    setCurrent(index);
    setFocus(Qt::MouseFocusReason);
    m_mousePressed = true;
    setDown(index);
    event->accept();
}

void KobuDrawnButtonRow::mouseMoveEvent(QMouseEvent* event)
{
    // The cursor follows the pointer only while the left button is up, so it doesn't change during
    // a drag.
    if (!(event->buttons() & Qt::LeftButton))
        updateCursor(event->position().toPoint());
    if (!(event->buttons() & Qt::LeftButton) || m_current < 0 || m_keyDown || !m_mousePressed) {
        event->ignore();
        return;
    }
    const bool over = buttonRect(m_current).contains(event->position().toPoint());
    // Dragging off the pressed button raises it and dragging back sinks it again. Acting only when
    // that changes avoids a repaint for each move.
    if (over != (m_down == m_current))
        setDown(over ? m_current : -1);
}

void KobuDrawnButtonRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_mousePressed = false;
    if (event->button() != Qt::LeftButton || m_down < 0 || m_keyDown) {
        // Released away from the button it pressed: the card's, as a push
        // button leaves it.
        setDown(-1);
        event->ignore();
        return;
    }
    // setDown(-1) clears m_down, so the index is taken first.
    const int pressed = m_down;
    setDown(-1);
    if (!buttonRect(pressed).contains(event->position().toPoint())) {
        event->ignore();
        return;
    }
    event->accept();
    // Comes last, once the row's own state is settled, because the callback may change the row.
    press(pressed);
}

void KobuDrawnButtonRow::leaveEvent(QEvent* event)
{
    unsetCursor();
    QWidget::leaveEvent(event);
}

void KobuDrawnButtonRow::updateCursor(const QPoint& position)
{
    // A disabled push button leaves the cursor to what lies below.
    const int index = buttonAt(position);
    // Between buttons the index is -1, which isButtonEnabled rejects, so the cursor is unset there
    // too.
    if (isEnabled() && isButtonEnabled(index))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void KobuDrawnButtonRow::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Select:
    case Qt::Key_Space:
        // Only the first press of a held key counts. The event stays accepted on repeats and on a
        // disabled button, so the key doesn't reach the parent.
        if (!event->isAutoRepeat() && isButtonEnabled(m_current)) {
            m_keyDown = true;
            setDown(m_current);
        }
        return;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // As a push button's: Tab and Backtab.
        focusNextPrevChild(event->key() == Qt::Key_Down);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        // Left and right move as Backtab and Tab do.
        const bool reverse = layoutDirection() == Qt::RightToLeft;
        // Right moves forward when the layout runs left to right. In a right-to-left layout both
        // sides of the comparison are true for Right, so it moves back.
        focusNextPrevChild((event->key() == Qt::Key_Right) != reverse);
        return;
    }
    default:
        event->ignore();
    }
}

void KobuDrawnButtonRow::keyReleaseEvent(QKeyEvent* event)
{
    // m_keyDown shows that the key went down on this row and was not cancelled since by a move of
    // focus; any other release is passed on.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && !event->isAutoRepeat() && m_keyDown) {
        m_keyDown = false;
        const int pressed = m_down;
        setDown(-1);
        if (pressed >= 0)
            press(pressed);
        return;
    }
    event->ignore();
}

void KobuDrawnButtonRow::focusInEvent(QFocusEvent* event)
{
    // Tab enters at the first enabled button and Backtab at the last. For other reasons, such as
    // the window becoming active again, the current button is kept if it is enabled, or else the
    // first enabled one is taken.
    if (event->reason() == Qt::TabFocusReason || (!isButtonEnabled(m_current) && event->reason() != Qt::BacktabFocusReason))
        setCurrent(nextEnabled(-1, true));
    else if (event->reason() == Qt::BacktabFocusReason)
        setCurrent(nextEnabled(int(m_buttons.size()), false));
    QWidget::focusInEvent(event);
    update();
}

void KobuDrawnButtonRow::focusOutEvent(QFocusEvent* event)
{
    // The key's release will go to another widget, so the press is cancelled here; otherwise the
    // button would stay sunken.
    if (m_keyDown) {
        m_keyDown = false;
        setDown(-1);
    }
    QWidget::focusOutEvent(event);
    update();
}

bool KobuDrawnButtonRow::focusNextPrevChild(bool next)
{
    // Tab moves within the row before it leaves it. With buttons 0 to 2 and 1 disabled, Tab goes
    // from 0 to 2, and the next Tab goes on to the following widget.
    if (hasFocus()) {
        const int target = nextEnabled(m_current, next);
        if (target >= 0) {
            setCurrent(target);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// from itself is not tested, so -1 going forward starts at the first button and the count going
// backward starts at the last. The search doesn't wrap round.
int KobuDrawnButtonRow::nextEnabled(int from, bool forward) const
{
    for (int i = from + (forward ? 1 : -1); i >= 0 && i < m_buttons.size(); i += forward ? 1 : -1) {
        if (isButtonEnabled(i))
            return i;
    }
    return -1;
}

void KobuDrawnButtonRow::setCurrent(int index)
{
    if (index == m_current)
        return;
    // A key held down belongs to the button it was pressed on, so moving away cancels the press.
    if (m_keyDown) {
        m_keyDown = false;
        setDown(-1);
    }
    m_current = index;
    update();
    // Focus moves between buttons without a widget focus change, so assistive tools have to be
    // told which child has it now.
    if (hasFocus() && index >= 0 && QAccessible::isActive()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
}

void KobuDrawnButtonRow::setDown(int index)
{
    if (index == m_down)
        return;
    m_down = index;
    // Pressed looks show at once, as a push button's do.
    repaint();
}

// Depends on the buttons and the busy state, so it has to run after either changes. A row with
// nothing to press is skipped by Tab.
void KobuDrawnButtonRow::updateFocusPolicy()
{
    // Clicks take focus themselves, only on a button (a press between
    // buttons is the card's).
    setFocusPolicy(nextEnabled(-1, true) >= 0 ? Qt::TabFocus : Qt::NoFocus);
}

} // namespace kobu
