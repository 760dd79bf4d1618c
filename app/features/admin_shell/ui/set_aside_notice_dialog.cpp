/*
 * Asks for a restaurant's notice and shows it in a dialog with selectable text and an OK button.
 * offerSetAsideNotice is a coroutine: it waits for the answer first and creates the dialog only if
 * there is something to tell.
 */
#include "app/features/admin_shell/ui/set_aside_notice_dialog.h"

#include "app/features/admin_shell/set_aside_notice.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/themed_widget.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kobu {

SetAsideNoticeDialog::SetAsideNoticeDialog(const SetAsideNotice& notice, QWidget* parent)
    : QDialog(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    addDialogTitle(this, layout, QStringLiteral("Rows set aside by the upgrade"));
    auto* body = new QLabel(notice.text(), this);
    body->setObjectName(QStringLiteral("setAsideNotice"));
    // Keeps the label from reading characters in the text as markup.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    body->setMinimumWidth(440);
    kobuStyleLabel(body, kobuWindowsFont(500, 14), TextTone::Body);
    layout->addWidget(body);
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QCoro::Task<> offerSetAsideNotice(QPointer<QWidget> parent, QString restaurantId)
{
    auto asking = takeSetAsideNotice(restaurantId);
    const SetAsideNotice notice = co_await std::move(asking);
    // The parent can be destroyed during the wait above, so it is checked after it and not before.
    if (!parent || notice.isEmpty())
        co_return;
    co_await openDialog(new SetAsideNoticeDialog(notice, parent));
}

} // namespace kobu
