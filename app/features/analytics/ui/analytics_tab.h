#pragma once

#include "app/features/analytics/ui/analytics_page_parts.h"
#include "app/shared/models/restaurant_summary.h"
#include "app/shared/models/user_access.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kobu {

class AnalyticsReportCard;
class AnalyticsTabState;
class KobuScrollPlace;

// The page's largest content width: unbounded on the desktop layout; on
// mobile 430 in a window up to 462 wide, else the window less 32, at most 980.
std::optional<int> analyticsPageMaxWidth(int windowWidth, bool desktop);

// The Analytics tab as the shell hosts it: one page drawn from its state.
class AnalyticsTab : public QWidget {
    Q_OBJECT
public:
    using SelectRestaurant = std::function<void(const RestaurantSummary&)>;

    // visible: whether the shell shows the tab now; a hidden tab loads when
    // it is first shown.
    AnalyticsTab(RestaurantSummary restaurant, UserAccess access, SelectRestaurant selectRestaurant,
                 QWidget* parent = nullptr, bool visible = true);
    ~AnalyticsTab() override;

    void setInputs(const RestaurantSummary& restaurant, const UserAccess& access, bool visible = true);

    AnalyticsTabState* state() const { return m_state; }
    // The page drawn now (the previous one is hidden until it goes).
    QWidget* content() const { return m_content; }
    AnalyticsReportCard* reportCard() const { return m_reportCard; }
    QPushButton* pdfButton() const { return m_pdfButton; }
    void rebuild();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Arrangement {
        bool desktop = true;
        AnalyticsOverviewPanel::Arrangement overview = AnalyticsOverviewPanel::Arrangement::wide;
        std::optional<int> maxWidth;
        bool operator==(const Arrangement&) const = default;
    };
    Arrangement arrangementNow() const;
    QWidget* buildContent();
    void showSnack(const QString& message, bool isError);

    SelectRestaurant m_selectRestaurant;
    AnalyticsTabState* m_state;
    QScrollArea* m_scroll;
    KobuScrollPlace* m_place = nullptr;
    QWidget* m_page;
    QVBoxLayout* m_pageLayout;
    QPointer<QWidget> m_content;
    AnalyticsReportCard* m_reportCard = nullptr;
    QPushButton* m_pdfButton = nullptr;
    Arrangement m_arrangement;
    // The hourly list stays as the user left it when the page is drawn again.
    bool m_hourlySpreadOpen = false;
};

} // namespace kobu
