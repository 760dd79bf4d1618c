#pragma once

#include "app/features/ledgers/workforce/workforce_values.h"

#include <QCoro/QCoroTask>

class QWidget;

namespace kobu {

class SettingsTavinOperationsWork;

// What the staff page's buttons run: each asks through its dialogs, then
// hands the answer to the ledger's operations. `parent` is where the
// dialogs open.
QCoro::Task<> showAddTavinStaffDialog(SettingsTavinOperationsWork* work, QWidget* parent);
QCoro::Task<> showEditTavinStaffDialog(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent);
QCoro::Task<> confirmDeleteTavinStaff(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent);
QCoro::Task<> showTavinAttendanceDialog(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent);
QCoro::Task<> showTavinSalaryAdjustmentDialog(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent);
QCoro::Task<> showTavinSalaryPaymentDialog(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent);
QCoro::Task<> showTavinSalaryHistoryDialog(SettingsTavinOperationsWork* work, TavinStaffMember member, QWidget* parent);
QCoro::Task<> showTavinAllStaffAttendanceHistoryDialog(SettingsTavinOperationsWork* work, QWidget* parent);
QCoro::Task<> showTavinAllStaffPaymentHistoryDialog(SettingsTavinOperationsWork* work, QWidget* parent);

} // namespace kobu
