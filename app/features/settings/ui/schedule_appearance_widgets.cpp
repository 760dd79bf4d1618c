/*
 * Builds the Settings widgets for the light or dark look and for the daily opening hours, and
 * registers their factories in the settings table. The widgets keep no settings of their own. A
 * click goes to a work object fetched from the frame, and a changed signal leads back to follow(),
 * which reads the current values again and updates the same widgets in place. Saves and the time
 * dialog run as detached coroutines, so the callbacks hold the work object through a QPointer and
 * test it before use.
 */
#include "app/features/settings/ui/schedule_appearance_widgets.h"

#include "app/features/settings/appearance_work.h"
#include "app/features/settings/opening_hours_work.h"
#include "app/features/settings/settings_tab_state.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/themed_widget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kScheduleTag = QStringLiteral("[Kobu Settings]");

// The value is both the text handed to saveAppAppearance() and the key compared with appearance();
// the label is only shown.
struct AppearanceChoice {
    const char* value;
    const char* label;
    QString icon;
};

// The row order is the order of the segments on the card. A new row gets its button without
// further code, but its value must be one that appearance() can return, or the segment will never
// look selected.
const AppearanceChoice kChoices[] = {
    {"system", "System", QStringLiteral(":/icons/settings/check.svg")},
    {"light", "Light", QStringLiteral(":/icons/settings/light_mode.svg")},
    {"dark", "Dark", QStringLiteral(":/icons/settings/dark_mode.svg")},
};

} // namespace

// The work object is bound to a reference here, so the frame must already provide a
// SettingsAppearanceWork when the card is built.
SettingsAppearanceCard::SettingsAppearanceCard(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsAppearanceWork>())
{
    setObjectName(QStringLiteral("settingsAppearanceCard"));
    setAccessibleName(QStringLiteral("App Appearance"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const SettingsHeadedCard parts = settingsHeadedCard(settings_icon::contrast, QStringLiteral("App Appearance"),
                                                        QStringLiteral("Choose how the admin interface should display."), 12, this);
    QFrame* card = parts.card;
    QVBoxLayout* column = parts.column;
    outer->addWidget(card);
    QFrame* tray = settingsSurface(SurfaceTone::Soft, card);
    auto* segments = new QHBoxLayout(tray);
    segments->setContentsMargins(4, 4, 4, 4);
    segments->setSpacing(4);
    // The click handlers capture this guarded pointer, so a click after the work object is gone
    // does nothing.
    QPointer<SettingsAppearanceWork> work(&m_work);
    for (const AppearanceChoice& choice : kChoices) {
        const QString value = QLatin1String(choice.value);
        auto* segment = new QPushButton(QLatin1String(choice.label), tray);
        // The icon path stays on the button as a property, because follow() has to draw the icon
        // again in another tone whenever the selection moves.
        segment->setProperty("kobuIcon", choice.icon);
        segment->setFont(kobuWindowsFont(800, 13));
        segment->setCursor(Qt::PointingHandCursor);
        segment->setMinimumHeight(38);
        // The click only starts the save and marks nothing. The highlight moves when follow() runs
        // next and finds a different appearance().
        connect(segment, &QPushButton::clicked, this, [work, value] {
            if (work)
                runDetached(work->saveAppAppearance(value), kScheduleTag);
        });
        m_segments.insert(value, segment);
        segments->addWidget(segment, 1);
    }
    column->addWidget(tray);
    connect(&state, &SettingsFrame::changed, this, &SettingsAppearanceCard::follow);
    // The icons and text are coloured from the theme, so a theme change needs another pass even
    // when the choice is the same.
    redrawOnThemeChange(this, [this] { follow(); });
    follow();
}

// Compares each segment's key with the current appearance. With "dark" current, the dark segment
// becomes "selected", not flat and OnPrimary, while the other two become "plain", flat and Muted.
// A value that matches no key leaves all three plain.
void SettingsAppearanceCard::follow()
{
    const QString shown = m_work.appearance();
    for (auto it = m_segments.constBegin(); it != m_segments.constEnd(); ++it) {
        const bool selected = it.key() == shown;
        QPushButton* segment = it.value();
        const QString choice = selected ? QStringLiteral("selected") : QStringLiteral("plain");
        // Qt does not apply style sheet rules again when a dynamic property changes, so the
        // segment is unpolished and polished by hand. The comparison limits that work to segments
        // whose state really changed. On the first pass the property is unset and reads as empty
        // text, so each segment is polished once.
        if (segment->property("kobuChoice").toString() != choice) {
            segment->setProperty("kobuChoice", choice);
            segment->style()->unpolish(segment);
            segment->style()->polish(segment);
        }
        segment->setFlat(!selected);
        setTextTone(segment, selected ? TextTone::OnPrimary : TextTone::Muted);
        segment->setIconSize(QSize(16, 16));
        segment->setIcon(toneIcon(segment->property("kobuIcon").toString(), 16, selected ? TextTone::OnPrimary : TextTone::Muted,
                                  segment->devicePixelRatioF()));
    }
}

SettingsTimePickerDialog::SettingsTimePickerDialog(const QString& title, const QString& time, QWidget* parent)
    : QDialog(parent)
{
    auto* column = new QVBoxLayout(this);
    addDialogTitle(this, column, title);
    // The text is normalized first because fromString() accepts only what fits "HH:mm" and gives
    // an invalid QTime for the rest.
    m_edit = new QTimeEdit(QTime::fromString(normalizeSettingsTime(time), QStringLiteral("HH:mm")), this);
    m_edit->setDisplayFormat(QStringLiteral("h:mm AP"));
    m_edit->setFont(kobuWindowsFont(700, 16));
    column->addWidget(m_edit);
    addDialogButtons(this, column, QStringLiteral("OK"));
}

// Reads the editor's time value and not its displayed text, so the AM/PM format has no effect on
// the result: a field showing 9:05 PM answers "21:05".
QString SettingsTimePickerDialog::answer() const
{
    return m_edit->time().toString(QStringLiteral("HH:mm"));
}

// The button paints nothing itself; the panel and labels placed on it make up its look. The time,
// hint and icon stay empty until the first showTime().
SettingsTimePickerField::SettingsTimePickerField(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setFixedHeight(82);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QFrame* panel = settingsSurface(SurfaceTone::Card, this);
    outer->addWidget(panel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(14, 8, 14, 8);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(settingsLabel(label, 700, 12, TextTone::Muted, panel));
    m_time = settingsLabel(QString(), 900, 17, TextTone::Strong, panel);
    text->addWidget(m_time);
    m_hint = settingsLabel(QString(), 600, 11, TextTone::Faint, panel);
    text->addWidget(m_hint);
    row->addLayout(text, 1);
    m_icon = new QLabel(panel);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    // Lets presses on the panel and labels go to the button itself. The loop must stay last, since
    // findChildren() returns only widgets that exist at this point and a child added further down
    // would be missed.
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

// Normalizes both times the same way, so the label and the hint start from one form. With "18:00"
// picked and "17:30" saved, the label shows the picked time and the hint still reads "Saved as
// 17:30".
void SettingsTimePickerField::showTime(const QString& time, const std::optional<QString>& saved)
{
    const QString normalized = normalizeSettingsTime(time);
    m_time->setText(formatSettingsTimeLabel(normalized));
    // Only what the restaurant holds is "saved"; a picked time waits for Save.
    m_hint->setText(saved ? QStringLiteral("Saved as ") + normalizeSettingsTime(*saved) : QStringLiteral("Not saved yet"));
    // Drawn on every call and not just once in the constructor, so that the icon takes the tone of
    // the current theme when the panel's follow() runs after a theme change.
    m_icon->setPixmap(toneIcon(settings_icon::schedule, 22, TextTone::Muted, devicePixelRatioF()).pixmap(22, 22));
}

// Like the appearance card, this needs its work object to be present in the frame at construction.
// The widgets are created empty, and the follow() at the end fills them.
SettingsOpeningHoursPanel::SettingsOpeningHoursPanel(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsOpeningHoursWork>())
{
    setObjectName(QStringLiteral("openingHoursPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    QFrame* scheduleBox = settingsSurface(SurfaceTone::Soft, this);
    auto* scheduleRow = new QHBoxLayout(scheduleBox);
    scheduleRow->setContentsMargins(14, 12, 14, 12);
    auto* scheduleText = new QVBoxLayout;
    scheduleText->setSpacing(2);
    scheduleText->addWidget(settingsLabel(QStringLiteral("Auto access schedule"), 900, 14, TextTone::Strong, scheduleBox));
    m_status = settingsLabel(QString(), 600, 12, TextTone::Muted, scheduleBox);
    scheduleText->addWidget(m_status);
    scheduleRow->addLayout(scheduleText, 1);
    m_switch = new SettingsSwitch(scheduleBox);
    m_switch->setAccessibleName(QStringLiteral("Auto access schedule"));
    QPointer<SettingsOpeningHoursWork> work(&m_work);
    // Listens to clicked and not to toggled: setChecked() in follow() emits toggled as well, which
    // would send the state just read back to the work object as if the user had changed it.
    connect(m_switch, &QAbstractButton::clicked, this, [work](bool checked) {
        if (work)
            work->setAutoAccessEnabled(checked);
    });
    scheduleRow->addWidget(m_switch, 0, Qt::AlignVCenter);
    column->addWidget(scheduleBox);

    auto* times = new QHBoxLayout;
    times->setSpacing(12);
    m_opening = new SettingsTimePickerField(QStringLiteral("Opening Time"), this);
    m_closing = new SettingsTimePickerField(QStringLiteral("Closing Time"), this);
    connect(m_opening, &QAbstractButton::clicked, this, [this] { pickTime(true); });
    connect(m_closing, &QAbstractButton::clicked, this, [this] { pickTime(false); });
    times->addWidget(m_opening, 1);
    times->addWidget(m_closing, 1);
    column->addLayout(times);

    QFrame* sentenceBox = settingsSurface(SurfaceTone::Soft, this);
    auto* sentenceRow = new QVBoxLayout(sentenceBox);
    sentenceRow->setContentsMargins(14, 12, 14, 12);
    m_sentence = settingsLabel(QString(), 700, 13, TextTone::Body, sentenceBox);
    sentenceRow->addWidget(m_sentence);
    column->addWidget(sentenceBox);

    m_save = new QPushButton(QStringLiteral("Save Opening Hours"), this);
    m_save->setFont(kobuWindowsFont(800, 14));
    m_save->setMinimumHeight(46);
    // No times are passed along, because pickTime() has already put the picked ones into the work
    // object.
    connect(m_save, &QPushButton::clicked, this, [work] {
        if (work)
            runDetached(work->saveOpeningHours(), kScheduleTag);
    });
    column->addWidget(settingsMotionButton(m_save));

    // follow() reads the busy flag from the frame and the times and schedule from the work object,
    // so it listens to both.
    connect(&state, &SettingsFrame::changed, this, &SettingsOpeningHoursPanel::follow);
    connect(&m_work, &SettingsTool::changed, this, &SettingsOpeningHoursPanel::follow);
    redrawOnThemeChange(this, [this] { follow(); });
    follow();
}

// Copies in one direction, from the frame and the work object to the widgets, and writes nothing
// back, so it can run any number of times.
void SettingsOpeningHoursPanel::follow()
{
    const bool enabled = m_work.autoAccessEnabled();
    m_switch->setChecked(enabled);
    m_status->setText(enabled ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
    m_opening->showTime(m_work.openingTime(), m_work.savedOpeningTime());
    m_closing->showTime(m_work.closingTime(), m_work.savedClosingTime());
    m_sentence->setText(m_work.scheduleSentence());
    // The two time fields are locked together with the save button, so no new picker can be opened
    // while the frame is busy.
    const bool busy = m_state.isBusy();
    m_save->setEnabled(!busy);
    m_opening->setEnabled(!busy);
    m_closing->setEnabled(!busy);
}

// Opens the picker on the time now held and passes an answer to the work object. It does not save
// and does not touch the field, which gets its new text through follow().
void SettingsOpeningHoursPanel::pickTime(bool opening)
{
    QPointer<SettingsOpeningHoursWork> work(&m_work);
    const QString title = opening ? QStringLiteral("Opening Time") : QStringLiteral("Closing Time");
    auto* dialog = new SettingsTimePickerDialog(title, opening ? m_work.openingTime() : m_work.closingTime(), this);
    // The lambda captures nothing on purpose. Parameters are copied into the coroutine's own
    // frame, but captures would live in the lambda object, which is destroyed when pickTime()
    // returns, while the dialog is still waiting for its answer.
    const auto ask = [](QPointer<SettingsOpeningHoursWork> work, SettingsTimePickerDialog* dialog, bool opening) -> QCoro::Task<> {
        const std::optional<QString> chosen = co_await askDialog(dialog);
        // Both tests have to come after the await: the work object may have been destroyed while
        // the dialog was open, and an empty result means there is no time to set.
        if (!work || !chosen)
            co_return;
        if (opening)
            work->setOpeningTime(*chosen);
        else
            work->setClosingTime(*chosen);
    };
    runDetached(ask(work, dialog, opening), kScheduleTag);
}

// Only factories are stored here; a widget is built when a page calls one. The opening hours panel
// has two ways in, as a tool panel of its own and inside a card.
void registerScheduleAndAppearanceWidgets(SettingsPageTable& table)
{
    table.addCard(settings_card::appearance, [](SettingsFrame& state, bool, QWidget* parent) -> QWidget* {
        return new SettingsAppearanceCard(state, parent);
    });
    table.addToolPanel(QStringLiteral("settingsOpeningHoursTool"), [](SettingsFrame& state, QWidget* parent) -> QWidget* {
        return new SettingsOpeningHoursPanel(state, parent);
    });
    table.addCard(settings_card::openingHours, [](SettingsFrame& state, bool desktop, QWidget* parent) {
        SettingsDesktopToolCard card;
        card.title = QStringLiteral("Opening and Closing Hours");
        card.description = QStringLiteral("Automatically switch restaurant access based on opening and closing time.");
        card.icon = settings_icon::schedule;
        card.desktopAction = QStringLiteral("Open Hours");
        // Must stay equal to the key given to addToolPanel() above, since this text is what ties
        // the card to that panel.
        card.toolView = QStringLiteral("settingsOpeningHoursTool");
        SettingsFrame* frame = &state;
        const QString panel = QStringLiteral("openingHours");
        // These callbacks are kept in the card and run after this factory has returned, so they
        // hold a pointer to the frame and their own copy of the panel key. The frame must outlive
        // the card, and both callbacks must use the same key, or the button would toggle one panel
        // and report on another.
        card.inPlace.isOpen = [frame, panel] { return frame->isPanelOpen(panel); };
        card.inPlace.toggle = [frame, panel] { frame->togglePanel(panel); };
        card.inPlace.openLabel = QStringLiteral("Open Hours");
        card.inPlace.closeLabel = QStringLiteral("Close Hours");
        card.panel = [frame](QWidget* panelParent) -> QWidget* { return new SettingsOpeningHoursPanel(*frame, panelParent); };
        return settingsDesktopToolCard(state, desktop, card, parent);
    });
}

} // namespace kobu
