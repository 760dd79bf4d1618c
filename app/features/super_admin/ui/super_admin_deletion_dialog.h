#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kobu {

// Deleting a restaurant's data: "Delete Permanently" wakes only once the
// phrase is typed exactly (blanks around it aside).
class SuperAdminDeletionDialog : public QDialog {
    Q_OBJECT
public:
    SuperAdminDeletionDialog(const QString& restaurantName, QWidget* parent = nullptr);
    QLineEdit* phraseField() const { return m_field; }
    QPushButton* deleteButton() const { return m_delete; }

private:
    QLineEdit* m_field;
    QPushButton* m_delete;
};

} // namespace kobu
