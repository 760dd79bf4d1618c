#pragma once

#include <QEasingCurve>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kobu {

// A short fade laid over part of a page: the picture of what was there
// fades out, and optionally the picture of what replaces it fades in, over
// a plain background (or over the live page when none is given). It takes
// no input and removes itself when done.
class KobuFadeOverlay : public QWidget {
    Q_OBJECT
public:
    struct Picture {
        QPixmap pixmap;
        QPoint position; // in the overlay's parent
        QEasingCurve curve;
    };

    // Covers `area` of parent for durationMs. A fade started on the same
    // parent before ends at once.
    KobuFadeOverlay(QWidget* parent, const QRect& area, int durationMs, Picture outgoing,
                    std::optional<Picture> incoming = std::nullopt, std::optional<QColor> background = std::nullopt);

    bool isRunning() const;
    // Ends the fades running on parent at once.
    static void endAll(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation* m_animation;
    Picture m_outgoing;
    std::optional<Picture> m_incoming;
    std::optional<QColor> m_background;
};

} // namespace kobu
