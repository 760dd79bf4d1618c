#pragma once

#include <QDialog>

#include <functional>

class QPushButton;

namespace kobu {

class SettingsCustomerLinkWork;

// "Share customer menu": the customer ordering link, three ways to send
// it (each closes the sheet first), then Copy and Open, which keep it open.
class CustomerLinkSheet : public QDialog {
    Q_OBJECT
public:
    CustomerLinkSheet(SettingsCustomerLinkWork& work, QWidget* parent = nullptr);
    QPushButton* button(const QString& label) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* sheetButton(const QString& icon, const QString& label, std::function<void()> action);
};

} // namespace kobu
