#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kobu {

class KobuSpinner;
class SettingsDateRangeFields;
class SettingsPageTable;
class SettingsSalesReportWork;
class SettingsFrame;

// The custom report form: the two dates, the section boxes with Select All
// and Clear, and "Generate PDF Report". Built once; it follows the state in
// place.
class SettingsSalesReportPanel : public QWidget {
    Q_OBJECT
public:
    SettingsSalesReportPanel(SettingsFrame& state, QWidget* parent = nullptr);
    QPushButton* startField() const;
    QPushButton* endField() const;
    QList<QCheckBox*> sectionBoxes() const { return m_boxes; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* generateButton() const { return m_generate; }
    QLabel* progressLabel() const { return m_progress; }

private:
    void follow();

    SettingsFrame& m_state;
    SettingsSalesReportWork& m_work;
    SettingsDateRangeFields* m_dates = nullptr;
    QList<QCheckBox*> m_boxes;
    QPushButton* m_selectAll = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_generate = nullptr;
    KobuSpinner* m_spinner = nullptr;
    QLabel* m_progress = nullptr;
};

void registerSalesReportWidgets(SettingsPageTable& table);

} // namespace kobu
