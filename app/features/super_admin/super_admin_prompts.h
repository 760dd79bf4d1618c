#pragma once

#include "app/shared/models/invitation_code.h"
#include "app/shared/models/super_admin_restaurant.h"

#include <QDate>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

// What the console asks of its window: dialogs, the top notice and leaving
// the application. The page's view answers with real dialogs; tests answer
// from a script. Every dialog is closed by tapping outside it too.
class SuperAdminPrompts {
public:
    virtual ~SuperAdminPrompts() = default;

    // A titled message with "OK"; completes when it closes.
    virtual QCoro::Task<> showMessage(QString message, QString title) = 0;
    // "Cancel" / "Confirm"; true only for "Confirm".
    virtual QCoro::Task<bool> confirm(QString message, QString title) = 0;
    // The typed-phrase confirmation of a data deletion.
    virtual QCoro::Task<bool> confirmDataDeletion(SuperAdminRestaurant restaurant) = 0;
    // The one-time password dialog; true when "Copy" closed it.
    virtual QCoro::Task<bool> showTemporaryPassword(QString email, QString password) = 0;
    // A new invitation code, shown once under what was just done; true
    // when "Copy" closed it.
    virtual QCoro::Task<bool> showInvitationCode(InvitationCode invitation, QString headline) = 0;
    // The reset-all result; true when "Copy All" closed it.
    virtual QCoro::Task<bool> showGeneratedPasswords(QString text) = 0;
    // The add-user dialog; completes when it closes.
    virtual QCoro::Task<> openAddUserDialog(SuperAdminRestaurant restaurant) = 0;
    virtual QCoro::Task<std::optional<QDate>> pickDate(QDate first, QDate last, QDate initial) = 0;
    virtual void showToast(const QString& message, bool isError) = 0;
    // Back on the console's home view.
    virtual void leaveApplication() = 0;
};

} // namespace kobu
