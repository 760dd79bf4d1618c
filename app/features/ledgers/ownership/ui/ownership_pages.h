#pragma once

#include "app/features/ledgers/workforce/ui/workforce_pages.h"

#include <QWidget>

class QCheckBox;
class QPushButton;
class QVBoxLayout;

namespace kobu {

class SettingsPageTable;
class SettingsFrame;
class SettingsTavinOwnershipWork;

// Owners: "Add Owner" and one card per owner, following the owners list.
class TavinOwnersPage : public QWidget {
    Q_OBJECT
public:
    TavinOwnersPage(SettingsFrame& state, QWidget* parent = nullptr);

private:
    void rebuildList();
    QWidget* ownerCard(int index, QWidget* parent);

    SettingsFrame& m_state;
    SettingsTavinOwnershipWork& m_work;
    TavinRecordList m_list {10};
};

// One owner's tab orders, newest first.
class TavinOwnerDetailPage : public QWidget {
    Q_OBJECT
public:
    TavinOwnerDetailPage(SettingsFrame& state, QWidget* parent = nullptr);

private:
    void rebuildList();

    SettingsTavinOwnershipWork& m_work;
    QString m_ownerId;
    TavinRecordList m_list {0};
};

// The payout calculator: range, factors, the run button and the result.
class TavinPayoutPage : public QWidget {
    Q_OBJECT
public:
    TavinPayoutPage(SettingsFrame& state, QWidget* parent = nullptr);
    QPushButton* calculateButton() const { return m_calculate; }

private:
    void refresh();

    SettingsFrame& m_state;
    SettingsTavinOwnershipWork& m_work;
    QPushButton* m_from;
    QPushButton* m_to;
    QList<QCheckBox*> m_switches;
    QPushButton* m_calculate;
    TavinRecordList m_result {0};
};

void registerOwnershipWidgets(SettingsPageTable& table);

} // namespace kobu
