#pragma once

#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace kobu {

// Shows its child when expanded and nothing when collapsed, fading while
// the height follows.
class KobuCollapsible : public QWidget {
    Q_OBJECT
public:
    KobuCollapsible(bool expanded, QWidget* child, int durationMs = 220, QWidget* parent = nullptr);

    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);
    // 0 collapsed .. 1 expanded; between while animating.
    double progress() const { return m_progress; }
    bool isAnimating() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int contentHeight() const;
    void applyProgress();

    QWidget* m_content;
    QGraphicsOpacityEffect* m_opacity;
    QVariantAnimation* m_animation;
    bool m_expanded;
    double m_progress;
};

} // namespace kobu
