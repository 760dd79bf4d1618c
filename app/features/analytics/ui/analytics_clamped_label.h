#pragma once

#include <QFont>
#include <QLabel>
#include <QStringList>

namespace kobu {

// The text wrapped to width, at most maxLines lines (0: any number), the
// last one cut with an ellipsis when the text goes on.
QStringList analyticsWrappedLines(const QString& text, const QFont& font, double width, int maxLines);

// A label that wraps its text and shows at most a number of lines.
class AnalyticsClampedLabel : public QLabel {
    Q_OBJECT
public:
    AnalyticsClampedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    const QString& fullText() const { return m_text; }
    void setMaxLines(int maxLines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();

    QString m_text;
    int m_maxLines;
};

} // namespace kobu
