#pragma once

#include "app/shared/widgets/themed_widget.h"

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QString>

class QDialog;
class QVariantAnimation;
class QVBoxLayout;

namespace kobu {

class KobuSpinner;

// The console draws in one fixed light look whatever the application's
// appearance: these colours, the light theme's palette and sheet.
namespace superadmin {
inline const QColor ink = QColor::fromRgba(0xFF141417);
inline const QColor page = QColor::fromRgba(0xFFF6F7F9);
inline const QColor white = QColor::fromRgba(0xFFFFFFFF);
inline const QColor border = QColor::fromRgba(0xFFE7E7EC);
inline const QColor borderStrong = QColor::fromRgba(0xFFD9D9DE);
inline const QColor soft = QColor::fromRgba(0xFFFBFBFC);
inline const QColor grey = QColor::fromRgba(0xFF74747D);
inline const QColor muted = QColor::fromRgba(0xFF55555F);
inline const QColor faint = QColor::fromRgba(0xFFA7A7B0);
inline const QColor hero = QColor::fromRgba(0xFF08080A);
inline const QColor heroTile = QColor::fromRgba(0xFF1C1C21);
inline const QColor heroLine = QColor::fromRgba(0xFFB4B4BC);
inline const QColor danger = QColor::fromRgba(0xFFB91C1C);
inline const QColor dangerDark = QColor::fromRgba(0xFF991B1B);
inline const QColor dangerSoft = QColor::fromRgba(0xFFFEF2F2);
inline const QColor dangerBorder = QColor::fromRgba(0xFFFECACA);

// The console's icons (assets/icons/console/).
QString icon(const char* name);
} // namespace superadmin

// Gives the console page its fixed light palette and style sheet; every
// child, dialogs included, draws in it.
void applySuperAdminFixedLightTheme(QWidget* root);

// A rounded panel in fixed colours, with an optional soft shadow.
class SuperAdminPanel : public QFrame {
    Q_OBJECT
public:
    SuperAdminPanel(const QColor& fill, const QColor& border, int radius, bool shadow, QWidget* parent = nullptr);
    void setLook(const QColor& fill, const QColor& border, int radius);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    QColor m_border;
    int m_radius;
};

// The white card of forms and actions (radius 28), its children stacked.
class SuperAdminFormCard : public SuperAdminPanel {
    Q_OBJECT
public:
    explicit SuperAdminFormCard(QWidget* parent = nullptr);
    QVBoxLayout* column() const { return m_column; }

private:
    QVBoxLayout* m_column;
};

// A notice: red tones for an error, white with grey text otherwise.
class SuperAdminNoticeCard : public SuperAdminPanel {
    Q_OBJECT
public:
    SuperAdminNoticeCard(const QString& message, bool isError, QWidget* parent = nullptr);
    QString message() const;
    bool isError() const { return m_error; }

private:
    QLabel* m_label;
    bool m_error;
};

// A part of a card that acts on a click (a card's header).
class SuperAdminTapArea : public QWidget {
    Q_OBJECT
public:
    explicit SuperAdminTapArea(QWidget* parent = nullptr);

signals:
    void tapped();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_pressed = false;
};

// A small outlined button with an icon; busy shows a spinner and disables it.
class SuperAdminSmallButton : public QPushButton {
    Q_OBJECT
public:
    SuperAdminSmallButton(const QString& label, const char* iconName, bool busy = false, QWidget* parent = nullptr);
    bool isBusy() const { return m_busy; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_busy;
    KobuSpinner* m_spinner = nullptr;
};

// A dark filled push button, optionally with a white icon.
QPushButton* superAdminFilledButton(const QString& text, const char* iconName = nullptr, QWidget* parent = nullptr);
// A round icon button of the app bar (tooltip as its name).
QPushButton* superAdminIconButton(const char* iconName, const QString& tooltip, QWidget* parent = nullptr);
// Wraps a control in the console's press and hover scale.
QWidget* superAdminPressScale(QWidget* control, bool enabled = true);

// A label's font and one of the console's text colours. The colour goes
// through its role, which the page's fixed light sheet maps, so it stays
// put whatever the application's theme (ink, muted, grey, white, heroLine
// and danger have roles; another colour is kept as it is).
void superAdminStyleLabel(QLabel* label, const QFont& font, const QColor& color);
QLabel* superAdminLabel(const QString& text, int pixelSize, int weight, const QColor& color, QWidget* parent = nullptr);
// "Label: value", the label near-black and heavy, the value grey.
QLabel* superAdminInfoLine(const QString& label, const QString& value, QWidget* parent = nullptr);
// A field's label above its input.
QWidget* superAdminLabelled(const QString& label, QWidget* input, QWidget* parent = nullptr);

// A console dialog's column: the window title, and the title again in bold
// at its top.
QVBoxLayout* superAdminDialogLayout(QDialog* dialog, const QString& title);

// The dark header card of the restaurant list.
class SuperAdminHeroCard : public SuperAdminPanel {
    Q_OBJECT
public:
    SuperAdminHeroCard(const QString& adminEmail, int restaurantCount, QWidget* parent = nullptr);
};

// A dark header card of a view: title, a line under it, an optional text.
SuperAdminPanel* superAdminHeaderCard(const QString& title, const QString& line, const QString& text = {},
                                      QWidget* parent = nullptr);

// Fades its child in and lets it rise 14 pixels into place, later indexes a
// little later; animate false shows it in place at once.
class SuperAdminStaggeredEntry : public QWidget {
    Q_OBJECT
public:
    SuperAdminStaggeredEntry(int index, QWidget* child, bool animate, QWidget* parent = nullptr);
    static int durationMs(int index);
    QWidget* child() const { return m_child; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QWidget* m_child;
    double m_value = 1;
    QVariantAnimation* m_animation = nullptr;
};

// The console's loading screen: the pulsing application icon in a white
// card, its title and welcome line.
class SuperAdminLoadingPage : public QWidget {
    Q_OBJECT
public:
    explicit SuperAdminLoadingPage(QWidget* parent = nullptr);
};

// The pulsing icon: a 58 tile over a 70 halo, 1400 ms each way.
class SuperAdminLoadingAppIcon : public QWidget {
    Q_OBJECT
public:
    explicit SuperAdminLoadingAppIcon(QWidget* parent = nullptr);
    double scale() const;
    double haloOpacity() const;
    bool usesFallbackText() const { return m_icon.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_pulse;
    QPixmap m_icon;
};

} // namespace kobu
