#pragma once

#include "app/shared/pdf/pdf_font.h"

#include <QByteArray>
#include <QColor>
#include <QRgba64>
#include <QDateTime>
#include <QImage>
#include <QRectF>
#include <QString>

#include <array>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QThreadPool;

// Writes a PDF directly: each page's drawing goes into its content stream as
// PDF operators, text as glyph ids of the two embedded fonts (subset when the
// document is finished). Coordinates are points from the page's top left.
namespace kobu {

class PdfCanvas {
public:
    // fonts[0] regular, fonts[1] bold; both outlive the canvas.
    explicit PdfCanvas(std::array<const PdfFontFile*, 2> fonts);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    void beginPage(double width, double height);
    void endPage();

    void save();
    void restore();
    void clip(const QRectF& rect, double radius = 0);
    void fill(const QRectF& rect, double radius, const QColor& color);
    void stroke(const QRectF& rect, double radius, double width, const QColor& color);
    void line(QPointF from, QPointF to, double width, const QColor& color);
    // One line of text from its baseline's left end.
    void text(QPointF baseline, QStringView text, bool bold, double size, const QColor& color);
    void image(const QRectF& rect, const QImage& image);

    QByteArray finish(const QDateTime& created = QDateTime::currentDateTime());

private:
    struct FontUse {
        std::vector<bool> glyphs;
        std::vector<char32_t> unicode;
        bool used = false;
    };
    int newObject();
    void beginObject(int id);
    struct Deflater;
    QByteArray deflate(QByteArrayView data);
    // Page streams are compressed on worker threads while later pages are
    // drawn; they are written in page order, before any other object.
    struct PendingPage {
        int contents = 0;
        int page = 0;
        double width = 0;
        double height = 0;
        std::future<QByteArray> packed;
    };
    void writePage(PendingPage& page);
    void writePendingPages(bool all);
    // compressed: the data is already deflated.
    void writeStream(int id, const QByteArray& dictionary, QByteArrayView data, bool compress = true, bool compressed = false);
    void number(double value);
    void colour(const QColor& color, bool stroking);
    void path(const QRectF& rect, double radius);
    int imageObject(const QImage& image);
    void writeFont(int index, int id);

    std::array<const PdfFontFile*, 2> m_fonts;
    std::unique_ptr<Deflater> m_deflater;
    std::unique_ptr<QThreadPool> m_workers;
    struct DeflaterPool;
    std::shared_ptr<DeflaterPool> m_spareDeflaters;
    std::deque<PendingPage> m_pending;
    std::array<FontUse, 2> m_fontUse;
    std::array<int, 2> m_fontIds {0, 0};
    QByteArray m_out;
    std::vector<qint64> m_offsets;
    std::vector<int> m_pages;
    std::string m_content;
    std::string m_glyphs;
    // The last colour set for filling and for stroking, as written.
    struct ColourText {
        bool set = false;
        QRgba64 rgba;
        std::string text;
    };
    std::array<ColourText, 2> m_colours;
    void reserveOut(qsizetype more);
    double m_pageWidth = 0;
    double m_pageHeight = 0;
    std::map<qint64, int> m_images; // by cache key: object id
    std::map<int, int> m_alphas; // alpha 0..255: in use
};

} // namespace kobu
