#pragma once

#include "app/features/analytics/analytics_tab_state.h"
#include "app/features/analytics/ui/analytics_page_parts.h"

#include <functional>

class QLabel;
class QPushButton;

namespace kobu {

class KobuDropdownFormField;

// An outlined box with its label above, showing a day as yyyy-MM-dd; a
// click asks for another day.
class AnalyticsDateField : public KobuThemedWidget {
    Q_OBJECT
public:
    AnalyticsDateField(const QString& label, const QDate& value, std::function<void()> onTap, QWidget* parent = nullptr);
    QPushButton* box() const { return m_box; }
    QString label() const;

protected:
    void applyTheme() override;

private:
    QLabel* m_label;
    QPushButton* m_box;
};

// The report's type and dates, the refresh button and the period caption.
class AnalyticsReportCard : public AnalyticsCard {
    Q_OBJECT
public:
    explicit AnalyticsReportCard(AnalyticsTabState* state, QWidget* parent = nullptr);

    KobuDropdownFormField* modeField() const { return m_mode; }
    QList<AnalyticsDateField*> dateFields() const { return m_dates; }
    QPushButton* refreshButton() const { return m_refresh; }
    QLabel* caption() const { return m_caption; }
    // When the figures shown were read ("Figures as of ...").
    QLabel* figuresAge() const { return m_figuresAge; }

private:
    KobuDropdownFormField* m_mode;
    QList<AnalyticsDateField*> m_dates;
    QPushButton* m_refresh;
    QLabel* m_caption;
    QLabel* m_figuresAge;
};

} // namespace kobu
