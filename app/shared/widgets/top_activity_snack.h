#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kobu {

// How long a notice stays on screen.
constexpr int kKobuTopActivitySnackMs = 3000;

// The caller's colour, else red for an error, else near-black; the same in
// both themes.
QColor kobuTopActivitySnackColor(const std::optional<QColor>& backgroundColor, bool isError);

// Shows a short notice at the top centre of the context's window (of the
// dialog open over it, where the user is) for three seconds, replacing any
// notice on screen. Nothing is shown when the context is gone or no longer
// shown.
void showKobuTopActivitySnack(QWidget* context, const QString& message,
    const std::optional<QColor>& backgroundColor = std::nullopt, bool isError = false);
void hideKobuTopActivitySnack();
// A tab's message: shown for as long as the tab exists, also while another
// tab is in front, since the notice belongs to the tab's window.
void showTabSnack(QWidget* tab, const QString& message, bool isError);
// The notice in the theme's primary colour (customer contact buttons).
void showLaunchSnack(QWidget* context, const QString& message);

// The notice on screen: a layer over its window that lets every click
// through to what lies beneath.
class KobuTopActivityNotice : public QWidget {
    Q_OBJECT
public:
    KobuTopActivityNotice(QWidget* window, const QString& message, const QColor& background);

    QString message() const { return m_message; }
    QColor background() const { return m_background; }
    // The visible box in window coordinates, once in place.
    QRect boxRect() const;
    // The message as drawn, at most four lines, the last cut with "…".
    QStringList displayedLines() const { return m_lines; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void relayout();

    QString m_message;
    QColor m_background;
    QStringList m_lines;
    QFont m_font;
    double m_lineHeight = 0;
    QRect m_box; // in window coordinates
    double m_entrance = 0;
    QVariantAnimation* m_animation;
};

// The notice on screen, or null.
KobuTopActivityNotice* currentKobuTopActivityNotice();

} // namespace kobu
