#pragma once

#include "app/features/menu/smart_menu_csv.h"

#include <QDialog>

class QPushButton;
class QLabel;

namespace kobu {

// What the Smart CSV importer found in a file, and the user's choice
// between adding the new items and replacing the regular menu.
class SmartCsvImportDialog : public QDialog {
    Q_OBJECT
public:
    using Answer = SmartMenuCsvImportMode;

    SmartCsvImportDialog(const SmartMenuCsvParseResult& keep, const SmartMenuCsvParseResult& replace,
                         QWidget* parent = nullptr);
    SmartMenuCsvImportMode answer() const { return m_mode; }
    QPushButton* keepButton() const { return m_keep; }
    QPushButton* replaceButton() const { return m_replace; }
    // The lines of the summary, in order.
    QStringList summaryLines() const;

private:
    SmartMenuCsvImportMode m_mode = SmartMenuCsvImportMode::keepCurrentMenu;
    QWidget* m_content;
    QPushButton* m_keep;
    QPushButton* m_replace;
};

} // namespace kobu
