#pragma once

#include <QWidget>

namespace kobu {

// A recommended printer's picture in a rounded muted 4:3 frame. The two
// printers of the page are drawn here; any other picture shows "Printer
// image unavailable".
class RecommendedPrinterPicture : public QWidget {
    Q_OBJECT
public:
    explicit RecommendedPrinterPicture(const QString& picture, QWidget* parent = nullptr);
    bool hasPicture() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_picture;
};

// Draws a receipt printer into the box; wide for 80 mm paper, compact for 58 mm.
void paintReceiptPrinter(QPainter& painter, const QRectF& box, bool wide);

} // namespace kobu
