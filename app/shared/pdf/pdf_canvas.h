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
#include <bitset>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class QIODevice;
class QThreadPool;

namespace kobu {

// One page's drawing as PDF operators. Pages are independent: each may be
// drawn on its own thread with its own stream, and handed to the document
// (PdfCanvas) in page order.
class PdfPageStream {
public:
    // fonts[0] regular, fonts[1] bold; both outlive the stream.
    explicit PdfPageStream(std::array<const PdfFontFile*, 2> fonts);

    // A drawn page, as the document needs it.
    struct Page {
        double width = 0;
        double height = 0;
        std::string content;
        // Pictures in drawing order, each with where its object number goes
        // in the content (known only when the document writes them).
        std::vector<std::pair<size_t, QImage>> images;
        // Glyphs drawn, each with the character it was first drawn for on
        // this page, in drawing order.
        std::array<std::vector<std::pair<uint16_t, char32_t>>, 2> glyphs;
        std::array<bool, 2> fontUsed {false, false};
        std::bitset<256> alphas;
        // The content compressed, once its pictures' numbers are in it.
        std::optional<QByteArray> packed;
        // The rest of a page begun in another stream (continuePage).
        bool rest = false;
    };

    void beginPage(double width, double height);
    // The rest of a page whose drawing so far went into another stream: it
    // goes on in the place and state that drawing left.
    void continuePage(double width, double height);
    Page takePage();

    void save();
    void restore();
    void clip(const QRectF& rect, double radius = 0);
    void fill(const QRectF& rect, double radius, const QColor& color);
    void stroke(const QRectF& rect, double radius, double width, const QColor& color);
    void line(QPointF from, QPointF to, double width, const QColor& color);
    // One line of text from its baseline's left end.
    void text(QPointF baseline, QStringView text, bool bold, double size, const QColor& color);
    void image(const QRectF& rect, const QImage& image);

private:
    void number(double value);
    void colour(const QColor& color, bool stroking);
    void path(const QRectF& rect, double radius);

    std::array<const PdfFontFile*, 2> m_fonts;
    Page m_page;
    // Glyphs already listed for this page.
    std::array<std::vector<bool>, 2> m_seen;
    std::string m_glyphs;
    // The last colour set for filling and for stroking, as written.
    struct ColourText {
        bool set = false;
        QRgba64 rgba;
        std::string text;
    };
    std::array<ColourText, 2> m_colours;
    // What the page's graphics state holds as far as this stream set it, so
    // that a table's cells do not set the same colour and font again; q and
    // Q save and restore it.
    struct State {
        std::array<std::optional<QRgba64>, 2> colours;
        int font = -1;
        double fontSize = 0;
    };
    State m_state;
    std::vector<State> m_saved;
    void resetState();
    void popState();
};

// Writes a PDF directly: pages' content streams with text as glyph ids of
// the two embedded fonts (subset when the document is finished).
// Coordinates are points from the page's top left.
class PdfCanvas {
public:
    // fonts[0] regular, fonts[1] bold; both outlive the canvas. With a
    // sink, the file goes there as its pages are written (a long report is
    // never held whole) and finish returns nothing; a failed write throws.
    explicit PdfCanvas(std::array<const PdfFontFile*, 2> fonts, QIODevice* sink = nullptr);
    ~PdfCanvas();
    PdfCanvas(const PdfCanvas&) = delete;
    PdfCanvas& operator=(const PdfCanvas&) = delete;

    // Pages are added in page order. A page that ends later is written up
    // to here, and finished by endPage, in the same order, once the rest of
    // it is drawn: a long document's footers wait for its page count.
    void addPage(PdfPageStream::Page page, bool endsLater = false);
    void endPage(PdfPageStream::Page rest);
    // Compresses a page's content ahead of addPage, on any thread, when the
    // document already holds every picture the page draws (a picture is
    // written where it is first drawn, so a page that draws one first is
    // left to addPage); a page's rest is left to endPage.
    void pack(PdfPageStream::Page& page) const;

    QByteArray finish(const QDateTime& created = QDateTime::currentDateTime());

private:
    struct FontUse {
        std::vector<bool> glyphs;
        std::vector<char32_t> unicode;
        // The page each glyph's character was taken from: a page's rest,
        // written later, still reads as drawn in page order.
        std::vector<int> unicodePage;
        bool used = false;
    };
    void noteUse(const PdfPageStream::Page& page, int pageIndex);
    std::vector<int> imageIds(const PdfPageStream::Page& page);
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
        // The stream of the page's rest; 0: the page is whole.
        int rest = 0;
    };
    void writePageObject(const PendingPage& page);
    void writePage(PendingPage& page);
    void writePendingPages(bool all);
    // compressed: the data is already deflated.
    void writeStream(int id, const QByteArray& dictionary, QByteArrayView data, bool compress = true, bool compressed = false);
    int imageObject(const QImage& image);
    void writeFont(int index, int id);

    std::array<const PdfFontFile*, 2> m_fonts;
    std::unique_ptr<Deflater> m_deflater;
    std::unique_ptr<QThreadPool> m_workers;
    struct DeflaterPool;
    std::shared_ptr<DeflaterPool> m_spareDeflaters;
    std::deque<PendingPage> m_pending;
    // Pages waiting for their rest, in page order, with their places.
    std::deque<std::pair<PendingPage, int>> m_open;
    std::array<FontUse, 2> m_fontUse;
    std::array<int, 2> m_fontIds {0, 0};
    QByteArray m_out;
    // Bytes of the file already handed to the sink, before m_out.
    QIODevice* m_sink = nullptr;
    qint64 m_sent = 0;
    void sendOut(qsizetype keep);
    std::vector<qint64> m_offsets;
    std::vector<int> m_pages;
    void reserveOut(qsizetype more);
    int knownImage(qint64 cacheKey) const;
    mutable std::mutex m_imagesMutex;
    std::map<qint64, int> m_images; // by cache key: object id
    std::bitset<256> m_alphas; // alpha 0..255: in use
};

} // namespace kobu
