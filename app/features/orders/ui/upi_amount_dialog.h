#pragma once

#include <QDialog>

class QLineEdit;

namespace kobu {

// The UPI part of a split payment, as a number read from the typed text.
class UpiAmountDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = double;

    explicit UpiAmountDialog(const QString& initialText, QWidget* parent = nullptr);
    double answer() const;
    QLineEdit* amountField() const { return m_field; }

private:
    QLineEdit* m_field;
};

} // namespace kobu
