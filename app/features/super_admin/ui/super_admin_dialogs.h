/*
 * Declares the prompts that put the console's questions to the user on one page. Questions are
 * coroutines whose caller awaits the answer, while a toast or leaving the application is a plain
 * call that returns at once.
 */
#pragma once

#include "app/features/super_admin/super_admin_prompts.h"

#include <QPointer>
#include <QWidget>

namespace kobu {

class SuperAdminPageState;

// The console's questions answered with its own dialogs over the page, and
// its notices in the top toast.
class SuperAdminDialogs final : public SuperAdminPrompts {
public:
    SuperAdminDialogs(QWidget* page, SuperAdminPageState& state);

    QCoro::Task<> showMessage(QString message, QString title) override;
    QCoro::Task<bool> confirm(QString message, QString title) override;
    QCoro::Task<bool> confirmDataDeletion(SuperAdminRestaurant restaurant) override;
    QCoro::Task<bool> showTemporaryPassword(QString email, QString password) override;
    QCoro::Task<bool> showInvitationCode(InvitationCode invitation, QString headline) override;
    QCoro::Task<bool> showGeneratedPasswords(QString text) override;
    QCoro::Task<> openAddUserDialog(SuperAdminRestaurant restaurant) override;
    QCoro::Task<std::optional<QDate>> pickDate(QDate first, QDate last, QDate initial) override;
    void showToast(const QString& message, bool isError) override;
    void leaveApplication() override;

private:
    // Becomes null by itself when the page is destroyed, which is how the methods notice a closed
    // page.
    QPointer<QWidget> m_page;
    // Not owned, so it has to outlive this object; the add-user dialog receives it.
    SuperAdminPageState& m_state;
};

} // namespace kobu
