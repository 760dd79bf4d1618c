#pragma once

#include "app/shared/widgets/card_frame.h"

#include <QCoro/QCoroTask>

#include <functional>

class QPushButton;
class QVBoxLayout;

namespace kobu {

class SettingsPageTable;
class SettingsScrollPage;
class SettingsTabState;
class SettingsTavinOperationsWork;

// Every ledger button: outlined, or filled in the primary colours.
QPushButton* tavinLedgerButton(const QString& text, const QString& svg, bool filled, QWidget* parent);
// Runs a flow from a button without holding the page: the page may be
// rebuilt while a dialog is open. The flow gets the button's window.
void tavinOnClick(QPushButton* button, std::function<QCoro::Task<>(QWidget*)> flow);

// A ledger page's scrolling column, holding its hero card.
SettingsScrollPage* tavinLedgerPage(QWidget* page, SettingsTabState& state, const QString& title, const QString& subtitle);

// A ledger panel: surface, border, large radius; title, subtitle, content.
class TavinPanelCard : public KobuCardFrame {
    Q_OBJECT
public:
    TavinPanelCard(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QVBoxLayout* content() const { return m_content; }

protected:
    void applyTheme() override;

private:
    QVBoxLayout* m_content;
};

// The ledger home: its hero card and the four ledger tools.
QWidget* buildTavinOperationsView(SettingsTabState& state, QWidget* parent);

// Staff Payroll: the report buttons, "Add Staff" and the staff cards, which
// follow the staff list as it loads and changes.
class TavinStaffPage : public QWidget {
    Q_OBJECT
public:
    TavinStaffPage(SettingsTabState& state, QWidget* parent = nullptr);

private:
    void rebuildList();
    QWidget* staffCard(int index, QWidget* parent);

    SettingsTabState& m_state;
    SettingsTavinOperationsWork& m_work;
    QVBoxLayout* m_list;
    QString m_shown;
};

// The ledger's entry card and pages, by key.
void registerWorkforceWidgets(SettingsPageTable& table);

} // namespace kobu
