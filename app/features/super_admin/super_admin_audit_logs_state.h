#pragma once

#include "app/features/super_admin/super_admin_audit_log.h"
#include "app/shared/models/super_admin_restaurant.h"

#include <QDate>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

class SuperAdminPageState;

// One restaurant's history from both audit tables, merged newest first.
struct SuperAdminAuditFetch {
    QList<SuperAdminAuditLogSummary> logs;
    // A table that could not be read, with the reason; its rows are missing.
    QStringList failures;
};

// Reads at most limit rows of each table in pages, the newest first, from
// the local midnight of fromDate to the one after toDate (no end for a
// range that ends today); the end is fixed at the newest row of the first
// page, so rows written meanwhile neither double nor shift the pages.
// Never throws: a table that fails is named in failures.
QCoro::Task<SuperAdminAuditFetch> fetchAuditLogsForRestaurant(SuperAdminRestaurant restaurant, std::optional<QDate> fromDate,
                                                              std::optional<QDate> toDate, int limit = 9999);

// The audit view of one restaurant: the newest rows, search, groups, the
// expanded rows, the date range and its CSV export.
class SuperAdminAuditLogsState : public QObject {
    Q_OBJECT
public:
    explicit SuperAdminAuditLogsState(SuperAdminPageState& page);

    QString auditRestaurantId() const { return m_auditRestaurantId; }
    std::optional<SuperAdminRestaurant> selectedRestaurant() const;
    bool isLoading() const { return m_loading; }
    bool isDownloading() const { return m_downloading; }
    const QList<SuperAdminAuditLogSummary>& logs() const { return m_logs; }
    QList<SuperAdminAuditLogSummary> filteredLogs() const;
    // Why the last load is missing rows; empty when both tables answered.
    QString loadError() const { return m_loadError; }
    QString searchQuery() const { return m_searchQuery; }
    QString group() const { return m_group; }
    QDate fromDate() const { return m_fromDate; }
    QDate toDate() const { return m_toDate; }
    bool isExpanded(const QString& id) const { return m_expandedIds.contains(id); }

    QCoro::Task<> openView(SuperAdminRestaurant restaurant);
    QCoro::Task<> loadAuditLogs(bool showToast);
    void closeView();
    // The page left the restaurant's detail as well.
    void forgetRestaurant() { m_auditRestaurantId.clear(); }
    void setSearchQuery(const QString& text);
    void setGroup(const QString& key);
    void toggleLog(const QString& id);
    QCoro::Task<> pickDate(bool isFrom);
    QCoro::Task<> downloadLogsForRange(SuperAdminRestaurant restaurant);

private:
    SuperAdminPageState& m_page;
    QString m_auditRestaurantId;
    QString m_logsRestaurantId;
    bool m_loading = false;
    bool m_downloading = false;
    QList<SuperAdminAuditLogSummary> m_logs;
    QString m_loadError;
    QString m_searchQuery;
    QString m_group = QStringLiteral("all");
    QDate m_fromDate;
    QDate m_toDate;
    QSet<QString> m_expandedIds;
};

} // namespace kobu
