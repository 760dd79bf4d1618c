#pragma once

#include "app/shared/widgets/themed_widget.h"

class QLineEdit;
class QPushButton;

namespace kobu {

class BillHeaderPreview;
class CustomerHeaderPreview;
class SettingsAdminPasscodeWork;
class SettingsBrandingWork;
class SettingsScrollPage;
class SettingsTabState;

// The branding page: locked behind the admin passcode; unlocked, the form,
// the two previews, the three picture cards, Save and the passcode card.
class SettingsBrandingPage : public KobuThemedWidget {
    Q_OBJECT
public:
    SettingsBrandingPage(SettingsTabState& state, QWidget* parent = nullptr);

protected:
    void applyTheme() override;

private:
    void rebuildIfChanged();
    QString shape() const;
    QWidget* lockCard();
    QWidget* unlockedPanel(bool desktop);
    QWidget* formField(const QString& column, QWidget* parent);
    QWidget* fontField(QWidget* parent);
    QWidget* imageCard(const QString& kind, QWidget* parent);
    QWidget* passcodeCard(QWidget* parent);
    QPushButton* saveButton(QWidget* parent);
    void updatePreviews();

    SettingsTabState& m_state;
    SettingsBrandingWork& m_work;
    SettingsAdminPasscodeWork& m_passcode;
    SettingsScrollPage* m_page;
    QWidget* m_panel = nullptr;
    QString m_shape;
    CustomerHeaderPreview* m_header = nullptr;
    BillHeaderPreview* m_bill = nullptr;
};

} // namespace kobu
