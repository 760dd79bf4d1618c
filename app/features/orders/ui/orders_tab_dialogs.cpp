/*
 * Answers the state's questions by opening one dialog per question and handing back a task that
 * finishes with the dialog's answer. Three of the questions pass the optional answer straight
 * through, so the caller must handle an empty one.
 */
#include "app/features/orders/ui/orders_tab_dialogs.h"

#include "app/features/orders/ui/cancel_order_passcode_dialog.h"
#include "app/features/orders/ui/merged_bill_changed_dialog.h"
#include "app/features/orders/ui/orders_date_dialog.h"
#include "app/features/orders/ui/owner_picker_dialog.h"
#include "app/shared/widgets/dialog_answer.h"

namespace kobu {

QCoro::Task<std::optional<QDate>> OrdersTabDialogs::pickOrdersDate(QDate initial, QDate first, QDate last)
{
    return askDialog(new OrdersDateDialog(initial, first, last, m_parent));
}

QCoro::Task<std::optional<QString>> OrdersTabDialogs::askCancelPasscode()
{
    return askDialog(new CancelOrderPasscodeDialog(m_parent));
}

QCoro::Task<std::optional<Row>> OrdersTabDialogs::pickOwner(Rows owners)
{
    return askDialog(new OwnerPickerDialog(std::move(owners), m_parent));
}

QCoro::Task<bool> OrdersTabDialogs::confirmChangedMergedBill(QString message, QString confirmText)
{
    auto ask = askDialog(new MergedBillChangedDialog(message, confirmText, m_parent));
    // No answer counts as a no, so the changed bill goes ahead only on an explicit confirmation.
    co_return (co_await std::move(ask)).value_or(false);
}

} // namespace kobu
