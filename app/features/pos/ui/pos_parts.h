#pragma once

#include "app/shared/theme/text_tone.h"

#include <QEasingCurve>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace kobu {

inline const QString kPosIconSearch = QStringLiteral(":/icons/pos/search.svg");
inline const QString kPosIconTune = QStringLiteral(":/icons/pos/tune.svg");
inline const QString kPosIconRestaurant = QStringLiteral(":/icons/pos/restaurant.svg");
inline const QString kPosIconRemove = QStringLiteral(":/icons/pos/remove.svg");
inline const QString kPosIconAdd = QStringLiteral(":/icons/pos/add.svg");
inline const QString kPosIconRefresh = QStringLiteral(":/icons/pos/refresh.svg");

// "1 item", "2 items".
QString posItemCountText(qint64 quantity);

// A filled round icon button in the primary colours; name is what it does.
QToolButton* posFilledIconButton(const QString& icon, int size, const QString& name, QWidget* parent);

// How a cart bar comes and goes: slide and fade each with its own time.
struct PosCartBarMotion {
    // How far below its place it rests hidden, in its own heights.
    double slideFactor = 1.35;
    int showSlideMs = 450;
    int showFadeMs = 260;
    int hideSlideMs = 340;
    int hideFadeMs = 220;
};

// The near-black bar with the cart's count, subtotal and "Next". It slides
// and fades in while the cart holds anything and away (ignoring taps) when
// empty.
class PosCartBar : public QWidget {
    Q_OBJECT
public:
    PosCartBar(PosCartBarMotion motion, QWidget* parent);
    // shown: the cart holds lines; the figures are the live or last ones.
    void setCart(bool shown, qint64 itemCount, double subtotal);
    void setOnNext(std::function<void()> onNext) { m_onNext = std::move(onNext); }
    bool isShownCart() const { return m_shown; }
    QPushButton* nextButton() const { return m_next; }
    // Places itself over the bottom of the parent: 16 from the edges, at most maxWidth wide.
    void place(int maxWidth);
    // 0 hidden .. 1 in place, and 0 transparent .. 1 opaque.
    double slideProgress() const { return m_slide; }
    double opacity() const { return m_opacity; }
    bool isMoving() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void animate(QVariantAnimation* animation, double to, int milliseconds, QEasingCurve::Type curve);

    PosCartBarMotion m_motion;
    bool m_shown = false;
    double m_slide = 0;
    double m_opacity = 0;
    int m_maxWidth = 760;
    QLabel* m_count;
    QLabel* m_subtotal;
    QPushButton* m_next;
    QVariantAnimation* m_slideAnimation;
    QVariantAnimation* m_fadeAnimation;
    QGraphicsOpacityEffect* m_fadeEffect;
    std::function<void()> m_onNext;
};

// The tab's own message: a rounded box at the top of the tab, red for
// errors, near-black otherwise, white text; it lets every click through.
class PosSnackOverlay : public QWidget {
    Q_OBJECT
public:
    explicit PosSnackOverlay(QWidget* parent);
    void showMessage(const QString& message, bool isError, int maxWidth);
    QString message() const { return m_message; }
    bool isError() const { return m_isError; }
    // The visible box in the parent's coordinates.
    QRect boxRect() const { return geometry(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_message;
    bool m_isError = false;
    QLabel* m_label;
};

} // namespace kobu
