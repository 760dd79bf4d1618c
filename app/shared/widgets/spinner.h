#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kobu {

// A circular progress spinner of a fixed size; it turns only while shown.
class KobuSpinner : public QWidget {
    Q_OBJECT
public:
    KobuSpinner(int size, double strokeWidth, QWidget* parent = nullptr);
    // Unset, it turns in the theme's primary colour of the moment.
    void setColor(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double m_strokeWidth;
    std::optional<QColor> m_color;
    QVariantAnimation* m_turn;
};

} // namespace kobu
