#include "app/features/orders/ui/orders_tab_dialogs.h"

#include "app/features/orders/ui/cancel_order_passcode_dialog.h"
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

} // namespace kobu
