#include "app/features/orders/ui/upi_amount_dialog.h"

#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dialog_answer.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kobu {

UpiAmountDialog::UpiAmountDialog(const QString& initialText, QWidget* parent)
    : QDialog(parent)
    , m_field(new QLineEdit(initialText, this))
{
    auto* layout = new QVBoxLayout(this);
    addDialogTitle(this, layout, QStringLiteral("UPI amount"));
    auto* label = new QLabel(QStringLiteral("UPI amount"), this);
    label->setBuddy(m_field);
    layout->addWidget(label);
    m_field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(m_field);
    addDialogButtons(this, layout, QStringLiteral("Save"));
    m_field->setFocus();
}

double UpiAmountDialog::answer() const
{
    return doubleValue(m_field->text());
}

} // namespace kobu
