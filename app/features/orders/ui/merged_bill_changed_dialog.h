#pragma once

#include <QDialog>

class QLabel;

namespace kobu {

// Asked before a merged bill whose source orders changed since the merge is
// printed or shared: which orders changed, and that the bill asks for no
// payment. Accepting goes on with the print or share.
class MergedBillChangedDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = bool;

    MergedBillChangedDialog(const QString& message, const QString& confirmText, QWidget* parent = nullptr);
    bool answer() const { return true; }
    QString message() const;

private:
    QLabel* m_message;
};

} // namespace kobu
