#pragma once

#include "app/shared/widgets/card_frame.h"

#include <functional>

class QLabel;
class QPushButton;

namespace kobu {

class KobuElidedLabel;
class KobuSharpSvgIcon;

inline const QString kMenuIconEdit = QStringLiteral(":/icons/menu/edit_rounded.svg");
inline const QString kMenuIconDelete = QStringLiteral(":/icons/menu/delete_rounded.svg");
inline const QString kMenuIconAdd = QStringLiteral(":/icons/menu/add_rounded.svg");
inline const QString kMenuIconUpload = QStringLiteral(":/icons/menu/upload_rounded.svg");
inline const QString kMenuIconDownload = QStringLiteral(":/icons/menu/download_rounded.svg");
inline const QString kMenuIconAddBusiness = QStringLiteral(":/icons/menu/add_business_rounded.svg");
inline const QString kMenuIconClose = QStringLiteral(":/icons/menu/close_rounded.svg");

// A wrapping label in the workspace font and a text role.
QLabel* menuLabel(const QString& text, int weight, std::optional<double> size, TextTone tone, QWidget* parent);
// A small round icon button with a tooltip, tinted by role.
QPushButton* menuIconButton(const QString& asset, const QString& tooltip, TextTone tone, QWidget* parent);

// The head of the categories, items and tool views: the restaurant's name,
// the view's title and a subtitle on the hero band.
class MenuInternalHeaderCard : public KobuCardFrame {
    Q_OBJECT
public:
    MenuInternalHeaderCard(const QString& restaurantName, const QString& title, const QString& subtitle,
                           QWidget* parent = nullptr);
    QString title() const;

protected:
    void applyTheme() override;

private:
    KobuElidedLabel* m_restaurant;
    QLabel* m_title;
    QLabel* m_subtitle;
};

// The Menu Manager card: the logo, the tab's status line and, for menu
// editors, the CSV tools.
struct MenuHeroCardInputs {
    QString logoImage;
    QString statusText;
    bool exporting = false;
    bool importing = false;
    bool canEdit = false;
    std::function<void()> onExportCsv;
    std::function<void()> onSmartCsvImport;
};

class MenuHeroCard : public KobuCardFrame {
    Q_OBJECT
public:
    explicit MenuHeroCard(MenuHeroCardInputs inputs, QWidget* parent = nullptr);
    QPushButton* exportButton() const { return m_export; }
    QPushButton* importButton() const { return m_import; }

protected:
    void applyTheme() override;

private:
    MenuHeroCardInputs m_inputs;
    QLabel* m_title;
    KobuElidedLabel* m_status;
    QPushButton* m_export = nullptr;
    QPushButton* m_import = nullptr;
};

// A whole-card button: a title, a line below it and a right chevron. The
// Menu navigation card and the "Add In House Facility" card.
class MenuActionCard : public KobuCardFrame {
    Q_OBJECT
public:
    MenuActionCard(const QString& title, const QString& text, bool enabled, std::function<void()> onTap,
                   QWidget* parent = nullptr);
    QString title() const;
    QString text() const;
    bool isTappable() const { return m_enabled; }

protected:
    void applyTheme() override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_enabled;
    std::function<void()> m_onTap;
    QLabel* m_title;
    QLabel* m_text;
    KobuSharpSvgIcon* m_chevron;
};

// The red dot of an item or category that cannot be sold, ringed in the
// surface colour. It sits in its card's top right corner and follows the
// card's size.
class OutOfStockMarkerDot : public QWidget {
    Q_OBJECT
public:
    explicit OutOfStockMarkerDot(QWidget* card);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
};

} // namespace kobu
