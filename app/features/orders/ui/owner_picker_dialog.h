#pragma once

#include "backend/client/types.h"

#include <QDialog>

namespace kobu {

class KobuDropdownFormField;

// The owner the picker's selection names, else the first owner.
Row ownerForSelection(const Rows& owners, const QString& selectedId);

// "Select Owner": whose tab an order goes on. Starts on the first owner.
class OwnerPickerDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = Row;

    explicit OwnerPickerDialog(Rows owners, QWidget* parent = nullptr);
    Row answer() const;
    KobuDropdownFormField* ownerField() const { return m_field; }

private:
    Rows m_owners;
    QString m_selectedId;
    KobuDropdownFormField* m_field;
};

} // namespace kobu
