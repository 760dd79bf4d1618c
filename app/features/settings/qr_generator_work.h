#pragma once

#include "app/shared/app/settings_tool.h"

#include <QStringList>

namespace kobu {

// One QR code ready to show.
struct SettingsQrItem {
    // As entered, trimmed; the restaurant's display name for the restaurant QR.
    QString tableName;
    QString orderUrl;
    // The outside service's image of orderUrl; empty when none is configured.
    QString imageUrl;
    // The link was made while the ordering site was the built-in
    // placeholder: it leads nowhere, and a poster of it says so.
    bool leadsNowhere = false;
    bool operator==(const SettingsQrItem&) const = default;
};

// The table names of the text: one per line, trimmed, blanks dropped, the
// first of equal names kept (case counts), in the order typed.
QStringList settingsQrTableNames(const QString& text);

// The Restaurant and Multi-table QR Generators: customer ordering links as
// QR codes, copied as links or downloaded as A5 posters.
class SettingsQrGeneratorWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsQrGeneratorWork(SettingsFrame& frame);

    void restaurantChanged() override;

    const QString& tableNamesText() const { return m_tableNames; }
    void setTableNamesText(const QString& text);
    // How many codes Generate would make now.
    int tableCount() const { return settingsQrTableNames(m_tableNames).size(); }
    const QList<SettingsQrItem>& items() const { return m_items; }

    // The branding name, else the restaurant's name; "Restaurant Menu" when
    // both are blank.
    QString displayName() const;
    // The info card's name: the branding name as typed when not empty.
    QString infoCardName() const;
    // The restaurant's own code, without a table.
    SettingsQrItem restaurantItem() const;

    void generateQrCodes();
    void copyQrLink(const SettingsQrItem& item);

private:
    QString m_tableNames;
    QList<SettingsQrItem> m_items;
};

SettingsQrItem settingsQrItem(const QString& slug, const QString& name, const QString& tableName);

SettingsToolDescriptor qrGeneratorToolDescriptor();

} // namespace kobu
