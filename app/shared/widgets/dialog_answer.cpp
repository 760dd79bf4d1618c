/*
 * Lets a coroutine wait for a dialog's answer, and builds the title and button row that dialogs
 * share. openDialog connects the dialog's finished and destroyed signals to one DialogWait, opens
 * the dialog and suspends on DialogAwaiter. The first signal settles the result and queues the
 * resumption. The state is held by shared pointer, so it outlives the dialog.
 */
#include "app/shared/widgets/dialog_answer.h"

#include "app/shared/widgets/themed_widget.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>

#include <coroutine>

namespace kobu {

namespace {

// Settled once, by whichever of finished and destroyed comes first.
struct DialogWait {
    bool settled = false;
    bool accepted = false;
    std::coroutine_handle<> waiter;

    void settle(bool wasAccepted)
    {
        // An ordinary close sends finished and later destroyed; without this check the second
        // would turn an accepted answer into false.
        if (settled)
            return;
        settled = true;
        accepted = wasAccepted;
        // With nobody waiting yet, the stored result is enough: await_ready sees settled and the
        // coroutine goes on without suspending.
        if (!waiter)
            return;
        // The application object outlives every dialog.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [handle = std::exchange(waiter, {})] { handle.resume(); }, Qt::QueuedConnection);
    }
};

struct DialogAwaiter {
    std::shared_ptr<DialogWait> wait;
    bool await_ready() const noexcept { return wait->settled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { wait->waiter = handle; }
    bool await_resume() const noexcept { return wait->accepted; }
};

} // namespace

QCoro::Task<bool> openDialog(QDialog* dialog, std::function<void()> readAnswer)
{
    auto wait = std::make_shared<DialogWait>();
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QDialog::finished, dialog, [wait, readAnswer = std::move(readAnswer)](int result) {
        const bool accepted = result == QDialog::Accepted;
        // Must come before settle, so that the answer is stored by the time the waiting coroutine
        // goes on.
        if (accepted && readAnswer)
            readAnswer();
        wait->settle(accepted);
    });
    // No context object is given: the dialog is the sender and is already being destroyed when
    // this runs.
    QObject::connect(dialog, &QObject::destroyed, [wait] { wait->settle(false); });
    dialog->open();
    co_return co_await DialogAwaiter{wait};
}

QLabel* addDialogTitle(QDialog* dialog, QBoxLayout* layout, const QString& title)
{
    dialog->setWindowTitle(title);
    auto* label = new QLabel(title, dialog);
    label->setObjectName(QStringLiteral("dialogTitle"));
    label->setWordWrap(true);
    kobuStyleLabel(label, kobuWindowsFont(900, 20), TextTone::Strong);
    layout->insertWidget(0, label);
    // Index 1 is right below the title just put at 0, so whatever the layout already held moves
    // down under both.
    layout->insertSpacing(1, 6);
    return label;
}

QDialogButtonBox* addDialogButtons(QDialog* dialog, QBoxLayout* layout, const QString& confirmText, const QString& cancelText)
{
    auto* buttons = new QDialogButtonBox(dialog);
    // A text button: it must not look like the answer.
    QPushButton* cancel = buttons->addButton(cancelText, QDialogButtonBox::RejectRole);
    // Otherwise Cancel would become the default button on getting the focus, and Enter would
    // cancel.
    cancel->setAutoDefault(false);
    cancel->setFlat(true);
    buttons->addButton(confirmText, QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

} // namespace kobu
