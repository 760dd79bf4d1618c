#pragma once

#include <QDialog>

#include <QCoro/QCoroTask>

class QBoxLayout;
class QDialogButtonBox;
class QLabel;

#include <functional>
#include <memory>
#include <optional>

namespace kobu {

// Opens the dialog (open(), deleted on close) and completes once it closed:
// true when accepted. readAnswer runs inside the dialog's finished handler,
// while the dialog and its fields still live, and only when accepted. A
// dialog destroyed without finishing (its parent closed) gives false.
//
// The waiting coroutine is resumed from the application object on the next
// turn of the event loop, never through a queued call on the dialog: the
// click that closes a delete-on-close dialog deletes it before such a call
// would run, and the call would be dropped.
QCoro::Task<bool> openDialog(QDialog* dialog, std::function<void()> readAnswer = {});

// The typed answer of a dialog class, nullopt when cancelled or destroyed:
//
//     auto* dialog = new CancelOrderPasscodeDialog(parent);
//     const std::optional<QString> passcode = co_await askDialog(dialog);
//
// The class declares `using Answer = T;` and `T answer() const`, which reads
// its fields; askDialog calls it while the dialog is alive.
template <typename Dialog>
QCoro::Task<std::optional<typename Dialog::Answer>> askDialog(Dialog* dialog)
{
    auto answer = std::make_shared<std::optional<typename Dialog::Answer>>();
    // A named function, not a lambda inside the co_await: g++ 12 hands such
    // a lambda's captures over wrongly and the answer would be lost.
    std::function<void()> read = [dialog, answer] { *answer = dialog->answer(); };
    co_await openDialog(dialog, std::move(read));
    co_return std::move(*answer);
}

// The dialog's title inside it (a window frame may not show one), also set
// as its window title, at the top of the layout.
QLabel* addDialogTitle(QDialog* dialog, QBoxLayout* layout, const QString& title);

// The dialogs' button row: a cancel text button and the default confirm
// button, wired to reject() and accept().
QDialogButtonBox* addDialogButtons(QDialog* dialog, QBoxLayout* layout, const QString& confirmText,
                                   const QString& cancelText = QStringLiteral("Cancel"));

} // namespace kobu
