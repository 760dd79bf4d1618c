/*
 * Holds the state behind the Analytics tab: the chosen period, the rows last loaded with the
 * period they belong to, and the PDF export. Live order changes, becoming visible and a switch of
 * restaurant lead to a load, which replaces the rows only if restaurant and period are still the
 * ones it was started for. While the tab is hidden, changes only mark it stale, and the next show
 * pays that debt. start() must run before visibility or a restaurant switch can load anything.
 * Coroutines outlive calls, so they check that the object still exists before touching members
 * after a wait.
 */
#include "app/features/analytics/analytics_tab_state.h"

#include "app/features/analytics/analytics_load.h"
#include "app/features/analytics/analytics_report_pdf.h"
#include "app/shared/pdf/pdf_share.h"
#include "app/shared/pdf/pdf_toolkit.h"
#include "app/shared/utils/audit_writer.h"
#include "app/shared/utils/detached.h"
#include "app/shared/utils/membership_loss.h"
#include "app/shared/utils/restaurant_action.h"
#include "app/shared/utils/restaurant_channel.h"
#include "app/shared/utils/restaurant_queries.h"
#include "app/shared/utils/row_values.h"
#include "backend/client/backend.h"
#include "backend/client/realtime.h"
#include "platform/clock.h"

#include <QPointer>

#include <algorithm>

namespace kobu {

namespace {

const QString kAnalyticsTag = QStringLiteral("[Kobu Analytics]");

QDate today()
{
    return clock().nowLocal().date();
}

} // namespace

// Only sets up state; the subscription and the first load wait for start().
AnalyticsTabState::AnalyticsTabState(RestaurantSummary restaurant, UserAccess access, QObject* parent)
    : QObject(parent)
    , m_restaurant(std::move(restaurant))
    , m_access(std::move(access))
    , m_dates(AnalyticsPeriodDates::startingOn(today()))
    , m_refreshTimer(new OneShotTimer(this))
{
    connect(m_refreshTimer, &OneShotTimer::timeout, this, &AnalyticsTabState::reloadAfterChanges);
}

AnalyticsTabState::~AnalyticsTabState()
{
    // Both sources of later reloads are shut off before the members go.
    m_refreshTimer->stop();
    removeOrdersChannel();
}

// The dates are taken again because the day may have changed since construction. A hidden tab
// loads nothing yet and is marked stale, so its first show does the load.
void AnalyticsTabState::start()
{
    m_dates = AnalyticsPeriodDates::startingOn(today());
    m_started = true;
    subscribeToOrders();
    emit changed();
    if (m_visible)
        runDetached(initialLoad(), kAnalyticsTag);
    else
        m_stale = true;
}

// Before start() only the flag is kept. Afterwards a show reloads only if something was missed
// while hidden, so switching tabs back and forth costs no queries.
void AnalyticsTabState::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    // Set ahead of the reload below, which reads this flag and would otherwise just mark the tab
    // stale again.
    m_visible = visible;
    if (!m_started)
        return;
    if (!visible) {
        // A reload still waiting for quiet is owed to the next show instead.
        if (m_refreshTimer->isActive()) {
            m_refreshTimer->stop();
            m_stale = true;
        }
        return;
    }
    if (m_stale) {
        m_stale = false;
        reloadAfterChanges();
    }
}

// The same id with new details only refreshes what is shown. Another id also moves the
// subscription and asks for a fresh load, at once or on the next show.
void AnalyticsTabState::setRestaurant(const RestaurantSummary& restaurant)
{
    // Compared before the assignment below, which overwrites the old id.
    const bool otherRestaurant = restaurant.id != m_restaurant.id;
    m_restaurant = restaurant;
    if (otherRestaurant) {
        // displayRestaurantName() prefers the branding name, so the former restaurant's would
        // otherwise cover the new name until the load ends.
        m_brandingName.clear();
        // A report of the other restaurant still being made ends on its own.
        m_isGeneratingPdf = false;
        // The waiting reload was for the former restaurant's orders; the load further down takes
        // its place.
        m_refreshTimer->stop();
        if (m_started)
            subscribeToOrders();
    }
    emit changed();
    if (!otherRestaurant || !m_started)
        return;
    if (m_visible) {
        m_stale = false;
        runDetached(initialLoad(), kAnalyticsTag);
    } else {
        m_stale = true;
    }
}

void AnalyticsTabState::removeOrdersChannel()
{
    if (m_ordersChannel)
        backend().removeChannel(m_ordersChannel);
    // Cleared so that a second call, as when the destructor follows a resubscribe, never removes
    // the same channel twice.
    m_ordersChannel = nullptr;
}

// Replaces the channel instead of adding one, so it can be called again after a restaurant switch.
void AnalyticsTabState::subscribeToOrders()
{
    removeOrdersChannel();
    // The callback may be run after this object is gone; the guarded pointer then turns it into a
    // no-op.
    QPointer<AnalyticsTabState> self(this);
    const auto changed = [self] {
        if (self)
            self->orderChanged();
    };
    // Changes missed while a server was out of reach: one reload covers them.
    m_ordersChannel = subscribeRestaurantChannel(QStringLiteral("kobu-analytics-"), m_restaurant.id,
                                                 {QStringLiteral("orders"), QStringLiteral("order_items")}, this, changed, changed);
}

// Runs for each reported change. Loading waits for the timer, so a burst such as an order and its
// item lines can share one reload.
void AnalyticsTabState::orderChanged()
{
    if (!m_visible) {
        m_stale = true;
        return;
    }
    m_refreshTimer->start(kRefreshDelayMs);
}

// Reached from the timer and from a show that finds the tab stale.
void AnalyticsTabState::reloadAfterChanges()
{
    if (!m_visible) {
        m_stale = true;
        return;
    }
    // Until a first load has ended, a change goes through initialLoad() so that the done flag gets
    // set.
    if (!m_initialLoadDone) {
        runDetached(initialLoad(), kAnalyticsTag);
        return;
    }
    // Another period chosen but not loaded yet: its Refresh Report loads it;
    // a change does not load it unasked.
    if (m_loadedPeriod && !(activeRange() == m_loadedPeriod->range))
        return;
    // Also reached after a failed load: that clears the loaded period, so the check above lets the
    // next change try again.
    runDetached(loadAnalyticsReport(), kAnalyticsTag);
}

void AnalyticsTabState::setAccess(const UserAccess& access)
{
    m_access = access;
    emit changed();
}

QString AnalyticsTabState::dateFieldLabel(DateField field)
{
    switch (field) {
    case DateField::daily:
        return QStringLiteral("Date");
    case DateField::weeklyStart:
        return QStringLiteral("Week Starting");
    case DateField::rangeStart:
        return QStringLiteral("Starting Date");
    case DateField::rangeEnd:
        break;
    }
    return QStringLiteral("Ending Date");
}

QDate AnalyticsTabState::date(DateField field) const
{
    switch (field) {
    case DateField::daily:
        return m_dates.daily;
    case DateField::weeklyStart:
        return m_dates.weeklyStart;
    case DateField::rangeStart:
        return m_dates.rangeStart;
    case DateField::rangeEnd:
        break;
    }
    return m_dates.rangeEnd;
}

AnalyticsRangeInfo AnalyticsTabState::activeRange() const
{
    return analyticsActiveRange(m_reportMode, m_dates);
}

// Worked out on first use and kept until a load replaces or clears the rows. Code that changes the
// rows must reset m_calculation, or the old figures stay.
AnalyticsCalculation AnalyticsTabState::analytics() const
{
    if (!m_calculation)
        m_calculation = computeAnalytics(m_orders, m_orderItems, m_menuItems, m_menuCategories, clock().nowLocal());
    return *m_calculation;
}

// Branding name first, then the restaurant's own, then "Restaurant"; names of only spaces count as
// empty.
QString AnalyticsTabState::displayRestaurantName() const
{
    const QString branded = m_brandingName.trimmed();
    if (!branded.isEmpty())
        return branded;
    const QString name = m_restaurant.name.trimmed();
    return name.isEmpty() ? QStringLiteral("Restaurant") : name;
}

// Empty until a load has succeeded. When the chosen period differs from the loaded one, the text
// names the loaded one, since the figures on screen still belong to it.
QString AnalyticsTabState::figuresAgeText() const
{
    if (!m_loadedPeriod || !m_figuresReadAt)
        return {};
    const QString at = formatDateTimeStatic(*m_figuresReadAt);
    if (m_loadedPeriod->range == activeRange())
        return QStringLiteral("Figures as of ") + at + QLatin1Char('.');
    return QStringLiteral("Figures of ") + m_loadedPeriod->range.label + QStringLiteral(", as of ") + at
        + QStringLiteral(". Refresh Report loads the period chosen.");
}

// Needs a finished load, because the report is made from the rows on hand, not from a new query.
bool AnalyticsTabState::canDownloadPdf() const
{
    return !m_isGeneratingPdf && !m_isLoading && m_loadedPeriod.has_value();
}

void AnalyticsTabState::setReportMode(AnalyticsReportMode mode)
{
    m_reportMode = mode;
    emit changed();
}

// Changes the choice without loading. A load still running for a different range will then discard
// its result, as its range no longer matches.
void AnalyticsTabState::setDate(DateField field, const QDate& date)
{
    switch (field) {
    case DateField::daily:
        m_dates.daily = date;
        break;
    case DateField::weeklyStart:
        m_dates.weeklyStart = date;
        break;
    case DateField::rangeStart:
        m_dates.rangeStart = date;
        break;
    case DateField::rangeEnd:
        m_dates.rangeEnd = date;
        break;
    }
    emit changed();
}

QCoro::Task<> AnalyticsTabState::refreshFromShell()
{
    co_await loadAnalyticsReport();
}

QCoro::Task<> AnalyticsTabState::initialLoad()
{
    QPointer<AnalyticsTabState> self(this);
    co_await loadAnalyticsReport();
    // The tab may have been destroyed during the load, so members are out of reach until this
    // check.
    if (!self)
        co_return;
    // Set after a failed load too: it records that a first attempt ended, not that rows arrived.
    m_initialLoadDone = true;
    emit changed();
}

// Checks the range, notes what the load is for, reads rows and branding, then stores them only if
// they still fit. A failure that still applies clears the figures, so old ones don't stand under
// an error.
QCoro::Task<> AnalyticsTabState::loadAnalyticsReport()
{
    const AnalyticsRangeInfo range = activeRange();
    if (const std::optional<QString> problem = analyticsRangeProblem(range)) {
        showSnack(*problem, true);
        co_return;
    }
    QPointer<AnalyticsTabState> self(this);
    const AnalyticsLoadedPeriod period {m_reportMode, range};
    // A copy, because setRestaurant() may replace the member while the queries run.
    const RestaurantSummary restaurant = m_restaurant;
    // Each load takes the next number, and only the highest may finish the job. If load 5 starts
    // while 4 runs, 4 ends without storing rows or ending the loading state.
    const quint64 sequence = ++m_loadSequence;
    // Tests self first, so that no member is read once the object is gone.
    const auto newest = [&] { return self && self->m_loadSequence == sequence; };
    // A load finishing after the restaurant or the period changed would put
    // its figures under another caption.
    const auto current = [&] {
        return newest() && self->m_restaurant.id == restaurant.id && self->activeRange() == period.range;
    };
    // The figures are as of the moment they are asked for.
    const QDateTime readAt = clock().nowLocal();
    m_isLoading = true;
    emit changed();

    // A QCoro task starts running when called, so the branding query is under way while the rows
    // load; it is awaited after them.
    QCoro::Task<QString> branding = fetchRestaurantBrandingName(restaurant.id, restaurant.name);
    try {
        auto read = loadAnalyticsRows(restaurant.id, range);
        AnalyticsLoadedRows rows = co_await std::move(read);
        const QString brandingName = co_await std::move(branding);
        if (current()) {
            m_brandingName = brandingName;
            m_orders = std::move(rows.orders);
            m_orderItems = std::move(rows.orderItems);
            m_menuItems = std::move(rows.menuItems);
            m_menuCategories = std::move(rows.menuCategories);
            m_loadedPeriod = period;
            m_figuresReadAt = readAt;
            // Drops the cached figures, so the next analytics() call works from the new rows.
            m_calculation.reset();
        }
    } catch (const std::exception& error) {
        if (current()) {
            m_orders.clear();
            m_orderItems.clear();
            m_menuItems.clear();
            m_menuCategories.clear();
            m_loadedPeriod.reset();
            m_figuresReadAt.reset();
            m_calculation.reset();
            // No longer a member: the shell says so in every tab's place.
            if (isNotMemberError(error)) {
                m_brandingName.clear();
                reportMembershipLost(restaurant.id);
            } else {
                showSnack(QStringLiteral("Could not load analytics: ") + cleanSupabaseErrorText(error), true);
            }
        }
    }
    // Looser than the check above on purpose: if only the period changed, the result is dropped
    // but this is still the latest load, so the loading state must end here.
    if (!newest())
        co_return;
    m_isLoading = false;
    emit changed();
}

// Does nothing without a prompt to ask through. Cancelling or an invalid date leaves the period as
// it was.
QCoro::Task<> AnalyticsTabState::pickDate(DateField field)
{
    if (!m_datePrompt)
        co_return;
    QPointer<AnalyticsTabState> self(this);
    // Taken once, so the prompt's limit and the clamp below agree even if midnight passes while it
    // is open.
    const QDate last = today();
    const QDate initial = analyticsPickerInitialDate(date(field), last);
    auto ask = m_datePrompt(dateFieldLabel(field), initial, kAnalyticsFirstPickableDate, last);
    const std::optional<QDate> picked = co_await std::move(ask);
    if (!self || !picked || !picked->isValid())
        co_return;
    // Holds the answer within the offered limits whatever the prompt returns: a date after today
    // becomes today.
    setDate(field, std::clamp(*picked, kAnalyticsFirstPickableDate, last));
}

// The logo is optional: a blank id, no branding row or a failed query gives an empty string, and
// the report goes on.
QCoro::Task<QString> AnalyticsTabState::fetchRestaurantLogoImage() const
{
    const QString id = m_restaurant.id.trimmed();
    if (id.isEmpty())
        co_return QString();
    try {
        const std::optional<Row> row = co_await backend()
                                           .from(QStringLiteral("restaurant_branding"))
                                           .select(QStringLiteral("logo_image"))
                                           .eq(QStringLiteral("restaurant_id"), id)
                                           .maybeSingle();
        co_return row ? stringValue(row->value(QStringLiteral("logo_image"))) : QString();
    } catch (const std::exception&) {
        co_return QString();
    }
}

QCoro::Task<> AnalyticsTabState::downloadPdfReport()
{
    if (!canDownloadPdf())
        co_return;
    const RestaurantAction action(*this);
    // Set before the first wait, so canDownloadPdf() refuses a second request while this one runs.
    m_isGeneratingPdf = true;
    emit changed();

    // The report is of the rows on hand, under the period they were loaded for.
    const AnalyticsLoadedPeriod period = *m_loadedPeriod;
    const UserAccess access = m_access;
    const RestaurantSummary restaurant = action.restaurant();
    // Name, range and figures are all taken before the first wait, so a reload finishing meanwhile
    // cannot mix two periods in one report.
    AnalyticsReportContent content {displayRestaurantName(), period.range, clock().nowLocal(), analytics(), QImage()};
    QString failure;
    bool saved = false;
    try {
        auto address = fetchRestaurantLogoImage();
        const QString logo = co_await std::move(address);
        auto image = loadPdfImageProvider(logo);
        content.logo = co_await std::move(image);
        auto build = buildAnalyticsReportPdf(std::move(content));
        const AnalyticsReportPdf pdf = co_await std::move(build);
        if (!action.current())
            co_return;
        auto share = shareKobuPdfTemporarily(pdf.bytes, pdf.fileName);
        saved = co_await std::move(share);
        // A Save As the user cancelled made no report to record.
        if (saved)
            recordPdfAudit(access, restaurant, period, pdf.fileName);
    } catch (const std::exception& error) {
        failure = cleanSupabaseErrorText(error);
    }
    // The early exits leave the generating flag alone; on a switch to another restaurant,
    // setRestaurant() has already cleared it, and it may by now belong to a newer report.
    if (!action.current())
        co_return;
    // A null string means nothing was thrown. A cancelled save is neither a failure nor a success,
    // so it shows no message.
    if (!failure.isNull())
        showSnack(QStringLiteral("Could not generate analytics PDF: ") + failure, true);
    else if (saved)
        showSnack(QStringLiteral("Analytics PDF generated."));
    m_isGeneratingPdf = false;
    emit changed();
}

// Runs detached, so the user's success message does not wait for the log. It gets the access,
// restaurant and period copied when the export began, which may differ from the current members.
void AnalyticsTabState::recordPdfAudit(const UserAccess& access, const RestaurantSummary& restaurant,
                                       const AnalyticsLoadedPeriod& period, const QString& fileName) const
{
    const QString mode = analyticsReportModeLabel(period.mode);
    AuditLogDetails details;
    details.newData = QVariantMap {{QStringLiteral("filename"), fileName},
                                   {QStringLiteral("range"), period.range.label},
                                   {QStringLiteral("mode"), mode}};
    runDetached(kobuWriteAuditLog(access, QStringLiteral("analytics.report_pdf_generated"),
                                  QStringLiteral("Analytics PDF Report"), QStringLiteral("report"), restaurant,
                                  mode + QStringLiteral(" analytics PDF generated."), details),
                QStringLiteral("[Kobu Audit]"));
}

void AnalyticsTabState::showSnack(const QString& message, bool isError)
{
    emit snackRequested(message, isError);
}

} // namespace kobu
