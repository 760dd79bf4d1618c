/*
 * Builds the controls of the Analytics page, which are the report type, its dates, the refresh
 * button and two captions, from what AnalyticsTabState holds at that moment. The card has no
 * update method of its own: a choice or click goes back to the state, and AnalyticsTab builds a
 * new card when the state reports a change. Picking a date and loading the report are coroutines,
 * so the click handlers run them detached. The date box is a themed widget that restyles itself.
 */
#include "app/features/analytics/ui/analytics_report_card.h"

#include "app/shared/theme/application_style.h"
#include "app/shared/theme/ui/press_motion.h"
#include "app/shared/theme/ui/theme_access.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/utils/detached.h"
#include "app/shared/widgets/dropdown_form_field.h"
#include "app/shared/widgets/measured_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

namespace {

const QString kAnalyticsTag = QStringLiteral("[Kobu Analytics]");

} // namespace

// The callback is moved into the click handler and lives as long as that connection. An empty one
// is allowed and makes a click do nothing.
AnalyticsDateField::AnalyticsDateField(const QString& label, const QDate& value, std::function<void()> onTap,
                                       QWidget* parent)
    : KobuThemedWidget(parent)
    , m_label(new QLabel(label, this))
    , m_box(new QPushButton(analyticsDateInputValue(value), this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(m_label);
    column->addWidget(m_box);
    // The button's own text is only the day, so screen readers get the field's name from here.
    m_box->setAccessibleName(label);
    m_box->setCursor(Qt::PointingHandCursor);
    connect(m_box, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
    // Virtual calls made while the base is being constructed do not reach this class's applyTheme,
    // so the first styling is asked for here, once both children exist.
    refreshTheme();
}

QString AnalyticsDateField::label() const
{
    return m_label->text();
}

void AnalyticsDateField::applyTheme()
{
    // The same box as the report type beside it.
    const KobuThemeColors& colors = kobuColors(this);
    const bool dark = kobuIsDark(this);
    // Only the dark theme takes fill and border from the theme colours; the light one uses fixed
    // values. The text colour comes from the theme in both.
    const QColor fill = dark ? colors.surfaceMuted : QColor(Qt::white);
    const QColor border = dark ? colors.border : kobuArgb(0xFFE7E7EC);
    kobuStyleLabel(m_label, kobuWindowsFont(800), TextTone::Strong);
    m_box->setFont(kobuWindowsFont(800, 14));
    // In a Qt style sheet min-height covers the content alone, so the box is at least 20 + 2 * 12
    // padding + 2 * 1 border = 46 pixels high.
    m_box->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 18px;"
                                        " padding: 12px 16px; text-align: left; min-height: 20px; }")
                             .arg(kobuCssColor(fill), kobuCssColor(colors.textStrong), kobuCssColor(border)));
}

// The state is read directly throughout construction, so it must not be null.
AnalyticsReportCard::AnalyticsReportCard(AnalyticsTabState* state, QWidget* parent)
    : AnalyticsCard(parent)
{
    setObjectName(QStringLiteral("analyticsReportCard"));
    using Field = AnalyticsTabState::DateField;
    // Handlers can outlive the state, so they go through this pointer, which turns null when the
    // state is deleted.
    QPointer<AnalyticsTabState> guard(state);
    // Fields join m_dates in the order they are made: one for daily and weekly, start then end for
    // monthly.
    const auto dateField = [this, guard, state](Field field) {
        auto* shown = new AnalyticsDateField(AnalyticsTabState::dateFieldLabel(field), state->date(field), [guard, field] {
            if (guard)
                runDetached(guard->pickDate(field), kAnalyticsTag);
        }, this);
        m_dates << shown;
        return shown;
    };

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    const AnalyticsReportMode mode = state->reportMode();
    KobuDropdownOptions options;
    options.labelText = QStringLiteral("Report Type");
    // Each option carries its mode as an int, which the callback casts back to the enum, so both
    // sides must use the same values.
    m_mode = new KobuDropdownFormField(
        int(mode),
        {{int(AnalyticsReportMode::daily), analyticsReportModeLabel(AnalyticsReportMode::daily)},
         {int(AnalyticsReportMode::weekly), analyticsReportModeLabel(AnalyticsReportMode::weekly)},
         {int(AnalyticsReportMode::monthly), analyticsReportModeLabel(AnalyticsReportMode::monthly)}},
        [guard](const QVariant& value) {
            if (guard)
                guard->setReportMode(AnalyticsReportMode(value.toInt()));
        },
        options, this);
    row->addWidget(m_mode, 1);
    const Field first = mode == AnalyticsReportMode::daily    ? Field::daily
                        : mode == AnalyticsReportMode::weekly ? Field::weeklyStart
                                                              : Field::rangeStart;
    row->addWidget(dateField(first), 1, Qt::AlignBottom);
    column->addLayout(row);
    if (mode == AnalyticsReportMode::monthly)
        column->addWidget(dateField(Field::rangeEnd));

    m_refresh = new QPushButton(state->isLoading() ? QStringLiteral("Loading...") : QStringLiteral("Refresh Report"));
    m_refresh->setEnabled(!state->isLoading());
    connect(m_refresh, &QPushButton::clicked, this, [guard] {
        if (guard)
            runDetached(guard->loadAnalyticsReport(), kAnalyticsTag);
    });
    column->addWidget(new OrdersPressable(m_refresh, !state->isLoading(), this));

    const AnalyticsRangeInfo range = state->activeRange();
    m_caption = new MeasuredLabel(QString(), this);
    m_caption->setWordWrap(true);
    m_caption->setTextFormat(Qt::RichText);
    // The label is rich text, so both parts are escaped; otherwise a "<" or "&" in them would be
    // read as markup. The colour is fixed in the text and changes only when a new caption is made.
    m_caption->setText(QStringLiteral("<span style=\"color:%1; font-weight:800\">%2: </span>%3")
                           .arg(kobuCssColor(kobuTextStrong(this)), analyticsReportModeLabel(mode).toHtmlEscaped(),
                                range.label.toHtmlEscaped()));
    kobuStyleLabel(m_caption, kobuWindowsFont(600, 13), TextTone::Muted);
    column->addWidget(m_caption);

    m_figuresAge = new QLabel(state->figuresAgeText(), this);
    m_figuresAge->setObjectName(QStringLiteral("analyticsFiguresAge"));
    m_figuresAge->setTextFormat(Qt::PlainText);
    m_figuresAge->setWordWrap(true);
    kobuStyleLabel(m_figuresAge, kobuWindowsFont(600, 12), TextTone::Muted);
    // A hidden widget takes no room in the column, so an empty text leaves no gap.
    m_figuresAge->setVisible(!m_figuresAge->text().isEmpty());
    column->addWidget(m_figuresAge);
}

} // namespace kobu
