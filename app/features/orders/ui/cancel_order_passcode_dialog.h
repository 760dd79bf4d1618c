#pragma once

#include <QDialog>

class QLineEdit;

namespace kobu {

// Asks for the restaurant's admin passcode before an order is cancelled.
// Gives back the typed text unfiltered; the caller checks it.
class CancelOrderPasscodeDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = QString;

    explicit CancelOrderPasscodeDialog(QWidget* parent = nullptr);
    QString answer() const;
    QLineEdit* passcodeField() const { return m_field; }

private:
    QLineEdit* m_field;
};

} // namespace kobu
