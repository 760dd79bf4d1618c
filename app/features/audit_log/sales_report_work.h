#pragma once

#include "app/features/audit_log/sales_report.h"
#include "app/shared/app/settings_tool.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace kobu {

// The custom sales report form: two dates, the chosen sections, and
// "Generate PDF Report", which reads the range, writes the PDF, shares it
// and records the entry. The dates and the choice last as long as the tab.
class SettingsSalesReportWork : public SettingsTool {
    Q_OBJECT
public:
    static inline const QString kPanel = QStringLiteral("report");
    static inline const QString kToolView = QStringLiteral("settingsReportTool");
    // Rows per read; the backend answers at least this many.
    static constexpr int kPageRows = 1000;
    // Order ids per order-line request.
    static constexpr int kOrderIdsPerRead = 400;

    explicit SettingsSalesReportWork(SettingsFrame& frame);
    // A report of the previous restaurant still running shows no progress here.
    void restaurantChanged() override;

    const QString& startDate() const { return m_start; }
    const QString& endDate() const { return m_end; }
    void setStartDate(const QString& day);
    void setEndDate(const QString& day);

    // All seventeen keys in option order.
    const QList<std::pair<QString, bool>>& sections() const { return m_sections; }
    bool isSectionSelected(const QString& key) const;
    void setSectionSelected(const QString& key, bool selected);
    void selectAllReportSections(bool value);
    QStringList selectedSections() const;

    // What the running report is doing; empty while none runs.
    const QString& progress() const { return m_progress; }

    QCoro::Task<> generatePdfReport();

private:
    void setProgress(const QString& text);

    QString m_start;
    QString m_end;
    QList<std::pair<QString, bool>> m_sections;
    QString m_progress;
};

SettingsToolDescriptor salesReportToolDescriptor();

} // namespace kobu
