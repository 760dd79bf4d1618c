#include "app/shared/widgets/field_refusal.h"

#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/collapsible.h"
#include "app/shared/widgets/mobile_section.h"
#include "app/shared/widgets/themed_widget.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kobu {

namespace {

constexpr int kGap = 4;
constexpr int kMinWidth = 220;
constexpr int kWindowMargin = 8;

// The field to mend, ready for the fix to be typed over it.
void takeFocus(QWidget* field)
{
    field->setFocus(Qt::OtherFocusReason);
    if (auto* line = qobject_cast<QLineEdit*>(field))
        line->selectAll();
}

FieldRefusalNote* noteOf(const QWidget* field)
{
    if (!field)
        return nullptr;
    for (FieldRefusalNote* note : field->window()->findChildren<FieldRefusalNote*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (note->field() == field)
            return note;
    }
    return nullptr;
}

} // namespace

FieldRefusalNote::FieldRefusalNote(QWidget* field, const QString& message)
    : QFrame(field->window())
    , m_field(field)
    , m_label(new QLabel(message, this))
{
    setObjectName(QStringLiteral("fieldRefusal"));
    setSurfaceTone(this, SurfaceTone::Card);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 6, 10, 6);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    kobuStyleLabel(m_label, kobuWindowsFont(700, 12), TextTone::Danger);
    column->addWidget(m_label);
    m_name = field->objectName();
    attach(field);
    place();
}

void FieldRefusalNote::watch()
{
    // Every widget between the field and its window may move it (a form
    // scrolled, a dialog laid out again).
    for (QWidget* widget = m_field; widget && widget != window(); widget = widget->parentWidget())
        widget->installEventFilter(this);
    window()->installEventFilter(this);
}

void FieldRefusalNote::attach(QWidget* field)
{
    m_field = field;
    watch();
    // A form drawn again (a theme change, a redraw of the page) gives the
    // field anew under the same name: the note stays with it.
    connect(field, &QObject::destroyed, this, [this] { QTimer::singleShot(0, this, &FieldRefusalNote::reattach); });
    // Gone with the first key of the fix.
    const auto mended = [this] {
        m_field = nullptr;
        m_name.clear();
        hide();
        deleteLater();
    };
    if (auto* line = qobject_cast<QLineEdit*>(field))
        connect(line, &QLineEdit::textChanged, this, mended);
    else if (auto* text = qobject_cast<QPlainTextEdit*>(field))
        connect(text, &QPlainTextEdit::textChanged, this, mended);
}

void FieldRefusalNote::reattach()
{
    if (m_field)
        return;
    if (!m_name.isEmpty()) {
        for (QWidget* candidate : window()->findChildren<QWidget*>(m_name)) {
            if (candidate != this && candidate->isVisible()) {
                attach(candidate);
                place();
                return;
            }
        }
    }
    deleteLater();
}

QString FieldRefusalNote::message() const
{
    return m_label->text();
}

bool FieldRefusalNote::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::LayoutRequest:
        place();
        break;
    default:
        break;
    }
    return QFrame::eventFilter(watched, event);
}

namespace {

// A section opening round the field still moves what lies below it.
bool sectionOpening(const QWidget* field)
{
    for (const QWidget* up = field->parentWidget(); up; up = up->parentWidget()) {
        if (const auto* body = qobject_cast<const KobuCollapsible*>(up); body && body->isAnimating())
            return true;
    }
    return false;
}

QScrollArea* scrollAreaOf(QWidget* field)
{
    for (QWidget* up = field->parentWidget(); up; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up))
            return area;
    }
    return nullptr;
}

// Scrolls the nearest scroll area holding the field so that the field and
// the room below it (for the note) are in view.
void bringIntoView(QWidget* field, int room)
{
    QScrollArea* area = scrollAreaOf(field);
    if (!area || !area->widget())
        return;
    const QPoint top = field->mapTo(area->widget(), QPoint(0, 0));
    area->ensureVisible(top.x(), top.y() + field->height() + kGap + room, 0, 16);
    area->ensureVisible(top.x(), top.y(), 0, 16);
}

// Where the form shows its fields, in the host's terms: the scroll area's
// view (a sheet's, a dialog's), else the window.
QRect formBounds(QWidget* field, QWidget* host)
{
    if (const QScrollArea* area = scrollAreaOf(field))
        return QRect(area->viewport()->mapTo(host, QPoint(0, 0)), area->viewport()->size());
    return host->rect();
}

int visibleBottom(QWidget* field, QWidget* host)
{
    return formBounds(field, host).bottom() + 1;
}

// What the note goes under: the field's help line when it shows one.
QWidget* noteAnchor(QWidget* field)
{
    auto* help = qobject_cast<QWidget*>(field->property("kobuFieldHelp").value<QObject*>());
    return help && help->isVisible() ? help : field;
}

} // namespace

void FieldRefusalNote::place()
{
    if (!m_field || !m_field->isVisible()) {
        hide();
        return;
    }
    // A page moved into another window (a view switcher) takes its note along.
    if (m_field->window() != window()) {
        setParent(m_field->window());
        watch();
    }
    QWidget* host = window();
    if (!m_broughtIntoView) {
        // A section still opening round the field moves it: placed again
        // once it has opened.
        if (sectionOpening(m_field)) {
            hide();
            QTimer::singleShot(40, this, &FieldRefusalNote::place);
            return;
        }
        m_broughtIntoView = true;
        // A field shown only now takes the focus now; the form scrolls on
        // the next turn, once the focus has settled (a form keeps its place
        // while focus moves about).
        if (!m_field->hasFocus())
            takeFocus(m_field);
        QTimer::singleShot(0, this, [this] {
            if (!m_field || m_field->window() != window()) {
                place();
                return;
            }
            QWidget* anchor = noteAnchor(m_field);
            const QPoint under = anchor->mapTo(window(), QPoint(0, anchor->height() + kGap));
            const int room = sizeHint().height() + (under.y() - m_field->mapTo(window(), QPoint(0, m_field->height())).y());
            if (m_field->visibleRegion().isEmpty() || under.y() + sizeHint().height() > visibleBottom(m_field, window()))
                bringIntoView(m_field, room);
            place();
        });
        hide();
        return;
    }
    if (m_field->visibleRegion().isEmpty()) {
        hide();
        return;
    }
    QWidget* anchor = noteAnchor(m_field);
    const QPoint below(m_field->mapTo(host, QPoint(0, 0)).x(), anchor->mapTo(host, QPoint(0, anchor->height() + kGap)).y());
    // Kept inside the form's own part of the window: a sheet beside the
    // page is narrower than the window.
    const QRect bounds = formBounds(m_field, host).adjusted(kWindowMargin, 0, -kWindowMargin, 0) & host->rect();
    const int room = std::max(1, bounds.width());
    const int width = std::min(room, std::max(m_field->width(), kMinWidth));
    // Under the field from its left; where that would pass the form's edge,
    // it ends where the field ends (the field's column), and never past it.
    const int fieldRight = below.x() + m_field->width();
    int left = below.x();
    if (left + width > bounds.right() + 1 && fieldRight - width >= bounds.left())
        left = fieldRight - width;
    left = std::max(bounds.left(), std::min(left, bounds.right() + 1 - width));
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setGeometry(left, below.y(), width, height);
    show();
    raise();
}

void showFieldRefusal(QWidget* field, const QString& message)
{
    if (!field)
        return;
    // One refusal per window: the newest says what to fix now.
    for (FieldRefusalNote* note : field->window()->findChildren<FieldRefusalNote*>(QString(), Qt::FindDirectChildrenOnly))
        delete note;
    // A field in a closed section: the section opens.
    for (QWidget* up = field->parentWidget(); up; up = up->parentWidget()) {
        if (auto* section = qobject_cast<MobileSection*>(up); section && !section->isOpen())
            section->toggle();
    }
    if (field->isVisible())
        takeFocus(field);
    new FieldRefusalNote(field, message);
}

void setFieldHelp(QWidget* field, QWidget* help)
{
    field->setProperty("kobuFieldHelp", QVariant::fromValue<QObject*>(help));
    QObject::connect(help, &QObject::destroyed, field, [field] { field->setProperty("kobuFieldHelp", QVariant()); });
}

QString shownFieldRefusal(const QWidget* field)
{
    const FieldRefusalNote* note = noteOf(field);
    return note ? note->message() : QString();
}

} // namespace kobu
