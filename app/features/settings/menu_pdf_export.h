#pragma once

#include "app/shared/app/settings_tool.h"
#include "backend/client/types.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QStringList>

namespace kobu {

// One category's table of the menu PDF: rows of item, variant and price.
struct MenuPdfSection {
    QString title;
    QList<QStringList> rows;
};

// What the menu PDF lists, from the active categories, the active items and
// the variants as read.
struct MenuPdfWorkingSet {
    int categoryCount = 0;
    int itemCount = 0;
    int variantCount = 0;
    // In the order a category name first occurs among the items; categories
    // of the same name share one section.
    QList<MenuPdfSection> sections;
};

MenuPdfWorkingSet buildMenuPdfWorkingSet(const Rows& categories, const Rows& items, const Rows& variants);
// The price as every amount is written ("INR 149.50"); anything unreadable or negative
// is INR 0.00.
QString menuPdfPriceText(const QVariant& value);
// "<label>-menu-<yyyyMMdd>-<HHmm>.pdf", safe and lower-case.
QString menuPdfFileName(const QString& restaurantLabel, const QDateTime& localTime);

struct MenuPdfContent {
    QString restaurantLabel;
    QImage logo;
    QImage footerLogo;
    MenuPdfWorkingSet menu;
};
QCoro::Task<QByteArray> buildMenuPdf(MenuPdfContent content);

// The Export Menu tool: the restaurant's active menu as a PDF price list,
// handed to the share service and recorded in the audit log.
class SettingsMenuExportWork : public SettingsTool {
    Q_OBJECT
public:
    explicit SettingsMenuExportWork(SettingsFrame& frame);

    // Holds the tab busy for its whole run; every failure is a message.
    QCoro::Task<> exportMenuPdf();
    // The branding name when set, else the restaurant's.
    QString restaurantLabel() const;
};

SettingsToolDescriptor menuExportToolDescriptor();

} // namespace kobu
