#pragma once

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

namespace kobu {

// Shows one of a tab's internal views and slides a new view in from the
// right when going forward (direction >= 0) or from the left when going back.
class KobuDirectionalViewSwitcher : public QWidget {
    Q_OBJECT
public:
    explicit KobuDirectionalViewSwitcher(QWidget* parent = nullptr);
    KobuDirectionalViewSwitcher(const QString& viewKey, int direction, QWidget* child, QWidget* parent = nullptr);

    // A new key slides the child in; the same key swaps it at once. The
    // switcher takes the child; the outgoing view is hidden at once and
    // stays its child, so a screen may show it again.
    void setView(const QString& viewKey, int direction, QWidget* child);

    QString viewKey() const { return m_viewKey; }
    QWidget* currentView() const { return m_current; }
    bool isSliding() const;
    // Signed sideways shift of the current view right now.
    int currentShift() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeCurrent();

    QString m_viewKey;
    QPointer<QWidget> m_current;
    int m_side = 1;
    double m_progress = 1;
    QVariantAnimation* m_slide;
};

} // namespace kobu
