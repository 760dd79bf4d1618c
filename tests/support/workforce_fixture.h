#pragma once

#include "app/features/ledgers/workforce/workforce_work.h"
#include "tests/support/recording_share.h"
#include "tests/support/settings_page_fixture.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace kobu::test {

// The Settings tab on the ledger's staff page, with a manual clock at noon
// of 20 March 2026 and a share service that keeps the PDFs.
class WorkforceFixture : public SettingsPageFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    static QDate today() { return QDate(2026, 3, 20); }
    // Opens Settings as the role, then the ledger and Staff Payroll through
    // their cards.
    QWidget* openStaffPage(const QString& role = QStringLiteral("manager"), int width = 1280);
    QWidget* staffPage() const;
    QString seedStaff(const QString& name, const QString& role, double salary);
    // The staff card of that name on the page, once shown.
    QWidget* staffCard(const QString& name);
    // Presses a button of a staff card and waits for the dialog.
    QDialog* pressOnCard(const QString& name, const QString& buttonText, const QString& dialogTitle);
    // Picks an item of a drop-down as the user does.
    static void choose(QWidget* dropdown, const QString& label);
    // Picks a day through a date button's picker.
    void pickDay(QPushButton* dateButton, const QDate& day);
    Rows rows(const QString& table, const QString& order = {});
    SettingsTavinOperationsWork* work() const;

    RecordingShare documents;
};

} // namespace kobu::test
