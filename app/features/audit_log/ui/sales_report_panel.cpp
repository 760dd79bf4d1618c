/*
 * Builds the sales report form and keeps its widgets in step with two sources: the frame, which
 * says whether work is running, and the report work, which holds the chosen sections and the
 * progress text. Clicks on the boxes and buttons only write to the work or start it, and follow()
 * then reads the state back into the widgets. The panel therefore keeps no selection of its own.
 * The registration at the end offers the same form both as a tool view and inside a card that
 * opens in place.
 */
#include "app/features/audit_log/ui/sales_report_panel.h"

#include "app/features/audit_log/sales_report_work.h"
#include "app/shared/app/settings_tool.h"
#include "app/shared/widgets/settings/settings_date_range.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/shared/widgets/settings/settings_tool_cards.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/spinner.h"
#include "app/shared/widgets/themed_widget.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kTag = QStringLiteral("[Kobu Report]");
// Serves as the idle text of the button and as the card's title; follow() puts it back once the
// "Generating..." text is no longer needed.
const QString kGenerate = QStringLiteral("Generate PDF Report");

QPushButton* outlinedButton(const QString& text, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(kobuWindowsFont(800, 13));
    button->setMinimumHeight(40);
    button->setFlat(true);
    return button;
}

} // namespace

// The frame must already hold a SettingsSalesReportWork, because the pointer from tool() is
// dereferenced at once. Both references have to stay valid for as long as follow() can be called.
SettingsSalesReportPanel::SettingsSalesReportPanel(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_state(state)
    , m_work(*state.tool<SettingsSalesReportWork>())
{
    setObjectName(QStringLiteral("salesReportPanel"));
    // The click handlers hold this guarded pointer instead of m_work. It turns null when the work
    // is destroyed, so a late click does nothing rather than reaching a dead object.
    QPointer<SettingsSalesReportWork> work(&m_work);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* dates = new QHBoxLayout;
    dates->setSpacing(12);
    m_dates = settingsDateRangeFields(m_work, kTag, this);
    // True stands for the start date and false for the end date, here as in startField() and
    // endField(). The start box is thus added first, and the equal stretch gives both the same
    // share of the row.
    for (const bool start : {true, false})
        dates->addWidget(m_dates->box(start), 1, Qt::AlignTop);
    column->addLayout(dates);

    QFrame* sections = settingsSurface(SurfaceTone::Soft, this);
    auto* sectionColumn = new QVBoxLayout(sections);
    sectionColumn->setContentsMargins(14, 12, 14, 12);
    sectionColumn->setSpacing(4);
    sectionColumn->addWidget(settingsLabel(QStringLiteral("Report Sections"), 900, 14, TextTone::Strong, sections));
    sectionColumn->addWidget(settingsLabel(
        QStringLiteral("Choose only one section or select multiple sections for a combined PDF report."), 600, 12,
        TextTone::Muted, sections));
    for (const SettingsReportSectionOption& option : settingsReportSectionOptions()) {
        auto* row = new QWidget(sections);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 4, 0, 4);
        rowLayout->setSpacing(10);
        auto* check = new QCheckBox(row);
        // The object name carries the section key, and follow() reads it back to ask the work
        // whether that section is selected. Renaming a box would cut it off from its section.
        check->setObjectName(option.key);
        check->setAccessibleName(option.label);
        check->setCursor(Qt::PointingHandCursor);
        const QString key = option.key;
        // clicked comes only from the user, whereas toggled would also fire when follow() calls
        // setChecked(). Using clicked keeps a redraw from writing back into the work.
        connect(check, &QCheckBox::clicked, this, [work, key](bool checked) {
            if (work)
                work->setSectionSelected(key, checked);
        });
        rowLayout->addWidget(check, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(settingsLabel(option.label, 800, 13, TextTone::Strong, row));
        texts->addWidget(settingsLabel(option.description, 600, 11, TextTone::Muted, row));
        rowLayout->addLayout(texts, 1);
        sectionColumn->addWidget(row);
        m_boxes << check;
    }
    column->addWidget(sections);

    auto* choices = new QHBoxLayout;
    choices->setSpacing(12);
    m_selectAll = outlinedButton(QStringLiteral("Select All"), this);
    m_clear = outlinedButton(QStringLiteral("Clear"), this);
    // Neither this button nor Clear touches the boxes directly; their check marks change when
    // follow() next reads the work.
    connect(m_selectAll, &QPushButton::clicked, this, [work] {
        if (work)
            work->selectAllReportSections(true);
    });
    connect(m_clear, &QPushButton::clicked, this, [work] {
        if (work)
            work->selectAllReportSections(false);
    });
    choices->addWidget(settingsMotionButton(m_selectAll), 1);
    choices->addWidget(settingsMotionButton(m_clear), 1);
    column->addLayout(choices);

    m_generate = new QPushButton(kGenerate, this);
    m_generate->setCursor(Qt::PointingHandCursor);
    m_generate->setFont(kobuWindowsFont(800, 14));
    m_generate->setMinimumHeight(46);
    m_generate->setProperty("kobuChoice", QStringLiteral("selected"));
    setTextTone(m_generate, TextTone::OnPrimary);
    setToneIcon(m_generate, settings_icon::pdf, 18, TextTone::OnPrimary);
    // This layout sits inside the button and places only the spinner. The stretch after it holds
    // the spinner at the left edge, while the button still paints its own text.
    auto* generateRow = new QHBoxLayout(m_generate);
    generateRow->setContentsMargins(14, 0, 14, 0);
    m_spinner = new KobuSpinner(16, 2, m_generate);
    m_spinner->hide();
    generateRow->addWidget(m_spinner);
    generateRow->addStretch(1);
    // The report task is detached, so the click handler returns without waiting for it.
    connect(m_generate, &QPushButton::clicked, this, [work] {
        if (work)
            runDetached(work->generatePdfReport(), kTag);
    });
    column->addWidget(settingsMotionButton(m_generate));
    m_progress = settingsLabel(QString(), 700, 12, TextTone::Muted, this);
    m_progress->setAlignment(Qt::AlignCenter);
    column->addWidget(m_progress);
    column->addStretch(1);

    // Both signals are needed: the busy state is read from the frame, the sections and the
    // progress from the work. A theme change also runs follow(), since the spinner's colour is set
    // there and not by a text tone.
    connect(&state, &SettingsFrame::changed, this, &SettingsSalesReportPanel::follow);
    connect(&m_work, &SettingsTool::changed, this, &SettingsSalesReportPanel::follow);
    redrawOnThemeChange(this, [this] { follow(); });
    // Sets the first state; until this call the boxes are unchecked and the progress label is
    // still visible.
    follow();
}

QPushButton* SettingsSalesReportPanel::startField() const
{
    return m_dates->field(true);
}

QPushButton* SettingsSalesReportPanel::endField() const
{
    return m_dates->field(false);
}

// Only reads state and sets widgets, so it can run any number of times and after either signal.
void SettingsSalesReportPanel::follow()
{
    m_dates->follow();
    for (QCheckBox* box : std::as_const(m_boxes))
        box->setChecked(m_work.isSectionSelected(box->objectName()));
    const bool busy = m_state.isBusy();
    m_spinner->setColor(kobuOnPrimary(m_generate));
    m_spinner->setVisible(busy);
    m_generate->setText(busy ? QStringLiteral("Generating...") : kGenerate);
    // While busy the icon shrinks to nothing and the spinner shows instead; afterwards it returns
    // to 18 by 18, the size given to setToneIcon.
    m_generate->setIconSize(busy ? QSize(0, 0) : QSize(18, 18));
    // Disabling the button while busy keeps a second click from starting another report.
    m_generate->setEnabled(!busy);
    m_progress->setText(m_work.progress());
    // An empty label is hidden, so it takes no room in the column.
    m_progress->setVisible(!m_work.progress().isEmpty());
}

void registerSalesReportWidgets(SettingsPageTable& table)
{
    table.addToolPanel(SettingsSalesReportWork::kToolView, [](SettingsFrame& state, QWidget* parent) -> QWidget* {
        return new SettingsSalesReportPanel(state, parent);
    });
    table.addCard(settings_card::report, [](SettingsFrame& state, bool desktop, QWidget* parent) {
        SettingsDesktopToolCard card;
        card.title = kGenerate;
        card.description = QStringLiteral("Select date range and choose one or more report sections.");
        card.icon = settings_icon::report;
        card.desktopAction = QStringLiteral("Open Report");
        card.toolView = SettingsSalesReportWork::kToolView;
        // The callbacks below run after this function has returned, so they copy a pointer to the
        // frame. The frame has to outlive the card.
        SettingsFrame* frame = &state;
        const QString panel = SettingsSalesReportWork::kPanel;
        // Asks the frame each time instead of remembering the answer, so the card follows a panel
        // that was opened or closed elsewhere.
        card.inPlace.isOpen = [frame, panel] { return frame->isPanelOpen(panel); };
        card.inPlace.toggle = [frame, panel] { frame->togglePanel(panel); };
        card.inPlace.openLabel = QStringLiteral("Open Report");
        card.inPlace.closeLabel = QStringLiteral("Close Report");
        card.panel = [frame](QWidget* panelParent) -> QWidget* { return new SettingsSalesReportPanel(*frame, panelParent); };
        return settingsDesktopToolCard(state, desktop, card, parent);
    });
}

} // namespace kobu
