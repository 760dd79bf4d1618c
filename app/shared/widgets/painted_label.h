#pragma once

#include "app/shared/theme/text_tone.h"

#include <QFont>
#include <QWidget>

namespace kobu {

// A read-only line of plain text drawn, sized and placed exactly as a
// QLabel with the same text, font, role colour and wrapping, without being
// one: a list card holds several such texts, and each label cost the card
// its styling and a text layout of its own. Sizes are measured once per
// text and font for every label alike. Offered to assistive tools as
// static text.
class KobuPaintedLabel : public QWidget {
    Q_OBJECT
public:
    KobuPaintedLabel(const QString& text, bool wordWrap, QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    TextTone tone() const { return m_tone; }
    // The font (what it leaves unset comes from this widget's) and the role
    // whose colour of the current theme the text is drawn in.
    void setLook(const QFont& font, TextTone tone);

    bool hasHeightForWidth() const override { return m_wordWrap; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    bool m_wordWrap;
    TextTone m_tone = TextTone::Body;
    QFont m_font;
};

} // namespace kobu
