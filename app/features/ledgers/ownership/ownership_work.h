#pragma once

#include "app/features/ledgers/ownership/ownership_values.h"
#include "app/shared/app/settings_tool.h"

#include <QHash>

#include <optional>

namespace kobu {

class Query;

// The ownership ledger inside the Settings tab: owners with their shares,
// each owner's tab orders, and the payout calculator with its report. The
// lists are cached per restaurant; a write drops what it changed.
class SettingsTavinOwnershipWork : public SettingsTool {
    Q_OBJECT
public:
    static inline const QString kOwnersView = QStringLiteral("tavinOwners");
    static inline const QString kOwnerDetailView = QStringLiteral("tavinOwnerDetail");
    static inline const QString kPayoutView = QStringLiteral("tavinPayout");

    explicit SettingsTavinOwnershipWork(SettingsFrame& frame);

    void restaurantChanged() override;

    enum class Load { Idle, Loading, Loaded, Failed };

    // ---- owners ----
    Load ownersLoad() const { return m_ownersLoad; }
    const QList<TavinOwnerRecord>& owners() const { return m_owners; }
    const QString& ownersError() const { return m_ownersError; }
    // Starts the load unless the list is loaded or loading.
    void ensureOwnersLoaded();
    // Drops the owners list and that owner's tabs, or every owner's tabs.
    void invalidateTavinOwnersCache(const std::optional<QString>& ownerId);
    // Adds (no owner) or updates an owner; the share is 0..100.
    QCoro::Task<bool> saveOwner(std::optional<TavinOwnerRecord> owner, QString name, double share);
    QCoro::Task<bool> deleteOwner(TavinOwnerRecord owner);

    // ---- one owner's page ----
    void openTavinOwnerDetail(const TavinOwnerRecord& owner);
    const QString& selectedOwnerId() const { return m_selectedOwnerId; }
    const QString& selectedOwnerName() const { return m_selectedOwnerName; }
    struct OwnerTabs {
        Load load = Load::Idle;
        QList<TavinOwnerTabRecord> newest;
        // Over every tab of the owner, not only the newest shown.
        double total = 0;
        QString error;
    };
    OwnerTabs ownerTabs(const QString& ownerId) const;
    void ensureOwnerTabsLoaded(const QString& ownerId);

    // ---- payout calculator ----
    const QDate& payoutFrom() const { return m_payoutFrom; }
    const QDate& payoutTo() const { return m_payoutTo; }
    bool includeOwnerTabs() const { return m_includeOwnerTabs; }
    bool includeSalaryPayments() const { return m_includeSalary; }
    bool includeStockPurchases() const { return m_includeStock; }
    bool isPayoutBusy() const { return m_payoutBusy; }
    const std::optional<TavinPayoutSummary>& lastPayoutSummary() const { return m_lastSummary; }
    // Raised each time a result is stored.
    quint64 payoutResultSerial() const { return m_resultSerial; }
    // "daily", "weekly", anything else monthly.
    void setTavinPayoutPeriod(const QString& period);
    void setPayoutFrom(const QDate& day);
    void setPayoutTo(const QDate& day);
    void setIncludeOwnerTabs(bool on);
    void setIncludeSalaryPayments(bool on);
    void setIncludeStockPurchases(bool on);
    // Why the range cannot be calculated, or empty.
    QString payoutRangeRefusal() const;
    // Reads the range's rows and computes; read failures are thrown.
    QCoro::Task<TavinPayoutSummary> loadTavinPayoutSummary(TavinPayoutInputs inputs);
    // The whole run with the chosen method: calculate, show, share the PDF,
    // write the audit entry. Failures are reported in the tab's message.
    QCoro::Task<> calculateAndPrintTavinPayout(QString deductionMode);

    QDate today() const;

private:
    QCoro::Task<> loadOwners();
    QCoro::Task<> loadOwnerTabs(QString ownerId);
    void clearPayoutResult();
    void setPayoutBusy(bool busy);

    Load m_ownersLoad = Load::Idle;
    QList<TavinOwnerRecord> m_owners;
    QString m_ownersError;
    quint64 m_ownersSequence = 0;
    QHash<QString, OwnerTabs> m_tabs;
    quint64 m_tabsSequence = 0;
    QString m_selectedOwnerId;
    QString m_selectedOwnerName;

    QDate m_payoutFrom;
    QDate m_payoutTo;
    bool m_includeOwnerTabs = true;
    bool m_includeSalary = true;
    bool m_includeStock = false;
    bool m_payoutBusy = false;
    std::optional<TavinPayoutSummary> m_lastSummary;
    quint64 m_payoutSequence = 0;
    quint64 m_resultSerial = 0;
};

// Every row of a read, a thousand at a time; the read must be ordered.
QCoro::Task<Rows> readAllTavinRows(Query read);

SettingsToolDescriptor ownershipToolDescriptor();

} // namespace kobu
