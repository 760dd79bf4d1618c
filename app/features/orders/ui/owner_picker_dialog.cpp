/*
 * Offers the owners in a dropdown and returns the chosen one as a whole row. Only the id is kept
 * as the selection, and the row is looked up again when the answer is asked for.
 */
#include "app/features/orders/ui/owner_picker_dialog.h"

#include "app/shared/utils/row_values.h"
#include "app/shared/widgets/dialog_answer.h"
#include "app/shared/widgets/dropdown_form_field.h"

#include <QVBoxLayout>

namespace kobu {

namespace {

QString idOf(const Row& owner)
{
    return stringValue(owner.value(QStringLiteral("id")));
}

} // namespace

// The first row with a matching id wins if ids repeat. An empty list gives a default, empty Row,
// so callers need not check the size first.
Row ownerForSelection(const Rows& owners, const QString& selectedId)
{
    for (const Row& owner : owners) {
        if (idOf(owner) == selectedId)
            return owner;
    }
    return owners.value(0);
}

// The starting id is read from m_owners because the parameter has already been moved from. This
// relies on m_owners being declared before m_selectedId.
OwnerPickerDialog::OwnerPickerDialog(Rows owners, QWidget* parent)
    : QDialog(parent)
    , m_owners(std::move(owners))
    , m_selectedId(idOf(m_owners.value(0)))
{
    auto* layout = new QVBoxLayout(this);
    addDialogTitle(this, layout, QStringLiteral("Select Owner"));
    QList<KobuDropdownItem> items;
    for (const Row& owner : std::as_const(m_owners))
        items << KobuDropdownItem{idOf(owner), stringValue(owner.value(QStringLiteral("name")), QStringLiteral("Owner"))};
    KobuDropdownOptions options;
    options.labelText = QStringLiteral("Owner");
    m_field = new KobuDropdownFormField(
        m_selectedId, items,
        [this](const QVariant& value) {
            // An invalid or null choice keeps the previous selection.
            if (value.isValid() && !value.isNull())
                m_selectedId = value.toString();
        },
        options, this);
    layout->addWidget(m_field);
    addDialogButtons(this, layout, QStringLiteral("Mark Owner Tab"));
}

Row OwnerPickerDialog::answer() const
{
    return ownerForSelection(m_owners, m_selectedId);
}

} // namespace kobu
