#pragma once

#include "app/features/audit_log/audit_log_summary.h"
#include "app/shared/app/settings_tool.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QStringList>

#include <optional>
#include <utility>

// app/features/audit_log: the audit log pages and the sales report, Settings
// tools of their own feature, with their pages in ui/. They see the Settings
// tab only through app/shared.

namespace kobu {

// One area of the Access/Share Logs page and the actions its PDF lists.
struct AuditAccessArea {
    QString key;
    QString title;
    QString description;
    QStringList actions;
};
const QList<AuditAccessArea>& auditAccessAreas();
// "Audit" and no actions for an unknown key.
QString auditAccessTitleForArea(const QString& key);
QStringList auditAccessActionsForArea(const QString& key);

// Local From 00:00:00.000 to To 23:59:59.999 of "yyyy-MM-dd" texts, To pulled
// back to today and to 90 days from From; none when unreadable or backwards.
using AuditDateRange = std::optional<std::pair<QDateTime, QDateTime>>;
AuditDateRange auditAccessShareDateRange(const QString& from, const QString& to, const QDate& today);
// "dd MMM yyyy", or "<from> to <to>"; a prompt without a range.
QString auditAccessShareDateRangeLabel(const AuditDateRange& range);

// The entries that pass the action filter ("all" for none) and hold the
// search text, in order, at most limit (-1: all).
QList<AuditLogSummary> auditLogsMatching(const QList<AuditLogSummary>& logs, const QString& search, const QString& actionFilter,
                                         int limit = -1);

// The three tiles over the shown entries of the Logs page.
struct AuditLogStrip {
    int logs = 0;
    int users = 0; // distinct actor labels, so roles
    int stock = 0;
};

// The audit pages: the Logs page's latest direct user actions with their
// search and action filter, and the Access/Share Logs page's date range and
// per-area PDFs. Only owners/admins and managers use them; the store
// refuses everyone else too.
class SettingsAuditLogWork : public SettingsTool {
    Q_OBJECT
public:
    static constexpr int kLogLimit = 30;
    static constexpr int kPageRows = 500;

    explicit SettingsAuditLogWork(SettingsFrame& frame);

    void restaurantChanged() override;

    bool canUseAuditLogs() const;
    void openAuditLogsView();
    void openAuditLogEntriesView();
    void openAuditAccessShareLogsView();

    // ---- the Logs page ----
    QCoro::Task<> loadAuditLogs(bool showSnack = false);
    bool isLoading() const { return m_loading; }
    int loadCount() const { return m_loadCount; }
    const QList<AuditLogSummary>& logs() const { return m_logs; }
    const QString& search() const { return m_search; }
    void setSearch(const QString& text);
    const QString& actionFilter() const { return m_actionFilter; }
    void setActionFilter(const QString& action);
    // Loaded entries that pass the action filter and the search, at most 30.
    QList<AuditLogSummary> shownLogs() const;
    // The first ten distinct actions of the loaded entries, by character code.
    QStringList chipActions() const;
    static AuditLogStrip summaryStrip(const QList<AuditLogSummary>& shown);

    // ---- the Access/Share Logs page ----
    const QString& accessFrom() const { return m_accessFrom; }
    const QString& accessTo() const { return m_accessTo; }
    void resetAccessShareDateRange(bool notify = true);
    // A picked day written into one end; the other end follows so that the
    // range never runs backwards.
    void pickAccessShareDate(bool isFrom, const QDate& picked);
    QDate safeAccessInitialDate(bool isFrom) const;
    AuditDateRange accessShareDateRange() const;
    QString accessShareDateRangeLabel() const;
    // The area whose PDF is being made; empty when none.
    const QString& sharingArea() const { return m_sharingArea; }
    // Every visible entry of the area in the range, newest first, read in
    // pages; throws when a page cannot be read.
    QCoro::Task<QList<AuditLogSummary>> fetchAuditAccessLogs(QString areaKey);
    QCoro::Task<> shareAuditAccessLogsPdf(QString areaKey);

private:
    bool refuseWithoutRole();

    bool m_loading = false;
    int m_loadCount = 0;
    quint64 m_loadSequence = 0;
    QList<AuditLogSummary> m_logs;
    QString m_search;
    QString m_actionFilter = QStringLiteral("all");
    QString m_accessFrom;
    QString m_accessTo;
    QString m_sharingArea;
};

SettingsToolDescriptor auditLogToolDescriptor();

} // namespace kobu
