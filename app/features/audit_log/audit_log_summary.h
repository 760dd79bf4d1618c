#pragma once

#include "backend/client/types.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kobu {

// One audit row prepared for the audit pages and PDFs. It keeps no id,
// e-mail or raw JSON of the row; the search text still finds them.
struct AuditLogSummary {
    QString action;
    QString actorLabel;
    QString entityType;
    QString entityLabel;
    QString whatText;
    QString whyText;
    QString searchText; // lower-case
    std::optional<QDateTime> createdAt; // as stored; formatAuditTime shows it in local time
    bool isStockLedger = false;

    static AuditLogSummary fromRow(const Row& row);
};

// "Owner/Admin", "Manager", "Waiter", "Cook" or "Staff".
QString auditActorText(const Row& row);
QString auditSearchText(const Row& row, const QString& plainSummary, const QString& whatText, const QString& whyText);
// Direct human actions only. Automatic rows are recognised by the fields
// the program itself writes (action, entity type, metadata source and
// operation, source and movement types), never by text a person typed.
bool isUserVisibleAuditRow(const Row& row);
bool isStockLedgerAuditRow(const Row& row, const QVariantMap& metadata);

// Local "dd/MM HH:mm"; "-" without a time.
QString formatAuditTime(const std::optional<QDateTime>& time);

} // namespace kobu
