#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace kobu {

// The UPI part of a split payment, as a number read from the typed text;
// Save keeps the dialog open with a message until it is an amount from 0 to
// the bill's total.
class UpiAmountDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = double;

    UpiAmountDialog(const QString& initialText, double billTotal, QWidget* parent = nullptr);
    double answer() const;
    QLineEdit* amountField() const { return m_field; }
    QLabel* errorLabel() const { return m_error; }
    void accept() override;

private:
    double m_billTotal;
    QLineEdit* m_field;
    QLabel* m_error;
};

} // namespace kobu
