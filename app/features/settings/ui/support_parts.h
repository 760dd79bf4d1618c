#pragma once

#include "app/shared/widgets/card_frame.h"

#include <functional>

class QLabel;
class QVBoxLayout;

namespace kobu {

class SettingsPageTable;

// A plain card of the support pages: surface fill, border, rounded corners.
class SettingsPlainCard : public KobuCardFrame {
    Q_OBJECT
public:
    explicit SettingsPlainCard(QWidget* parent = nullptr, int padding = 18);
    QVBoxLayout* column() const { return m_column; }

protected:
    void applyTheme() override;

private:
    QVBoxLayout* m_column;
};

// A pressable row: a leading tile, a bold title, an optional description
// cut after three lines, and a chevron. The whole row is one tap target.
class SettingsHelpRow : public KobuCardFrame {
    Q_OBJECT
public:
    SettingsHelpRow(QWidget* leading, const QString& title, const QString& description, std::function<void()> onTap,
                    QWidget* parent = nullptr);
    QString title() const;

protected:
    void applyTheme() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_description;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// A rounded muted tile of this size holding the widget (an icon, a number).
QWidget* settingsMutedTile(QWidget* content, int size, QWidget* parent = nullptr);

// Long text in body type with generous line spacing; blank lines part
// paragraphs.
QLabel* settingsLongText(const QString& text, QWidget* parent = nullptr);

// The pages of these tools: help, printers, order alerts, and the share
// sheet and menu export of the main page.
void registerHelpPageWidgets(SettingsPageTable& table);
void registerPrinterPageWidgets(SettingsPageTable& table);
void registerOrderAlertWidgets(SettingsPageTable& table);
void registerCustomerLinkWidgets(SettingsPageTable& table);
void registerMenuExportWidgets(SettingsPageTable& table);

inline void registerSupportPageWidgets(SettingsPageTable& table)
{
    registerHelpPageWidgets(table);
    registerPrinterPageWidgets(table);
    registerOrderAlertWidgets(table);
    registerCustomerLinkWidgets(table);
    registerMenuExportWidgets(table);
}

} // namespace kobu
