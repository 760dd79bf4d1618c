/*
 * Builds the links and images of the ordering QR codes, one for the restaurant as a whole and one
 * per table. The table codes come from typed names, one per line, and are kept in m_items until
 * they are generated again or the restaurant changes. The restaurant's own code is worked out on
 * each request and not kept.
 */
#include "app/features/settings/qr_generator_work.h"

#include "app/features/settings/settings_tab_state.h"
#include "app/shared/constants/kobu_constants.h"
#include "app/shared/constants/kobu_customer_links.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSet>

namespace kobu {

QStringList settingsQrTableNames(const QString& text)
{
    QStringList names;
    QSet<QString> seen;
    // Trimming also removes the carriage return of pasted Windows lines. The lines "T1", "", "T2"
    // and " T1 " give T1 and T2 in typed order; "t1" would count as another table, since case
    // matters.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        const QString name = line.trimmed();
        if (name.isEmpty() || seen.contains(name))
            continue;
        seen.insert(name);
        names.append(name);
    }
    return names;
}

// name is the label shown with the code, while tableName goes into the link and is empty for the
// code of the whole restaurant. The image is made from the finished link, so the link has to be
// built first.
SettingsQrItem settingsQrItem(const QString& slug, const QString& name, const QString& tableName)
{
    SettingsQrItem item;
    item.tableName = name;
    item.orderUrl = buildKobuCustomerOrderUrl(slug, tableName);
    item.imageUrl = buildKobuCustomerQrImageUrl(item.orderUrl);
    item.leadsNowhere = kobuOrderingSiteIsPlaceholder();
    return item;
}

SettingsQrGeneratorWork::SettingsQrGeneratorWork(SettingsFrame& frame)
    : SettingsTool(frame)
{
}

void SettingsQrGeneratorWork::restaurantChanged()
{
    // The typed names stay for the next restaurant; its codes do not.
    m_items.clear();
    emit changed();
}

void SettingsQrGeneratorWork::setTableNamesText(const QString& text)
{
    // Unchanged text sends no signal, so a view that writes the text back on changed() does not
    // start a loop.
    if (text == m_tableNames)
        return;
    m_tableNames = text;
    emit changed();
}

QString SettingsQrGeneratorWork::displayName() const
{
    // Tries the branding name, then the restaurant's own, and ends with a fixed text, so the code
    // has a label even when both are blank.
    QString name = frame().values().branding.restaurantName.trimmed();
    if (name.isEmpty())
        name = frame().restaurant().name.trimmed();
    return name.isEmpty() ? QStringLiteral("Restaurant Menu") : name;
}

QString SettingsQrGeneratorWork::infoCardName() const
{
    // Takes the names as they stand, without trimming or a fixed text at the end, so the result
    // can be empty.
    const QString branding = frame().values().branding.restaurantName;
    return branding.isEmpty() ? frame().restaurant().name : branding;
}

SettingsQrItem SettingsQrGeneratorWork::restaurantItem() const
{
    return settingsQrItem(frame().restaurant().slug, displayName(), QString());
}

void SettingsQrGeneratorWork::generateQrCodes()
{
    const QStringList names = settingsQrTableNames(m_tableNames);
    // Refusing here leaves the codes from an earlier run in place.
    if (names.isEmpty()) {
        frame().showSnack(QStringLiteral("Enter at least one table name."), true);
        return;
    }
    QList<SettingsQrItem> items;
    for (const QString& name : names)
        items.append(settingsQrItem(frame().restaurant().slug, name, name));
    // Replaces the whole list, so codes for names that have been removed from the text disappear.
    // Editing the text alone does not touch the codes.
    m_items = items;
    emit changed();
    frame().showSnack(QStringLiteral("QR codes generated."));
}

void SettingsQrGeneratorWork::copyQrLink(const SettingsQrItem& item)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(item.orderUrl);
    frame().showSnack(QStringLiteral("QR link copied."));
}

SettingsToolDescriptor qrGeneratorToolDescriptor()
{
    SettingsToolDescriptor tool;
    tool.name = QStringLiteral("qr codes");
    tool.views = {
        settingsDesktopToolPage(QStringLiteral("settingsRestaurantQrTool"), QStringLiteral("Restaurant QR Generator"),
                                QStringLiteral("Generate one restaurant QR code for the customer ordering link, without "
                                               "table-specific routing.")),
        settingsDesktopToolPage(QStringLiteral("settingsTableQrTool"), QStringLiteral("Multi-table QR Generator"),
                                QStringLiteral("Generate table QR codes for customers to scan and order from the restaurant "
                                               "menu.")),
    };
    // Both cards hang on the same "qr" right, so they appear or disappear together.
    const auto shown = [](const SettingsFrame& frame) {
        return frame.access().canAccessSettingsTool(frame.restaurant(), QStringLiteral("qr"));
    };
    tool.cards = {{7, settings_card::restaurantQr, shown}, {10, settings_card::tableQr, shown}};
    tool.create = [](SettingsFrame& frame) -> SettingsTool* { return new SettingsQrGeneratorWork(frame); };
    return tool;
}

} // namespace kobu
