#pragma once

#include <QWidget>

namespace kobu {

// A fully rounded label in the caller's colours (the same in both themes).
class StatusPill : public QWidget {
    Q_OBJECT
public:
    StatusPill(const QString& label, const QColor& background, const QColor& foreground,
        QWidget* parent = nullptr);

    QString label() const { return m_label; }
    // The label as drawn in the current width (cut with an ellipsis).
    QString displayedText() const { return shownText(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    StatusPill(const QString& label, const QColor& background, const QColor& foreground,
        int fixedHeight, QWidget* parent);
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The label as drawn in the current width (cut with an ellipsis).
    QString shownText() const;

private:
    // The label's drawn width, measured once per font: layouts ask for the
    // size hint many times, and each measure shapes the text again.
    int textWidth() const;

    QString m_label;
    QColor m_background;
    QColor m_foreground;
    int m_fixedHeight = 0; // 0: padding decides
    mutable int m_textWidth = -1; // -1: not measured for this font
};

// The header card's pill: exactly 29 high, one line, cut with an ellipsis.
class KobuHeaderPill : public StatusPill {
    Q_OBJECT
public:
    KobuHeaderPill(const QString& label, const QColor& background, const QColor& foreground,
        QWidget* parent = nullptr);
};

} // namespace kobu
