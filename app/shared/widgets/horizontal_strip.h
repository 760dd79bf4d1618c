#pragma once

#include <QScrollArea>

namespace kobu {

// One row of controls that scrolls sideways when wider than its space: no
// bar and no background of its own (it lies on cards of any colour); the
// wheel and a drag move it.
class KobuHorizontalStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit KobuHorizontalStrip(QWidget* row, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool viewportEvent(QEvent* event) override;
};

} // namespace kobu
