#pragma once

#include "app/shared/app/settings_tool.h"
#include "app/features/ledgers/workforce/workforce_documents.h"
#include "app/features/ledgers/workforce/workforce_values.h"

// app/features/ledgers: the workforce ledger (workforce/), the ownership
// ledger with its payouts (ownership/) and the GST-ready report
// (gst_report/), Settings tools built on the workforce values, each with its
// pages in ui/. They see the Settings tab only through app/shared.

namespace kobu {

// The workforce ledger's operations inside the Settings tab: the role check
// that opens it, the staff list with its cache, and the writes and reports
// of staff records, attendance, salary adjustments and payments. Every
// write reports through the tab's message; the operations that a dialog
// waits on give true when they succeeded.
class SettingsTavinOperationsWork : public SettingsTool {
    Q_OBJECT
public:
    static inline const QString kHomeView = QStringLiteral("tavinOperations");
    static inline const QString kStaffView = QStringLiteral("tavinStaff");

    explicit SettingsTavinOperationsWork(SettingsFrame& frame);

    void restaurantChanged() override;

    // ---- navigation ----
    void openTavinOperationsView();
    void openTavinOperationsChildView(const QString& key);

    // ---- the staff list ----
    enum class StaffLoad { Idle, Loading, Loaded, Failed };
    StaffLoad staffLoad() const { return m_staffLoad; }
    const QList<TavinStaffMember>& staffMembers() const { return m_staff; }
    const QString& staffLoadError() const { return m_staffError; }
    // Starts the load unless the list is loaded or loading. A failed load
    // is not kept: this starts it again.
    void ensureStaffLoaded();
    void invalidateTavinStaffCache();

    // ---- staff records ----
    struct StaffEntry {
        QString name;
        QString roleCategory;
        double salary = 0;
    };
    // Adds (no member) or updates a record.
    QCoro::Task<bool> saveStaff(std::optional<TavinStaffMember> member, StaffEntry entry);
    QCoro::Task<bool> deleteStaff(TavinStaffMember member);

    // ---- attendance, adjustments, payments ----
    QCoro::Task<bool> saveAttendance(TavinStaffMember member, QString status, QDate day, QString remarks);
    QCoro::Task<bool> saveAdjustment(TavinStaffMember member, QString type, double amount, QString reason, QDate day);
    // Reads; failures are thrown to the flow that asked.
    QCoro::Task<TavinPaidPeriods> loadTavinSalaryPaidPeriods(TavinStaffMember member);
    QCoro::Task<TavinAdjustmentTotals> loadTavinSalaryAdjustmentTotals(TavinStaffMember member, QDate from, QDate to);
    // Inserts the payment (the store refuses paid days), writes the audit
    // entry, then shares the receipt.
    QCoro::Task<bool> saveTavinSalaryPayment(TavinStaffMember member, QDate from, QDate to, TavinAdjustmentTotals totals,
                                             double finalAmount);

    // ---- reports ----
    QCoro::Task<> exportAttendanceHistory(QDate from, QDate to);
    QCoro::Task<> exportSalaryHistory(TavinStaffMember member, QDate from, QDate to);
    QCoro::Task<> exportAllStaffPaymentHistory(QDate from, QDate to);

    QDate today() const;
    QString restaurantName() const;

private:
    QCoro::Task<> loadStaff();
    // Payments whose period meets the range; every staff member's when
    // staffId is empty.
    QCoro::Task<QList<TavinSalaryPaymentRecord>> readPaymentRecords(QString restaurantId, QString staffId, QDate from, QDate to);
    void staffWritten(const QString& message);

    StaffLoad m_staffLoad = StaffLoad::Idle;
    QList<TavinStaffMember> m_staff;
    QString m_staffError;
    // Only the newest load for the current restaurant is applied.
    quint64 m_staffSequence = 0;
};

SettingsToolDescriptor workforceToolDescriptor();

} // namespace kobu
