#pragma once

#include "app/features/analytics/analytics_calculation.h"
#include "app/features/analytics/analytics_periods.h"
#include "app/features/analytics/analytics_records.h"
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kobu {

class OneShotTimer;
class RealtimeChannel;

// The period a load read, so the figures on hand are never reported under
// another period's caption.
struct AnalyticsLoadedPeriod {
    AnalyticsReportMode mode = AnalyticsReportMode::daily;
    AnalyticsRangeInfo range;
};

// Everything the Analytics tab holds and does, without widgets: the
// selected report period, the rows of the last load, and the PDF report.
// The orders of the restaurant are followed as the order board follows
// them: while shown, a change reloads the figures once changes have been
// quiet for a moment; while hidden, it leaves them to be reloaded when the
// tab is shown. Emits changed() after every change.
class AnalyticsTabState : public QObject {
    Q_OBJECT
public:
    // The order board's wait after the last change before it reloads.
    static constexpr int kRefreshDelayMs = 850;

    enum class DateField { daily, weeklyStart, rangeStart, rangeEnd };
    // "Date", "Week Starting", "Starting Date", "Ending Date".
    static QString dateFieldLabel(DateField field);
    // Asks for a day between first and last, opening on initial; nullopt
    // when dismissed.
    using DatePrompt =
        std::function<QCoro::Task<std::optional<QDate>>(QString title, QDate initial, QDate first, QDate last)>;

    AnalyticsTabState(RestaurantSummary restaurant, UserAccess access, QObject* parent = nullptr);
    ~AnalyticsTabState() override;

    void setDatePrompt(DatePrompt prompt) { m_datePrompt = std::move(prompt); }
    // Today's periods and the restaurant's order changes, then the first
    // load (once the tab is shown).
    void start();
    // Whether the shell shows the tab; being shown loads figures that are
    // missing or that changes have made stale.
    void setVisible(bool visible);
    bool isVisible() const { return m_visible; }
    // Changes came while hidden (or nothing was loaded yet): the next show loads.
    bool isStale() const { return m_stale; }
    // A restaurant with another id is loaded afresh; its rows replace the
    // shown ones when they arrive.
    void setRestaurant(const RestaurantSummary& restaurant);
    void setAccess(const UserAccess& access);

    const RestaurantSummary& restaurant() const { return m_restaurant; }
    const UserAccess& access() const { return m_access; }
    bool initialLoadDone() const { return m_initialLoadDone; }
    bool isLoading() const { return m_isLoading; }
    bool isGeneratingPdf() const { return m_isGeneratingPdf; }
    const QString& brandingName() const { return m_brandingName; }
    AnalyticsReportMode reportMode() const { return m_reportMode; }
    const AnalyticsPeriodDates& periodDates() const { return m_dates; }
    QDate date(DateField field) const;
    const QList<AnalyticsOrderRow>& orders() const { return m_orders; }
    const QList<AnalyticsOrderItemRow>& orderItems() const { return m_orderItems; }
    const QList<AnalyticsMenuItemRow>& menuItems() const { return m_menuItems; }
    const QList<AnalyticsMenuCategoryRow>& menuCategories() const { return m_menuCategories; }
    // None before a load succeeded, and after one failed.
    const std::optional<AnalyticsLoadedPeriod>& loadedPeriod() const { return m_loadedPeriod; }
    // The local time the figures on hand were read, with the period.
    const std::optional<QDateTime>& figuresReadAt() const { return m_figuresReadAt; }
    // What the page says of the figures' age: "Figures as of ..." (and the
    // period they are of, when another one is chosen); empty without figures.
    QString figuresAgeText() const;

    AnalyticsRangeInfo activeRange() const;
    AnalyticsCalculation analytics() const;
    QString displayRestaurantName() const;
    // The report can be made from rows that were loaded, one at a time.
    bool canDownloadPdf() const;

    // Changing the mode or a date loads nothing.
    void setReportMode(AnalyticsReportMode mode);
    void setDate(DateField field, const QDate& date);

    QCoro::Task<> refreshFromShell();
    QCoro::Task<> initialLoad();
    QCoro::Task<> loadAnalyticsReport();
    QCoro::Task<> pickDate(DateField field);
    QCoro::Task<> downloadPdfReport();
    QCoro::Task<QString> fetchRestaurantLogoImage() const;

    void showSnack(const QString& message, bool isError = false);

signals:
    void changed();
    void snackRequested(const QString& message, bool isError);

private:
    void subscribeToOrders();
    void removeOrdersChannel();
    void orderChanged();
    void reloadAfterChanges();
    void recordPdfAudit(const UserAccess& access, const RestaurantSummary& restaurant, const AnalyticsLoadedPeriod& period,
                        const QString& fileName) const;

    RestaurantSummary m_restaurant;
    UserAccess m_access;
    DatePrompt m_datePrompt;
    bool m_initialLoadDone = false;
    bool m_isLoading = false;
    bool m_isGeneratingPdf = false;
    QString m_brandingName;
    AnalyticsReportMode m_reportMode = AnalyticsReportMode::daily;
    AnalyticsPeriodDates m_dates;
    QList<AnalyticsOrderRow> m_orders;
    QList<AnalyticsOrderItemRow> m_orderItems;
    QList<AnalyticsMenuItemRow> m_menuItems;
    QList<AnalyticsMenuCategoryRow> m_menuCategories;
    std::optional<AnalyticsLoadedPeriod> m_loadedPeriod;
    std::optional<QDateTime> m_figuresReadAt;
    bool m_started = false;
    bool m_visible = true;
    bool m_stale = false;
    OneShotTimer* m_refreshTimer;
    QPointer<RealtimeChannel> m_ordersChannel;
    // The figures of the rows on hand, worked out once per load rather than
    // on every redraw of the page.
    mutable std::optional<AnalyticsCalculation> m_calculation;
    // Only the newest load, for the restaurant and period still selected,
    // is applied.
    quint64 m_loadSequence = 0;
};

} // namespace kobu
