#pragma once

#include "app/shared/theme/ui/press_motion.h"
#include "app/shared/theme/ui/theme_roles.h"
#include "app/shared/widgets/card_frame.h"

#include <QAbstractButton>
#include <QColor>

#include <functional>
#include <optional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVariantAnimation;
class QVBoxLayout;

namespace kobu {

class KobuCollapsible;
class KobuElidedLabel;
class KobuSharpSvgIcon;

// The building blocks of every settings page and tool.

// Tool icons (tinted by the tile) and the support entries' own-colour ones.
namespace settings_icon {
inline const QString users = QStringLiteral(":/icons/settings/manage_accounts.svg");
inline const QString pdf = QStringLiteral(":/icons/settings/picture_as_pdf.svg");
inline const QString branding = QStringLiteral(":/icons/settings/branding_watermark.svg");
inline const QString storefront = QStringLiteral(":/icons/settings/storefront.svg");
inline const QString print = QStringLiteral(":/icons/settings/print.svg");
inline const QString receipt = QStringLiteral(":/icons/settings/receipt.svg");
inline const QString qrCode = QStringLiteral(":/icons/settings/qr_code.svg");
inline const QString inventory = QStringLiteral(":/icons/settings/inventory.svg");
inline const QString manageSearch = QStringLiteral(":/icons/settings/manage_search.svg");
inline const QString groups = QStringLiteral(":/icons/settings/groups.svg");
inline const QString report = QStringLiteral(":/icons/settings/summarize.svg");
inline const QString schedule = QStringLiteral(":/icons/settings/schedule.svg");
inline const QString contrast = QStringLiteral(":/icons/settings/contrast.svg");
inline const QString toggle = QStringLiteral(":/icons/settings/toggle_on.svg");
inline const QString share = QStringLiteral(":/icons/settings/share.svg");
inline const QString route = QStringLiteral(":/icons/settings/route.svg");
inline const QString restaurantMenu = QStringLiteral(":/icons/settings/restaurant_menu.svg");
inline const QString lan = QStringLiteral(":/icons/settings/lan.svg");
inline const QString usb = QStringLiteral(":/icons/settings/usb.svg");
inline const QString wifi = QStringLiteral(":/icons/settings/wifi.svg");
inline const QString save = QStringLiteral(":/icons/settings/save.svg");
inline const QString cable = QStringLiteral(":/icons/settings/cable.svg");
inline const QString deleteForever = QStringLiteral(":/icons/settings/delete_forever.svg");
inline const QString faq = QStringLiteral("assets/icons/settings/faq.svg");
inline const QString whatsapp = QStringLiteral("assets/icons/settings/whatsapp.svg");
inline const QString phone = QStringLiteral("assets/icons/settings/phone.svg");
inline const QString email = QStringLiteral("assets/icons/settings/email.svg");
inline const QString privacyPolicy = QStringLiteral("assets/icons/settings/privacy_policy.svg");
inline const QString policyTerms = QStringLiteral("assets/icons/settings/policy_terms_and_conditions.svg");
inline const QString termsConditions = QStringLiteral("assets/icons/settings/terms_and_conditions.svg");
} // namespace settings_icon

// A section of the main page: title, subtitle and its cards, in the grid on
// the desktop layout and stacked with `compactGap` between them otherwise.
class SettingsSection : public KobuCardFrame {
    Q_OBJECT
public:
    SettingsSection(const QString& title, const QString& subtitle, const QList<QWidget*>& children, bool desktop,
                    int compactGap = 12, QWidget* parent = nullptr);

protected:
    void applyTheme() override;

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};

// The 44 by 44 tile of a tool: the primary colour with the icon on it,
// unless given colours.
class SettingsToolIcon : public KobuThemedWidget {
    Q_OBJECT
public:
    explicit SettingsToolIcon(const QString& icon, QWidget* parent = nullptr, std::optional<QColor> background = {},
                              std::optional<QColor> foreground = {}, int size = 44);

protected:
    void applyTheme() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    std::optional<QColor> m_background;
    std::optional<QColor> m_foreground;
    QPixmap m_glyph;
    QColor m_fill;
};

// Title, description and action pill beside a tool's tile; the chevron at
// the right turns a quarter while a collapsible card is open.
class SettingsToolCardHeader : public KobuThemedWidget {
    Q_OBJECT
public:
    SettingsToolCardHeader(const QString& title, const QString& description, const QString& icon,
                           const QString& actionLabel, QWidget* parent = nullptr);
    void setActionLabel(const QString& label);
    QString actionLabel() const;
    QString title() const;
    KobuSharpSvgIcon* chevron() const { return m_chevron; }

protected:
    void applyTheme() override;

private:
    QLabel* m_title;
    QLabel* m_description;
    QLabel* m_pill;
    KobuSharpSvgIcon* m_chevron;
};

// What the two tool cards share: the header and the card's look.
class SettingsToolCardFrame : public KobuCardFrame {
    Q_OBJECT
public:
    QString title() const;
    QString actionLabel() const;

protected:
    SettingsToolCardFrame(const QString& title, const QString& description, const QString& icon, const QString& actionLabel,
                          QWidget* parent);
    void applyTheme() override;
    SettingsToolCardHeader* m_header;
};

// A whole card that is one tap target; taps do nothing while disabled (the
// tab is busy).
class SettingsActionToolCard : public SettingsToolCardFrame {
    Q_OBJECT
public:
    SettingsActionToolCard(const QString& title, const QString& description, const QString& icon, const QString& actionLabel,
                           std::function<void()> onTap, QWidget* parent = nullptr);
    void setTapEnabled(bool enabled);
    bool isTapEnabled() const { return m_tapEnabled; }
    // The card inside its press feedback, as sections hold it.
    QWidget* pressable() const { return m_motion; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_onTap;
    bool m_tapEnabled = true;
    KobuPressMotion* m_motion;
};

// The compact layout's card of a tool that opens in place.
class SettingsCollapsibleToolCard : public SettingsToolCardFrame {
    Q_OBJECT
public:
    SettingsCollapsibleToolCard(const QString& title, const QString& description, const QString& icon, QWidget* panel,
                                bool open, std::function<void()> onToggle, QWidget* parent = nullptr);
    bool isOpen() const { return m_open; }
    // Opens or closes with the animation, showing this action.
    void setOpen(bool open, const QString& actionLabel);
    QWidget* header() const { return m_header->parentWidget(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KobuCollapsible* m_body;
    std::function<void()> m_onToggle;
    bool m_open;
    QVariantAnimation* m_turn;
};

// One entry of the Support section; always tappable.
class SettingsSupportButton : public KobuCardFrame {
    Q_OBJECT
public:
    SettingsSupportButton(const QString& icon, const QString& title, const QString& subtitle, std::function<void()> onTap,
                          bool desktop, int iconSize = 30, QWidget* parent = nullptr);
    QString title() const;

protected:
    void applyTheme() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    KobuElidedLabel* m_title;
    KobuElidedLabel* m_subtitle;
    KobuSharpSvgIcon* m_chevron;
    std::function<void()> m_onTap;
};

// An icon in its own colours: the application asset of the path, or for
// the two legal keys a drawing of its own (scales of justice; a page with a
// gavel).
class SettingsColorIcon : public QWidget {
    Q_OBJECT
public:
    SettingsColorIcon(const QString& assetPath, double size, QWidget* parent = nullptr);
    QString assetPath() const { return m_path; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_path;
};

// Paints the scales drawing on a 50 by 50 canvas scaled into the painter.
void paintPolicyScales(QPainter& painter, const QRectF& box);
void paintTermsGavel(QPainter& painter, const QRectF& box);

// The cook's chef hat, in one colour, drawn into its size.
class ChefHatIcon : public QWidget {
    Q_OBJECT
public:
    explicit ChefHatIcon(const QColor& color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_color;
};
void paintChefHat(QPainter& painter, const QSizeF& size, const QColor& color);

// The dark hero card heading every settings sub-page and tool page.
class SettingsIntroCard : public KobuCardFrame {
    Q_OBJECT
public:
    SettingsIntroCard(const QString& restaurantName, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    QString title() const;

protected:
    void applyTheme() override;

private:
    QLabel* m_restaurant;
    QLabel* m_title;
    QLabel* m_subtitle;
};

// A labelled one-line field of the settings forms. Typing reports through
// onEdited; setText from the state leaves the cursor alone when unchanged.
class SettingsTextField : public QWidget {
    Q_OBJECT
public:
    SettingsTextField(const QString& label, const QString& text, std::function<void(const QString&)> onEdited,
                      QWidget* parent = nullptr);
    QLineEdit* lineEdit() const { return m_edit; }
    QString label() const;
    void setText(const QString& text);

private:
    QLabel* m_label;
    QLineEdit* m_edit;
};

// The settings switch: standard when off, the settings colours when on.
class SettingsSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SettingsSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Takes a widget out of a page being rebuilt. A rebuild can start inside an
// event of the old widgets (a resize, a theme change): they go once that
// event is over.
void settingsRetireWidget(QWidget* widget);

// A word-wrapped label in the settings font and tone.
QLabel* settingsLabel(const QString& text, int weight, double size, TextTone tone, QWidget* parent);
// A rounded panel of the tone.
QFrame* settingsSurface(SurfaceTone tone, QWidget* parent);

// A card surface with the tool's icon tile beside its title and the line
// under it. head holds the icon and the text; a control may go at its end.
struct SettingsHeadedCard {
    QFrame* card = nullptr;
    QVBoxLayout* column = nullptr;
    QHBoxLayout* head = nullptr;
    QVBoxLayout* text = nullptr;
};
SettingsHeadedCard settingsHeadedCard(const QString& icon, const QString& title, const QString& line, int spacing,
                                      QWidget* parent);

// A push button inside the desktop press motion, enabled as the button is.
QWidget* settingsMotionButton(QAbstractButton* button, bool enabled = true);

} // namespace kobu
