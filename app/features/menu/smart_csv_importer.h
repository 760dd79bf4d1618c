#pragma once

#include "app/features/menu/smart_menu_csv.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

class AdminMenuTabState;

// The Menu Manager card's Smart CSV import: picks a file, parses it for both
// modes, asks which one, fetches the pictures it names and writes the menu
// in one store call, so a failure leaves the menu as it was.
class SmartCsvImporter : public QObject {
    Q_OBJECT
public:
    explicit SmartCsvImporter(AdminMenuTabState& tab);

    SmartMenuCsvParseResult parseSmartMenuCsv(const QString& text, bool skipExistingItems) const;
    QCoro::Task<> startSmartCsvImport();
    QCoro::Task<> importSmartMenuCsv(SmartMenuCsvParseResult result, bool replaceCurrentMenu);
    // The public URL of the uploaded picture; none when it could not be
    // fetched, was not a picture or failed to upload.
    QCoro::Task<std::optional<QString>> uploadImportedMenuImage(QString reference, QString itemName);

private:
    AdminMenuTabState& m_tab;
    // Two pictures of items with the same name never share a path.
    qint64 m_lastUploadMs = 0;
};

} // namespace kobu
