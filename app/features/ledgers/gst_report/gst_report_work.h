#pragma once

#include "app/features/ledgers/gst_report/gst_report.h"
#include "app/shared/app/settings_tool.h"

#include <functional>
#include <optional>

namespace kobu {

// The GST-ready report page's state: the chosen days, the busy flag and the
// export run (load, rate review, table, file, delivery, audit entry).
class SettingsTavinGstReportWork : public SettingsTool {
    Q_OBJECT
public:
    static inline const QString kView = QStringLiteral("tavinGstReport");

    explicit SettingsTavinGstReportWork(SettingsFrame& frame);

    const QDate& from() const { return m_from; }
    const QDate& to() const { return m_to; }
    bool isBusy() const { return m_busy; }
    QDate today() const;
    // A start drags the end forward, an end drags the start; never more
    // than 186 calendar days, never past today.
    void pickStart(const QDate& day);
    void pickEnd(const QDate& day);

    // The review step, given by the page: the confirmed rates by key, or
    // none when the user cancelled.
    using RateReviewer = std::function<QCoro::Task<std::optional<TavinGstConfirmedRates>>(TavinGstCalculatorData)>;
    void setRateReviewer(RateReviewer reviewer) { m_reviewer = std::move(reviewer); }

    // Reads the period's rows and builds the rate candidates; read failures throw.
    QCoro::Task<TavinGstCalculatorData> loadTavinGstCalculatorData(QDate from, QDate to);
    // The whole export; every outcome is reported in the tab's message.
    QCoro::Task<> generateTavinGstReadyReport(TavinGstReportExportFormat format);

private:
    void setBusy(bool busy);

    QDate m_from;
    QDate m_to;
    bool m_busy = false;
    RateReviewer m_reviewer;
};

SettingsToolDescriptor gstReportToolDescriptor();

} // namespace kobu
