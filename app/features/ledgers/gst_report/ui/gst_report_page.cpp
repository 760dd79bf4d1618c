/*
 * Builds the settings page where a report period is picked and exported, and the dialog that
 * confirms the GST rates before the export goes on. The page keeps no report state of its own:
 * clicks go to SettingsTavinGstReportWork, and its changed signal comes back through refresh,
 * which redraws the dates, the buttons and their rings. The reviewer that the page installs on the
 * work opens the dialog and hands back either the confirmed rates or nothing. Clicks and the
 * review run as coroutines that can outlast the widgets, so they hold QPointers and test the work
 * or the page before using it.
 */
#include "app/features/ledgers/gst_report/ui/gst_report_page.h"

#include "app/features/ledgers/gst_report/gst_report_work.h"
#include "app/shared/app/settings_tool.h"
#include "app/shared/widgets/settings/settings_page_table.h"
#include "app/shared/widgets/settings/settings_scroll_page.h"
#include "app/shared/widgets/settings/settings_parts.h"
#include "app/features/ledgers/workforce/ui/workforce_dialogs.h"
#include "app/features/ledgers/workforce/ui/workforce_pages.h"
#include "app/shared/theme/ui/theme_controller.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/wrap_layout.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kCalendarIcon = QStringLiteral(":/icons/orders/calendar.svg");
const QString kQuoteIcon = QStringLiteral(":/icons/workforce/request_quote.svg");
// Side in logical pixels of both the ring and the icon put back after it, so swapping one for the
// other does not change the button's layout.
constexpr int kButtonIcon = 16;

// Asks for one end of the period and passes the answer to pickStart or pickEnd, which may move the
// other end as well. The pointers are taken by value, so they live in the coroutine's own frame
// while the date dialog is open.
QCoro::Task<> pickGstDay(QPointer<SettingsTavinGstReportWork> work, QPointer<SettingsFrame> frame, bool start, QWidget* parent)
{
    if (!work)
        co_return;
    const QDate wanted = start ? work->from() : work->to();
    const std::optional<QDate> picked = co_await pickTavinLedgerDate(frame.data(), wanted, {}, parent);
    // The work can be destroyed while the dialog waits, so it is tested again after the co_await.
    // Without a picked date the period stays as it was.
    if (!work || !picked)
        co_return;
    if (start)
        work->pickStart(*picked);
    else
        work->pickEnd(*picked);
}

// A line edit draws only the icons of its actions, so the unit is a label
// inside the field's right edge, with the text kept clear of it.
void addTrailingUnit(QLineEdit* field, const QString& unit)
{
    QLabel* label = settingsLabel(unit, 600, 13, TextTone::Muted, field);
    label->setWordWrap(false);
    // Lets clicks on the unit reach the field below it, so that the cursor can still be placed
    // there.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The style's font must be applied before the size hint is read, or the fixed width could be
    // measured with the wrong font.
    label->ensurePolished();
    const int width = label->sizeHint().width();
    label->setFixedWidth(width);
    constexpr int inset = 14;
    auto* layout = new QHBoxLayout(field);
    layout->setContentsMargins(0, 0, inset, 0);
    layout->addStretch(1);
    layout->addWidget(label);
    // Keeps typed text from running under the label: a label 12 wide gives a right margin of 12 +
    // 14 + 4 = 30.
    field->setTextMargins(0, 0, width + inset + 4, 0);
}

} // namespace

TavinGstReportPage::TavinGstReportPage(SettingsFrame& state, QWidget* parent)
    : QWidget(parent)
    , m_work(*state.tool<SettingsTavinGstReportWork>())
{
    setObjectName(QStringLiteral("settings-tavin-gst-ready-report-view-%1").arg(state.viewOpenCount()));
    SettingsScrollPage* page = tavinLedgerPage(this, state, QStringLiteral("GST-Ready Report Generator"),
                                               QStringLiteral("Generate GST-ready CSV, XLSX, or PDF reports from sales, menu SAC, stock HSN, "
                                                              "GSTIN, and stock purchase records. Confirm every GST percentage before export."));
    auto* panel = new TavinPanelCard(QStringLiteral("Report Range"),
                                     QStringLiteral("Select the report period, confirm SAC/HSN GST values, then generate CSV, XLSX, or PDF. "
                                                    "Future dates are locked and one export can cover a maximum 186 days."),
                                     page);
    panel->setMaximumWidth(560);
    // The click handlers capture these guarded pointers instead of the m_work reference, because a
    // handler may resume after its dialog when the tool is already gone.
    QPointer<SettingsTavinGstReportWork> work(&m_work);
    QPointer<SettingsFrame> frame(&state);

    // The controls card: the tool's tile beside its title, the two days,
    // the note and the three generate buttons.
    const SettingsHeadedCard controls = settingsHeadedCard(
        kQuoteIcon, QStringLiteral("GST-Ready Report Generator"),
        QStringLiteral("Choose the period to review. Kobu will prepare the GST-ready report after you confirm the "
                       "SAC/HSN GST percentages shown in the next step."),
        12, panel);
    controls.card->setObjectName(QStringLiteral("tavinGstControlsCard"));

    auto* dates = new QWidget(controls.card);
    auto* dateWrap = new KobuWrapLayout(8, 8, dates);
    dateWrap->setContentsMargins(0, 0, 0, 0);
    // Both day buttons start without text; refresh writes it from the work's dates.
    m_from = tavinLedgerButton(QString(), kCalendarIcon, false, dates);
    m_from->setObjectName(QStringLiteral("tavinGstFrom"));
    tavinOnClick(m_from, [work, frame](QWidget* at) { return pickGstDay(work, frame, true, at); });
    m_to = tavinLedgerButton(QString(), kCalendarIcon, false, dates);
    m_to->setObjectName(QStringLiteral("tavinGstTo"));
    tavinOnClick(m_to, [work, frame](QWidget* at) { return pickGstDay(work, frame, false, at); });
    dateWrap->addWidget(new SettingsPressable(m_from, true, dates));
    dateWrap->addWidget(new SettingsPressable(m_to, true, dates));
    controls.column->addWidget(dates);
    QLabel* note = settingsLabel(QStringLiteral("Future dates are locked. Any past period can be selected, but one export can cover a maximum "
                                                "186-day date range."),
                                 500, 12, TextTone::Muted, controls.card);
    note->setWordWrap(true);
    controls.column->addWidget(note);

    auto* buttons = new QWidget(controls.card);
    auto* buttonWrap = new KobuWrapLayout(8, 8, buttons);
    buttonWrap->setContentsMargins(0, 0, 0, 0);
    const QList<std::pair<TavinGstReportExportFormat, QString>> formats {
        {TavinGstReportExportFormat::Csv, QStringLiteral(":/icons/settings/table_chart.svg")},
        {TavinGstReportExportFormat::Xlsx, QStringLiteral(":/icons/settings/grid_on.svg")},
        {TavinGstReportExportFormat::Pdf, QStringLiteral(":/icons/settings/picture_as_pdf.svg")},
    };
    for (const auto& [format, svg] : formats) {
        QPushButton* button = tavinLedgerButton(QString(), svg, true, buttons);
        // The part after the dash is read back by refresh to build the button's text, so the name
        // is more than a label for lookups. With the extension csv the button reads "Generate
        // CSV".
        button->setObjectName(QStringLiteral("tavinGstGenerate-") + tavinGstFormatExtension(format));
        const TavinGstReportExportFormat chosen = format;
        tavinOnClick(button, [work, chosen](QWidget*) -> QCoro::Task<> {
            if (work)
                co_await work->generateTavinGstReadyReport(chosen);
        });
        buttonWrap->addWidget(new SettingsPressable(button, true, buttons));
        m_generate.append(button);
        m_rings.append(new ButtonProgressRing(button, svg));
    }
    controls.column->addWidget(buttons);
    panel->content()->addWidget(controls.card);
    // Left, at most 560 wide; a row keeps the wrapped texts' heights.
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(panel, 1);
    row->addStretch(0);
    page->column()->addLayout(row);
    page->column()->addStretch(1);

    // The review opens over this page's window while the run is held.
    QPointer<QWidget> self(this);
    // A page that is already gone counts as a cancelled review, so the export gets no rates.
    // Setting the reviewer replaces the one from any page opened earlier, so the newest page does
    // the asking.
    m_work.setRateReviewer([self](TavinGstCalculatorData data) -> QCoro::Task<std::optional<TavinGstConfirmedRates>> {
        if (!self)
            co_return std::nullopt;
        co_return co_await askDialog(new TavinGstRateReviewDialog(data, self->window()));
    });
    connect(&m_work, &SettingsTool::changed, this, &TavinGstReportPage::refresh);
    refresh();
}

// Rewrites every dynamic part of the page from the work's current state, so it can run at any time
// and any number of times. While busy, both days and all the generate buttons are disabled, so
// neither the period nor the format can be changed from here during a run.
void TavinGstReportPage::refresh()
{
    const bool busy = m_work.isBusy();
    m_from->setText(QStringLiteral("Starting Date ") + tavinAuditDateText(m_work.from()));
    m_to->setText(QStringLiteral("Ending Date ") + tavinAuditDateText(m_work.to()));
    m_from->setEnabled(!busy);
    m_to->setEnabled(!busy);
    for (QPushButton* button : m_generate) {
        const QString extension = button->objectName().section(QLatin1Char('-'), 1);
        button->setText(busy ? QStringLiteral("Preparing...") : QStringLiteral("Generate ") + extension.toUpper());
        button->setEnabled(!busy);
    }
    // Runs after the buttons were enabled or disabled above, because drawRing takes its colour
    // from the button's enabled state at that moment.
    for (ButtonProgressRing* ring : m_rings)
        ring->setTurning(busy);
}

// The button is the parent, so the ring goes away with it and m_button needs no guard. One turn
// takes a second and repeats until stopped: 250 ms into a turn the angle is 90.
ButtonProgressRing::ButtonProgressRing(QPushButton* button, const QString& svg)
    : QObject(button)
    , m_button(button)
    , m_svg(svg)
    , m_turn(new QVariantAnimation(this))
{
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    m_turn->setDuration(1000);
    m_turn->setLoopCount(-1);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& angle) { drawRing(angle.toDouble()); });
    // The theme re-tints the button's own icon; a turning ring stays.
    connect(&KobuThemeController::instance(), &KobuThemeController::changed, this, [this] {
        // Redraws at the angle already reached, which picks up the new colours without a jump.
        if (isTurning())
            drawRing(m_turn->currentValue().toDouble());
    });
}

bool ButtonProgressRing::isTurning() const
{
    return m_turn->state() == QAbstractAnimation::Running;
}

// Starts or stops the ring, and does nothing when it is already in the wanted state. That matters
// because refresh calls it on every change: without the test, a ring in mid-turn would be thrown
// back to angle 0.
void ButtonProgressRing::setTurning(bool turning)
{
    if (turning == isTurning())
        return;
    if (turning) {
        m_turn->start();
        drawRing(0);
        return;
    }
    m_turn->stop();
    m_button->setIcon(toneIcon(m_svg, kButtonIcon, TextTone::OnPrimary, m_button->devicePixelRatioF()));
}

void ButtonProgressRing::drawRing(double angle)
{
    // Drawn in the label's colour of the moment, the same in every icon
    // mode, so that the disabled button does not grey it further.
    const double ratio = m_button->devicePixelRatioF();
    // The pixmap is sized in device pixels but painted in logical ones: at a ratio of 2 it is 32
    // by 32, while the drawing below still counts to 16.
    QPixmap ring(QSize(kButtonIcon, kButtonIcon) * ratio);
    ring.setDevicePixelRatio(ratio);
    ring.fill(Qt::transparent);
    QPainter painter(&ring);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = m_button->palette().color(m_button->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    QPen pen(colour, 2);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock, so the
    // minus makes the ring turn clockwise: angle 90 starts at -1440. The rectangle is inset by 1
    // so that half of the 2-wide pen still fits inside the pixmap.
    painter.drawArc(QRectF(1, 1, kButtonIcon - 2, kButtonIcon - 2), int(-angle * 16), 270 * 16);
    painter.end();
    QIcon icon;
    for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Active, QIcon::Selected})
        icon.addPixmap(ring, mode);
    m_button->setIcon(icon);
}

// Builds one card per rate candidate, each with its own field. The candidates are copied because
// accept walks them again later, when the caller's data may be gone.
TavinGstRateReviewDialog::TavinGstRateReviewDialog(const TavinGstCalculatorData& data, QWidget* parent)
    : QDialog(parent)
    , m_candidates(data.rateCandidates)
{
    auto* outer = new QVBoxLayout(this);
    addDialogTitle(this, outer, QStringLiteral("Confirm GST rates before report export"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    // The scroll area widens the body with the dialog but not below this width; a narrower dialog
    // scrolls sideways instead of squeezing the cards.
    body->setMinimumWidth(720);
    auto* column = new QVBoxLayout(body);
    QLabel* basis = settingsLabel(data.rateBasisNote, 700, 13, TextTone::Muted, body);
    basis->setWordWrap(true);
    column->addWidget(basis);
    QLabel* lead = settingsLabel(tavinGstReviewLead(data), 500, 13, TextTone::Body, body);
    lead->setWordWrap(true);
    column->addWidget(lead);
    m_error = settingsLabel(QString(), 700, 13, TextTone::Danger, body);
    m_error->setWordWrap(true);
    m_error->hide();
    column->addWidget(m_error);
    for (const TavinGstRateCandidate& candidate : m_candidates) {
        auto* card = new QFrame(body);
        setSurfaceTone(card, SurfaceTone::Soft);
        auto* row = new QHBoxLayout(card);
        auto* text = new QVBoxLayout;
        text->addWidget(settingsLabel(candidate.label(), 800, 14, TextTone::Strong, card));
        const QString examples = candidate.examples.join(QStringLiteral(", "));
        // Without examples the source note stands alone, so the line does not begin with a bullet.
        QLabel* where = settingsLabel(examples.isEmpty() ? candidate.sourceNote : examples + QStringLiteral(" • ") + candidate.sourceNote, 500,
                                      12, TextTone::Muted, card);
        where->setWordWrap(true);
        text->addWidget(where);
        row->addLayout(text, 1);
        auto* fieldColumn = new QVBoxLayout;
        fieldColumn->addWidget(settingsLabel(QStringLiteral("GST % to use"), 600, 12, TextTone::Body, card));
        auto* field = new QLineEdit(tavinGstPercentText(candidate.gstPercent), card);
        field->setObjectName(QStringLiteral("gstRate-") + candidate.key());
        field->setFixedWidth(130);
        // Only a hint to on-screen keyboards: letters can still be typed or pasted, so accept has
        // to check the text.
        field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        addTrailingUnit(field, QStringLiteral("%"));
        fieldColumn->addWidget(field);
        row->addLayout(fieldColumn);
        // The key ties a field to its candidate, so keys must differ: a second candidate with the
        // same key would replace the first one's field here.
        m_fields.insert(candidate.key(), field);
        column->addWidget(card);
    }
    column->addStretch(1);
    // QScrollArea needs the body's layout in place before setWidget, otherwise the body would not
    // show.
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);
    addDialogButtons(this, outer, QStringLiteral("Confirm and Generate"));
    resize(780, 560);
}

// Reads the fields in card order and stops at the first one that does not parse, naming its code
// and leaving the dialog open. With 5 in the first field and "abc" in the second, the message
// names the second.
void TavinGstRateReviewDialog::accept()
{
    TavinGstConfirmedRates rates;
    for (const TavinGstRateCandidate& candidate : m_candidates) {
        const std::optional<double> rate = tavinParseGstRate(m_fields.value(candidate.key())->text());
        if (!rate) {
            m_error->setText(QStringLiteral("Enter a valid GST percentage between 0 and 100 for ") + candidate.label() + QLatin1Char('.'));
            m_error->show();
            return;
        }
        rates.insert(candidate.key(), *rate);
    }
    // Stored only once every field has passed, so answer() never returns a half-filled set.
    m_rates = rates;
    QDialog::accept();
}

// Ties the page to the same view id that the work tool declares; the page itself is built when the
// table calls this function.
void registerGstReportWidgets(SettingsPageTable& table)
{
    table.addPage(SettingsTavinGstReportWork::kView,
                  [](SettingsFrame& state, QWidget* parent) -> QWidget* { return new TavinGstReportPage(state, parent); });
}

} // namespace kobu
