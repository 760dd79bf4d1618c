#pragma once

#include <QFont>
#include <QLabel>
#include <QStringList>

#include <utility>

namespace kobu {

// Where a line may break: anywhere when a word is wider than the line, or
// only between words, a word too wide for the line cut with an ellipsis.
enum class AnalyticsWrap { wordsOrAnywhere, words };

// The text wrapped to width, at most maxLines lines (0: any number), the
// last one cut with an ellipsis when the text goes on.
QStringList analyticsWrappedLines(const QString& text, const QFont& font, double width, int maxLines,
                                  AnalyticsWrap wrap = AnalyticsWrap::wordsOrAnywhere);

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
    mutable std::pair<int, int> m_heightFor {-1, 0}; // width, height

};

} // namespace kobu
