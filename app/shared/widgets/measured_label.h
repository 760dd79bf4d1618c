#pragma once

#include <QLabel>

namespace kobu {

// A label whose size hints and heights are measured once per text, font,
// width and box and then remembered for every label alike. A list's card
// is asked again and again while its grid lays it out, and a wrapped label
// shapes its whole text up to five times per ask; a hundred cards hold
// many labels with the same text (totals, counts, headings). Selectable
// text, a picture or markup with an image is measured as QLabel does.
class MeasuredLabel : public QLabel {
    Q_OBJECT
public:
    explicit MeasuredLabel(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
};

} // namespace kobu
