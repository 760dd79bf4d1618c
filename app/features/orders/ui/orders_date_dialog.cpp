#include "app/features/orders/ui/orders_date_dialog.h"

#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/themed_widget.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLabel>
#include <QLocale>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

// The calendar in the palette of the theme in use, with rounded corners.
void styleCalendar(QCalendarWidget* calendar)
{
    const QString sheet = QStringLiteral(
        "QCalendarWidget QWidget#qt_calendar_navigationbar { background: %1; border-top-left-radius: 16px;"
        " border-top-right-radius: 16px; }\n"
        "QCalendarWidget QToolButton { color: %2; background: transparent; border: none; font-weight: 800;"
        " padding: 6px 10px; border-radius: 10px; }\n"
        "QCalendarWidget QToolButton:hover { background: %3; }\n"
        "QCalendarWidget QToolButton::menu-indicator { image: none; }\n"
        "QCalendarWidget QMenu { background: %1; color: %2; }\n"
        "QCalendarWidget QSpinBox { background: %1; color: %2; border: 1px solid %4; border-radius: 8px; }\n"
        "QCalendarWidget QAbstractItemView { background: %1; color: %2; selection-background-color: %5;"
        " selection-color: %6; outline: 0; border: none; }\n"
        "QCalendarWidget QAbstractItemView:disabled { color: %7; }\n");
    calendar->setStyleSheet(sheet.arg(kobuSurface(calendar).name(), kobuTextStrong(calendar).name(), kobuSurfaceMuted(calendar).name(),
                                      kobuBorder(calendar).name(), kobuPrimary(calendar).name(), kobuOnPrimary(calendar).name(),
                                      kobuTextFaint(calendar).name()));
    // Weekends read like any other day; days outside the range are faint.
    QTextCharFormat plain;
    plain.setForeground(kobuTextStrong(calendar));
    calendar->setWeekdayTextFormat(Qt::Saturday, plain);
    calendar->setWeekdayTextFormat(Qt::Sunday, plain);
    QTextCharFormat header;
    header.setForeground(kobuTextMuted(calendar));
    header.setFontWeight(QFont::DemiBold);
    calendar->setHeaderTextFormat(header);
    // Days after the last one cannot be picked: they read as faint.
    QTextCharFormat beyond;
    beyond.setForeground(kobuTextFaint(calendar));
    for (int day = 1; day <= 62; ++day)
        calendar->setDateTextFormat(calendar->maximumDate().addDays(day), beyond);
}

} // namespace

OrdersDateDialog::OrdersDateDialog(QDate initial, QDate first, QDate last, QWidget* parent)
    : QDialog(parent)
    , m_chosen(new QLabel(this))
    , m_calendar(new QCalendarWidget(this))
    , m_field(new QDateEdit(initial, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    addDialogTitle(this, layout, QStringLiteral("Show Orders"));
    kobuStyleLabel(m_chosen, kobuWindowsFont(800, 24), TextTone::Strong);
    layout->addWidget(m_chosen);

    m_calendar->setObjectName(QStringLiteral("ordersCalendar"));
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(initial);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setFirstDayOfWeek(Qt::Sunday);
    m_calendar->setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    m_calendar->setMinimumSize(320, 260);
    styleCalendar(m_calendar);
    // The month arrows as the workspace draws its chevrons.
    for (const auto& [name, icon] : {std::pair{"qt_calendar_prevmonth", ":/icons/chevron_left_rounded.svg"},
                                     std::pair{"qt_calendar_nextmonth", ":/icons/chevron_right_rounded.svg"}}) {
        if (auto* arrow = m_calendar->findChild<QToolButton*>(QLatin1String(name)))
            setToneIcon(arrow, QLatin1String(icon), 20, TextTone::Strong);
    }
    connect(&KobuThemeController::instance(), &KobuThemeController::changed, m_calendar,
            [calendar = m_calendar] { styleCalendar(calendar); });
    layout->addWidget(m_calendar);

    auto* label = new QLabel(QStringLiteral("Order date"), this);
    kobuStyleLabel(label, kobuWindowsFont(700, 12), TextTone::Muted);
    label->setBuddy(m_field);
    layout->addWidget(label);
    m_field->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    m_field->setToolTip(QStringLiteral("dd/mm/yyyy"));
    m_field->setDateRange(first, last);
    // Typed, or moved with the arrow keys: no spin arrows squeezed into the
    // rounded field.
    m_field->setButtonSymbols(QAbstractSpinBox::NoButtons);
    layout->addWidget(m_field);
    addDialogButtons(this, layout, QStringLiteral("Show Orders"));

    // The calendar and the typed date are one choice.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
        if (m_field->date() != m_calendar->selectedDate())
            m_field->setDate(m_calendar->selectedDate());
        showChosen(m_calendar->selectedDate());
    });
    connect(m_field, &QDateEdit::dateChanged, this, [this](QDate date) {
        if (m_calendar->selectedDate() != date)
            m_calendar->setSelectedDate(date);
        showChosen(date);
    });
    showChosen(initial);
    m_calendar->setFocus();
}

void OrdersDateDialog::showChosen(QDate date)
{
    m_chosen->setText(QLocale(QLocale::English, QLocale::UnitedStates).toString(date, QStringLiteral("ddd, MMM d")));
}

QDate OrdersDateDialog::answer() const
{
    return m_calendar->selectedDate();
}

} // namespace kobu
