#include "app/features/orders/ui/orders_tab_dialogs.h"

#include "app/features/orders/ui/cancel_order_passcode_dialog.h"
#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dropdown_form_field.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>

#include <memory>

namespace kobu {

namespace {

// Opens the dialog and resumes with its result once it closes.
QCoro::Task<int> runDialog(QDialog* dialog)
{
    dialog->open();
    const int result = co_await qCoro(dialog, &QDialog::finished);
    co_return result;
}

QDialogButtonBox* addButtons(QDialog* dialog, QVBoxLayout* layout, const QString& confirmText)
{
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole)->setAutoDefault(false);
    buttons->addButton(confirmText, QDialogButtonBox::AcceptRole)->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return buttons;
}

} // namespace

Row ownerForSelection(const Rows& owners, const QString& selectedId)
{
    for (const Row& owner : owners) {
        if (stringValue(owner.value(QStringLiteral("id"))) == selectedId)
            return owner;
    }
    return owners.value(0);
}

QCoro::Task<std::optional<QDate>> OrdersTabDialogs::pickOrdersDate(QDate initial, QDate first, QDate last)
{
    auto* dialog = new QDialog(m_parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Show Orders"));
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(new QLabel(QStringLiteral("Order date"), dialog));
    auto* field = new QDateEdit(initial, dialog);
    field->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    field->setToolTip(QStringLiteral("dd/mm/yyyy"));
    field->setDateRange(first, last);
    field->setCalendarPopup(true);
    layout->addWidget(field);
    addButtons(dialog, layout, QStringLiteral("Show Orders"));
    QPointer<QDateEdit> guard(field);
    const int result = co_await runDialog(dialog);
    if (result != QDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->date();
}

QCoro::Task<std::optional<QString>> OrdersTabDialogs::askCancelPasscode()
{
    auto* dialog = new CancelOrderPasscodeDialog(m_parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CancelOrderPasscodeDialog> guard(dialog);
    const int result = co_await runDialog(dialog);
    if (result != QDialog::Accepted || !guard)
        co_return std::nullopt;
    co_return guard->typedText();
}

QCoro::Task<std::optional<Row>> OrdersTabDialogs::pickOwner(Rows owners)
{
    auto* dialog = new QDialog(m_parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Select Owner"));
    auto* layout = new QVBoxLayout(dialog);
    auto selected = std::make_shared<QString>(stringValue(owners.value(0).value(QStringLiteral("id"))));
    QList<KobuDropdownItem> items;
    for (const Row& owner : owners) {
        items << KobuDropdownItem{stringValue(owner.value(QStringLiteral("id"))),
                                  stringValue(owner.value(QStringLiteral("name")), QStringLiteral("Owner"))};
    }
    KobuDropdownOptions options;
    options.labelText = QStringLiteral("Owner");
    layout->addWidget(new KobuDropdownFormField(*selected, items,
                                                [selected](const QVariant& value) {
                                                    if (value.isValid() && !value.isNull())
                                                        *selected = value.toString();
                                                },
                                                options, dialog));
    addButtons(dialog, layout, QStringLiteral("Mark Owner Tab"));
    const int result = co_await runDialog(dialog);
    if (result != QDialog::Accepted)
        co_return std::nullopt;
    co_return ownerForSelection(owners, *selected);
}

} // namespace kobu
