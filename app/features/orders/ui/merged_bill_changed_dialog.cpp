/*
 * Lays out a title, the caller's message and the buttons made with the caller's confirm text, in
 * that order from the top; the message is stored nowhere but in its label, so message() gives back
 * exactly what the dialog shows.
 */
#include "app/features/orders/ui/merged_bill_changed_dialog.h"

#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/orders_page_parts.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kobu {

MergedBillChangedDialog::MergedBillChangedDialog(const QString& message, const QString& confirmText, QWidget* parent)
    : QDialog(parent)
    , m_message(styledLabel(message, 600, 14, TextTone::Body, this))
{
    setMinimumWidth(380);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 20, 22, 16);
    layout->setSpacing(14);
    addDialogTitle(this, layout, QStringLiteral("Merged Bill Changed"));
    m_message->setObjectName(QStringLiteral("mergedBillChangedMessage"));
    layout->addWidget(m_message);
    addDialogButtons(this, layout, confirmText);
}

QString MergedBillChangedDialog::message() const
{
    return m_message->text();
}

} // namespace kobu
