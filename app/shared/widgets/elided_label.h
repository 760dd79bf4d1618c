#pragma once

#include <QFont>
#include <QLabel>
#include <QStringList>

#include <utility>

namespace kobu {

// Where a line may break: anywhere when a word is wider than the line, or
// only between words, a word too wide for the line cut with an ellipsis.
enum class KobuTextWrap { wordsOrAnywhere, words };

// The text wrapped to width, at most maxLines lines (0: any number), the
// last one cut with an ellipsis when the text goes on.
QStringList kobuWrappedLines(const QString& text, const QFont& font, double width, int maxLines,
                             KobuTextWrap wrap = KobuTextWrap::wordsOrAnywhere);

// A text cut to at most a number of lines at the label's width, the last
// ending in an ellipsis: the one label for every text a screen cuts so.
// Drawn as plain text; the whole text is its tooltip while it is cut.
class KobuElidedLabel : public QLabel {
    Q_OBJECT
public:
    KobuElidedLabel(const QString& text, int maxLines, QWidget* parent = nullptr);

    const QString& fullText() const { return m_text; }
    void setFullText(const QString& text);
    void setMaxLines(int maxLines);
    // Letters of the text are left out where it is shown now.
    bool isCut() const { return m_cut; }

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
    bool m_cut = false;
    mutable std::pair<int, int> m_heightFor {-1, 0}; // width, height
};

} // namespace kobu
