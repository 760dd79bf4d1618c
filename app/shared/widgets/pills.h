#pragma once

#include <QList>
#include <QWidget>

class QPainter;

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

// Pills drawn in one widget, laid out as StatusPills in a KobuWrapLayout
// would be: left to right at their preferred widths, wrapping when the
// width runs out, each cut with an ellipsis when wider than the row. A list
// of cards holds hundreds of pills; a widget for each made it slow.
class StatusPillRow : public QWidget {
    Q_OBJECT
public:
    struct Pill {
        QString label;
        QColor background;
        QColor foreground;
    };

    StatusPillRow(int spacing, int runSpacing, QWidget* parent = nullptr);

    void setPills(QList<Pill> pills);
    QStringList labels() const;
    // Each pill's box at the current width.
    QList<QRect> pillRects() const { return arrange(width(), nullptr); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QSize pillSize(int index) const;
    QList<QRect> arrange(int width, int* height) const;

    int m_spacing;
    int m_runSpacing;
    QList<Pill> m_pills;
    mutable QList<int> m_textWidths; // empty: not measured for this font
    // A pill's least width and its height in this font, measured with the texts.
    mutable int m_leastWidth = 0;
    mutable int m_pillHeight = 0;
};

// A pill's fill and its label (already cut to fit) centred inside rect.
void kobuPaintStatusPill(QPainter& painter, const QRect& rect, const QString& shownText, const QColor& background,
    const QColor& foreground);

} // namespace kobu
