#pragma once

#include "app/shared/models/menu_records.h"
#include "app/shared/utils/audit_writer.h"

#include <QList>
#include <QString>

#include <optional>

namespace kobu {

// What the item edit sheet hands back.
struct MenuItemEditResult {
    QString name;
    QString description;
    double price = 0;
    qint64 stockCount = 0;
    QString category;
    QString imageUrl;
    bool imageRemoved = false;
    bool available = true;
    QString vavuType = QStringLiteral("unassigned");
    QString sacCode;
    double gstPercent = 5;
};

// How a result differs from the item the sheet was opened with, and the
// values the row gets.
struct MenuItemEditChanges {
    bool regular = false;
    bool complianceCodes = false;
    QString newCategory;          // normalised
    bool imageRemoved = false;
    std::optional<QString> newImage;
    bool writtenAvailable = false;

    bool name = false;
    bool category = false;
    bool description = false;
    bool price = false;
    bool availability = false;
    bool vavuType = false;
    bool imageUploaded = false;
    bool imageChanged = false;
    bool stock = false;
    bool sac = false;
    bool gst = false;

    bool anyItemChange() const
    {
        return name || category || description || price || availability || vavuType || imageChanged || stock;
    }
};

// newImage is the checked reference of the result (none when blank).
MenuItemEditChanges menuItemEditChanges(const MenuItemSummary& item, const MenuItemEditResult& result,
                                        const QString& inHouseCategoryName, bool complianceCodes,
                                        std::optional<QString> newImage);

struct MenuAuditEntry {
    QString action;
    QString entityLabel;
    QString summary;
    AuditLogDetails details;
};

// The item entry (when anything but the tax codes changed), then the SAC
// and GST entries; none when nothing changed.
QList<MenuAuditEntry> menuItemEditAuditEntries(const MenuItemSummary& item, const MenuItemEditResult& result,
                                               const MenuItemEditChanges& changes);

} // namespace kobu
