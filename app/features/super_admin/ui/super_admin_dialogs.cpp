/*
 * Puts the console's questions to the user as dialogs over the page, each awaited as a coroutine
 * so the event loop keeps running meanwhile. A question first checks m_page, which becomes null
 * when the page is destroyed, and then creates its dialog with the page as parent. Arguments are
 * taken by value because the coroutine outlives the call that started it and needs its own copies.
 */
#include "app/features/super_admin/ui/super_admin_dialogs.h"

#include "app/features/super_admin/ui/super_admin_add_user_dialog.h"
#include "app/features/super_admin/ui/super_admin_date_dialog.h"
#include "app/features/super_admin/ui/super_admin_deletion_dialog.h"
#include "app/features/super_admin/ui/super_admin_generated_passwords_dialog.h"
#include "app/features/super_admin/ui/super_admin_message_dialog.h"
#include "app/features/super_admin/ui/super_admin_temporary_password_dialog.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/invitation_code_dialog.h"
#include "app/shared/widgets/top_activity_snack.h"


namespace kobu {

SuperAdminDialogs::SuperAdminDialogs(QWidget* page, SuperAdminPageState& state)
    : m_page(page)
    , m_state(state)
{
}

// Each opens only while the page is still shown; a closed page answers no.

QCoro::Task<> SuperAdminDialogs::showMessage(QString message, QString title)
{
    if (!m_page)
        co_return;
    // The `false` marks a plain message, where confirm() passes `true`; how the dialog was closed
    // is of no interest here.
    QDialog* dialog = new SuperAdminMessageDialog(title, message, false, m_page);
    co_await openDialog(dialog);
}

QCoro::Task<bool> SuperAdminDialogs::confirm(QString message, QString title)
{
    if (!m_page)
        co_return false;
    QDialog* dialog = new SuperAdminMessageDialog(title, message, true, m_page);
    co_return co_await openDialog(dialog);
}

QCoro::Task<bool> SuperAdminDialogs::confirmDataDeletion(SuperAdminRestaurant restaurant)
{
    if (!m_page)
        co_return false;
    // The answer is just whether the user confirmed; carrying out the deletion is left to the
    // caller.
    QDialog* dialog = new SuperAdminDeletionDialog(restaurant.name, m_page);
    co_return co_await openDialog(dialog);
}

QCoro::Task<bool> SuperAdminDialogs::showTemporaryPassword(QString email, QString password)
{
    if (!m_page)
        co_return false;
    QDialog* dialog = new SuperAdminTemporaryPasswordDialog(email, password, m_page);
    co_return co_await openDialog(dialog);
}

QCoro::Task<bool> SuperAdminDialogs::showInvitationCode(InvitationCode invitation, QString headline)
{
    if (!m_page)
        co_return false;
    QDialog* dialog = new InvitationCodeDialog(invitation, headline, m_page);
    co_return co_await openDialog(dialog);
}

QCoro::Task<bool> SuperAdminDialogs::showGeneratedPasswords(QString text)
{
    if (!m_page)
        co_return false;
    QDialog* dialog = new SuperAdminGeneratedPasswordsDialog(text, m_page);
    co_return co_await openDialog(dialog);
}

QCoro::Task<> SuperAdminDialogs::openAddUserDialog(SuperAdminRestaurant restaurant)
{
    if (!m_page)
        co_return;
    // This dialog gets the page state because it runs the add itself, so there is no answer to
    // hand back.
    QDialog* dialog = new SuperAdminAddUserDialog(restaurant, m_state, m_page);
    co_await openDialog(dialog);
}

QCoro::Task<std::optional<QDate>> SuperAdminDialogs::pickDate(QDate first, QDate last, QDate initial)
{
    if (!m_page)
        co_return std::nullopt;
    // `auto` keeps the concrete type, as askDialog needs the dialog's own answer(), a date. The
    // dialogs above yield no more than accepted or rejected, for which QDialog is enough.
    auto* dialog = new SuperAdminDateDialog(first, last, initial, m_page);
    co_return co_await askDialog(dialog);
}

void SuperAdminDialogs::showToast(const QString& message, bool isError)
{
    // A toast for a hidden page is dropped, not kept for later.
    if (m_page && m_page->isVisible())
        showKobuTopActivitySnack(m_page, message, std::nullopt, isError);
}

// window() is the top-level window around the page, so that is what gets closed. It can still
// refuse in its own close event.
void SuperAdminDialogs::leaveApplication()
{
    // The desktop's way of leaving: the window closes.
    if (m_page)
        m_page->window()->close();
}

} // namespace kobu
