/*
 * Builds a PDF file in memory or into a sink, from pages recorded as drawing operators.
 * PdfPageStream records one page's operators with the glyphs, opacities and pictures they use;
 * PdfCanvas::addPage() takes that page, gives it object numbers and has its content compressed, on
 * worker threads once there is more than one page. Finished pages wait in a queue and are written
 * in page order, whichever compressor ends first. A page added as ending later needs an endPage()
 * call, in the same order as the pages were added. Fonts, shared resources and the offset table
 * depend on the whole document, so finish() writes them last.
 */
#include "app/shared/pdf/pdf_canvas.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImageWriter>
#include <QThread>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <utility>

#include <zlib.h>

namespace kobu {
namespace {

// Fixed object numbers. The literal references "1 0 R" to "4 0 R" in the strings below rely on
// them, so the two must change together.
constexpr int catalogId = 1;
constexpr int pagesId = 2;
constexpr int resourcesId = 3;
constexpr int infoId = 4;
// A quarter circle as one cubic curve.
constexpr double kappa = 0.5522847498;

// Writes at most three decimals without trailing zeros. For 0.05, scaled is 50 and the fraction 50
// shrinks to 5 with two digits left to write, giving "05", then the point and the whole part:
// "0.05".
void appendNumber(std::string& out, double value)
{
    if (!std::isfinite(value))
        value = 0;
    // Rounded half away from zero, as llround does, without its call: a
    // page writes millions of these.
    const double thousandths = value * 1000;
    const double magnitude = std::fabs(thousandths);
    const long long scaled = magnitude < 0.5 ? 0 : static_cast<long long>(magnitude + 0.5);
    // Digits from the last, into the end of the buffer.
    char buffer[32];
    // Filled backwards. A long long has at most 19 digits, so with the point and the sign 32 bytes
    // are enough.
    char* const end = buffer + sizeof buffer;
    char* first = end;
    long long whole = scaled / 1000;
    if (int fraction = int(scaled % 1000)) {
        int digits = 3;
        for (; fraction % 10 == 0; fraction /= 10)
            --digits;
        for (; digits > 0; --digits, fraction /= 10)
            *--first = char('0' + fraction % 10);
        *--first = '.';
    }
    do {
        *--first = char('0' + whole % 10);
        whole /= 10;
    } while (whole);
    // The sign depends on the rounded value too, so -0.0004 becomes "0" rather than "-0".
    if (thousandths < 0 && scaled != 0)
        *--first = '-';
    out.append(first, end);
}

// A page length: four decimals, so that a roll's width in millimetres
// reads back exactly.
QByteArray boxNumber(double value)
{
    // The fixed format always has a point, so the loop stops there: 100 goes from "100.0000" to
    // "100." to "100", keeping its own zeros. An 80 mm roll gives 226.7717.
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

QByteArray numberText(double value)
{
    std::string text;
    appendNumber(text, value);
    return QByteArray::fromStdString(text);
}


// Byte order mark first, then four digits for each UTF-16 unit. Setting bit 16 forces five digits,
// of which the first is dropped: "A" is 10041, then 0041. Surrogate pairs come out as their two
// units.
QByteArray utf16Hex(QStringView text)
{
    QByteArray hex("FEFF");
    for (QChar c : text)
        hex += QByteArray::number(c.unicode() | 0x10000, 16).mid(1).toUpper();
    return hex;
}

// Control characters, the soft hyphen, zero-width characters and direction marks get no glyph.
// Tabs fall in this range too, so text() turns them into spaces before asking.
bool ignorable(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0xAD || (c >= 0x200B && c <= 0x200F) || c == 0xFEFF;
}

} // namespace

// One zlib stream and buffer serve every page, rather than fresh
// (page-faulting) allocations for each. Level 3 is the last of zlib's
// fast levels: a long report's pages are about a tenth larger than at 5,
// and compress in about half the time.
struct PdfCanvas::Deflater {
    z_stream stream {};
    std::vector<unsigned char> buffer;

    Deflater()
    {
        if (deflateInit(&stream, 3) != Z_OK)
            throw std::runtime_error("Could not start compressing the PDF.");
    }
    ~Deflater() { deflateEnd(&stream); }

    QByteArray operator()(QByteArrayView data)
    {
        // A reset keeps zlib's allocated memory and the level, which is the point of reusing the
        // stream.
        deflateReset(&stream);
        // deflateBound() is the worst case for this input, so a single Z_FINISH call must reach
        // the end of the stream; anything else is an error. The buffer never shrinks.
        buffer.resize(std::max(buffer.size(), size_t(deflateBound(&stream, uLong(data.size())))));
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
        stream.avail_in = uInt(data.size());
        stream.next_out = buffer.data();
        stream.avail_out = uInt(buffer.size());
        if (::deflate(&stream, Z_FINISH) != Z_STREAM_END)
            throw std::runtime_error("Could not compress the PDF.");
        // Copied out, because the next call overwrites the buffer.
        return QByteArray(reinterpret_cast<const char*>(buffer.data()), qsizetype(stream.total_out));
    }
};

// Uses the canvas's single compressor, which has no lock, so it must stay on the thread that
// drives the canvas. Work on other threads goes through DeflaterPool.
QByteArray PdfCanvas::deflate(QByteArrayView data)
{
    return (*m_deflater)(data);
}

// Compressors for the worker threads, each used by one page at a time.
struct PdfCanvas::DeflaterPool {
    std::mutex mutex;
    std::vector<std::unique_ptr<Deflater>> spare;

    // The lock is held just to take a compressor and to give it back, not while compressing. The
    // pool therefore grows to the largest number in use at one time. If compressing throws, that
    // compressor is destroyed instead of returned.
    QByteArray operator()(QByteArrayView data)
    {
        std::unique_ptr<Deflater> deflater;
        {
            const std::lock_guard lock(mutex);
            if (!spare.empty()) {
                deflater = std::move(spare.back());
                spare.pop_back();
            }
        }
        if (!deflater)
            deflater = std::make_unique<Deflater>();
        QByteArray packed = (*deflater)(data);
        const std::lock_guard lock(mutex);
        spare.push_back(std::move(deflater));
        return packed;
    }
};

PdfCanvas::~PdfCanvas()
{
    if (m_workers)
        m_workers->waitForDone();
}

PdfCanvas::PdfCanvas(std::array<const PdfFontFile*, 2> fonts, QIODevice* sink)
    : m_fonts(fonts)
    , m_deflater(std::make_unique<Deflater>())
    , m_spareDeflaters(std::make_shared<DeflaterPool>())
    , m_sink(sink)
{
    m_out.reserve(1 << 20);
    // The comment line of four bytes above 127 tells tools that transfer files to treat this one
    // as binary.
    m_out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    // Entry 0 is the head of the free list and entries 1 to 4 belong to the fixed objects, so
    // newObject() starts at 5.
    m_offsets.assign(infoId + 1, 0);
    for (size_t i = 0; i < 2; ++i) {
        m_fontUse[i].glyphs.assign(size_t(m_fonts[i]->glyphCount()), false);
        m_fontUse[i].unicode.assign(size_t(m_fonts[i]->glyphCount()), 0);
        m_fontUse[i].unicodePage.assign(size_t(m_fonts[i]->glyphCount()), 0);
    }
}

// Reserves a number without writing anything, so objects can refer to one another in advance. Each
// reserved number needs a beginObject() before finish(), or its entry in the offset table stays 0.
int PdfCanvas::newObject()
{
    m_offsets.push_back(0);
    return int(m_offsets.size()) - 1;
}

void PdfCanvas::writePage(PendingPage& pending)
{
    // get() waits for the compressor if needed, rethrows what it threw, and can be called once per
    // page. The data is already packed, so the last flag merely names the filter.
    writeStream(pending.contents, QByteArray(), pending.packed.get(), false, true);
    if (!pending.rest)
        writePageObject(pending);
}

// With a rest, /Contents is an array of two streams that readers treat as one, so the rest
// continues in the coordinates the first part set up.
void PdfCanvas::writePageObject(const PendingPage& page)
{
    const QByteArray contents = QByteArray::number(page.contents) + " 0 R";
    beginObject(page.page);
    m_out += "<</Type /Page /Parent 2 0 R /MediaBox [0 0 " + boxNumber(page.width) + ' ' + boxNumber(page.height)
        + "] /Resources 3 0 R /Contents "
        + (page.rest ? '[' + contents + ' ' + QByteArray::number(page.rest) + " 0 R]" : contents) + ">>\nendobj\n";
}

// Stops at the first page still being compressed, even if later ones are ready, which keeps the
// file in page order. With all set it waits for each page instead.
void PdfCanvas::writePendingPages(bool all)
{
    while (!m_pending.empty()) {
        PendingPage& front = m_pending.front();
        if (!all && front.packed.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        writePage(front);
        m_pending.pop_front();
        sendOut(1 << 20);
    }
}

// Hands what is written to the sink once more than `keep` bytes wait.
void PdfCanvas::sendOut(qsizetype keep)
{
    // Without a sink the whole file stays in m_out and is returned by finish().
    if (!m_sink || m_out.size() <= keep)
        return;
    if (m_sink->write(m_out) != m_out.size())
        throw std::runtime_error("Could not write the PDF: " + m_sink->errorString().toStdString());
    // Offsets count from the start of the file, so the bytes already handed over must stay counted
    // after the buffer is emptied.
    m_sent += m_out.size();
    m_out.resize(0);
}

void PdfCanvas::beginObject(int id)
{
    m_offsets[size_t(id)] = m_sent + m_out.size();
    m_out += QByteArray::number(id) + " 0 obj\n";
}

// The file grows by doubling its room rather than by each stream.
void PdfCanvas::reserveOut(qsizetype more)
{
    if (m_out.capacity() - m_out.size() < more)
        m_out.reserve(std::max(m_out.capacity() * 2, m_out.size() + more));
}

// With compress the data is packed here; with compressed it already is, and just the filter entry
// is added. With neither it is stored as given, and the dictionary must name any filter the data
// uses.
void PdfCanvas::writeStream(int id, const QByteArray& dictionary, QByteArrayView data, bool compress, bool compressed)
{
    const QByteArray packed = compress ? deflate(data) : QByteArray();
    const QByteArrayView body = compress ? QByteArrayView(packed) : data;
    reserveOut(body.size() + dictionary.size() + 256);
    beginObject(id);
    m_out += "<<" + dictionary + (compress || compressed ? " /Filter /FlateDecode" : "") + " /Length "
        + QByteArray::number(body.size()) + ">>\nstream\n";
    m_out += body;
    m_out += "\nendstream\nendobj\n";
}

void PdfPageStream::number(double value)
{
    appendNumber(m_page.content, value);
    m_page.content += ' ';
}

// Writes nothing when the graphics state already has this colour. An opaque colour writes no
// opacity operator, so it cannot undo an earlier translucent one: callers wrap translucent colours
// in save() and restore().
void PdfPageStream::colour(const QColor& color, bool stroking)
{
    const QRgba64 rgba = color.rgba64();
    std::optional<QRgba64>& current = m_state.colours[stroking ? 1 : 0];
    if (current == rgba)
        return;
    current = rgba;
    // Cells of a table share a colour: its operators are made once.
    ColourText& last = m_colours[stroking ? 1 : 0];
    if (!last.set || last.rgba != rgba) {
        const QColor rgb = color.toRgb();
        const int alpha = rgb.alpha();
        last.set = true;
        last.rgba = rgba;
        last.text.clear();
        if (alpha < 255)
            last.text += "/GA" + std::to_string(alpha) + " gs ";
        for (double component : {rgb.redF(), rgb.greenF(), rgb.blueF()}) {
            appendNumber(last.text, component);
            last.text += ' ';
        }
        last.text += stroking ? "RG\n" : "rg\n";
    }
    const int alpha = color.alpha();
    if (alpha < 255) {
        m_page.alphas.set(size_t(alpha));
        // Its opacity is the other colour's too.
        m_state.colours[stroking ? 0 : 1].reset();
    }
    m_page.content += last.text;
}

// A fresh State means "unknown", so the next colour and font are written out in full.
void PdfPageStream::resetState()
{
    m_state = State();
    m_saved.clear();
}

// Mirrors a Q operator. Without a matching save the state becomes unknown, which costs a repeated
// operator but never leaves one out.
void PdfPageStream::popState()
{
    if (m_saved.empty()) {
        m_state = State();
        return;
    }
    m_state = m_saved.back();
    m_saved.pop_back();
}

PdfPageStream::PdfPageStream(std::array<const PdfFontFile*, 2> fonts)
    : m_fonts(fonts)
{
    for (size_t i = 0; i < 2; ++i)
        m_seen[i].assign(size_t(m_fonts[i]->glyphCount()), false);
}

void PdfPageStream::beginPage(double width, double height)
{
    m_page.width = width;
    m_page.height = height;
    resetState();
    m_page.content.reserve(1 << 16);
    // From here on y runs down the page, as the layout measures it.
    m_page.content += "1 0 0 -1 0 ";
    number(height);
    m_page.content += "cm 2 J 2 j\n";
}

// Starts the second stream of a page begun earlier. No flip is written, since the first stream's
// still applies, but the tracked state is dropped so that colours and fonts are set again.
void PdfPageStream::continuePage(double width, double height)
{
    m_page.width = width;
    m_page.height = height;
    m_page.rest = true;
    resetState();
}

PdfPageStream::Page PdfPageStream::takePage()
{
    // m_seen means "already listed in m_page.glyphs", so clearing the listed glyphs resets it
    // fully without sweeping the whole font.
    for (size_t i = 0; i < 2; ++i)
        for (const auto& [glyph, character] : m_page.glyphs[i])
            m_seen[i][glyph] = false;
    return std::exchange(m_page, Page());
}

namespace {

// A page's content with its pictures' object numbers in place.
std::string withImageIds(std::string content, const std::vector<std::pair<size_t, QImage>>& images, const std::vector<int>& ids)
{
    if (images.empty())
        return content;
    // Each position lies just behind an "/Im", and they rise because they were noted as the
    // content grew. With id 12, "/Im Do" becomes "/Im12 Do". There must be one id per picture.
    std::string out;
    out.reserve(content.size() + 12 * images.size());
    size_t from = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        out.append(content, from, images[i].first - from);
        out += std::to_string(ids[i]);
        from = images[i].first;
    }
    out.append(content, from, std::string::npos);
    return out;
}

} // namespace

// Returns 0 for a picture not yet written, as no object has that number. The lock allows a lookup
// while imageObject() adds a picture on another thread.
int PdfCanvas::knownImage(qint64 cacheKey) const
{
    const std::lock_guard lock(m_imagesMutex);
    const auto found = m_images.find(cacheKey);
    return found == m_images.end() ? 0 : found->second;
}

// Compresses a page before it is added. A rest, or a page with a picture that has no object number
// yet, is left untouched, and addPage() or endPage() then handles its content.
void PdfCanvas::pack(PdfPageStream::Page& page) const
{
    if (page.rest)
        return;
    std::vector<int> ids;
    ids.reserve(page.images.size());
    for (const auto& [at, picture] : page.images) {
        ids.push_back(knownImage(picture.cacheKey()));
        if (!ids.back())
            return;
    }
    const std::string content = withImageIds(std::move(page.content), page.images, ids);
    // Frees the raw content at once; from here on packed stands for it.
    page.content = std::string();
    page.packed = (*m_spareDeflaters)(QByteArrayView(content.data(), qsizetype(content.size())));
}

void PdfCanvas::noteUse(const PdfPageStream::Page& page, int pageIndex)
{
    for (size_t i = 0; i < 2; ++i) {
        FontUse& use = m_fontUse[i];
        for (const auto& [glyph, character] : page.glyphs[i]) {
            use.glyphs[glyph] = true;
            // The earliest page decides which character a glyph reads back as. Rests arrive after
            // later pages: if page 5 noted a glyph first and the rest of page 2 then uses it for
            // another character, page 2's wins. Glyph 0 stands for missing characters and gets no
            // mapping.
            if (glyph != 0 && (!use.unicode[glyph] || use.unicodePage[glyph] > pageIndex)) {
                use.unicode[glyph] = character;
                use.unicodePage[glyph] = pageIndex;
            }
        }
        use.used = use.used || page.fontUsed[i];
    }
    m_alphas |= page.alphas;
}

// Pictures are written when first drawn, after the pages before them.
std::vector<int> PdfCanvas::imageIds(const PdfPageStream::Page& page)
{
    std::vector<int> ids;
    // A packed page already has its picture numbers in its content.
    if (page.packed)
        return ids;
    ids.reserve(page.images.size());
    for (const auto& [at, picture] : page.images)
        ids.push_back(imageObject(picture));
    return ids;
}

void PdfCanvas::addPage(PdfPageStream::Page drawn, bool endsLater)
{
    // Taken before the page is appended, so this is the page's own index, counted from 0.
    noteUse(drawn, int(m_pages.size()));
    std::vector<int> imageIds = this->imageIds(drawn);
    PendingPage pending;
    // These numbers are reserved after imageIds() has written any new picture, on the calling
    // thread, so numbering does not depend on how fast the workers are.
    pending.contents = newObject();
    pending.page = newObject();
    pending.rest = endsLater ? newObject() : 0;
    pending.width = drawn.width;
    pending.height = drawn.height;
    // For a page that ends later, m_open keeps a second record of its numbers and size, because
    // the queued one is gone once its contents are written. endPage() needs them for the page
    // object.
    m_pages.push_back(pending.page);
    if (endsLater)
        m_open.emplace_back(PendingPage {pending.contents, pending.page, pending.width, pending.height, {}, pending.rest},
            int(m_pages.size()) - 1);
    if (drawn.packed) {
        // An already fulfilled promise lets ready content take the same queue as content still
        // being compressed.
        std::promise<QByteArray> packed;
        packed.set_value(std::move(*drawn.packed));
        pending.packed = packed.get_future();
    } else if (m_pages.size() == 1) {
        // One page (a receipt, a bill) needs no workers.
        const std::string content = withImageIds(std::move(drawn.content), drawn.images, imageIds);
        std::promise<QByteArray> packed;
        packed.set_value(deflate(QByteArrayView(content.data(), qsizetype(content.size()))));
        pending.packed = packed.get_future();
    } else {
        if (!m_workers) {
            m_workers = std::make_unique<QThreadPool>();
            // One core is left for drawing, within 1 to 4 threads: 8 cores give 4, 2 cores give 1,
            // and so does a single core.
            m_workers->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 4));
        }
        // Held by a shared pointer because a packaged_task can't be copied, while the pool takes a
        // copyable function. The task owns the content and shares the compressor pool, so it
        // touches no member of the canvas.
        auto task = std::make_shared<std::packaged_task<QByteArray()>>(
            [content = std::move(drawn.content), images = std::move(drawn.images), ids = std::move(imageIds),
                deflaters = m_spareDeflaters]() mutable {
                const std::string whole = withImageIds(std::move(content), images, ids);
                return (*deflaters)(QByteArrayView(whole.data(), qsizetype(whole.size())));
            });
        pending.packed = task->get_future();
        m_workers->start([task] { (*task)(); });
    }
    m_pending.push_back(std::move(pending));
    writePendingPages(false);
    // Drawing runs ahead of the compressors by a few pages at most.
    if (m_pending.size() > 16) {
        // At 17 waiting pages the caller blocks for the oldest one, which bounds the memory held
        // by undelivered content.
        m_pending.front().packed.wait();
        writePendingPages(false);
    }
}

void PdfCanvas::endPage(PdfPageStream::Page rest)
{
    if (m_open.empty())
        throw std::logic_error("No PDF page waits for its end.");
    // The oldest open page is completed, whichever page the caller has in mind, so rests must come
    // in the order of their addPage() calls.
    const auto [open, index] = std::move(m_open.front());
    m_open.pop_front();
    // Pages waiting for their compressors go first: the file must not
    // depend on which finished when.
    writePendingPages(true);
    // Noted under the index of the page the rest belongs to, not that of the page added last.
    noteUse(rest, index);
    const std::vector<int> ids = imageIds(rest);
    // A rest (a footer) is a few hundred bytes, which zlib would compress
    // at the cost of building a whole block's codes: left as it is, a long
    // report is a few percent larger and its footers cost next to nothing.
    const std::string content = withImageIds(std::move(rest.content), rest.images, ids);
    writeStream(open.rest, QByteArray(), QByteArrayView(content.data(), qsizetype(content.size())), false);
    writePageObject(open);
    sendOut(1 << 20);
}

void PdfPageStream::save()
{
    m_saved.push_back(m_state);
    m_page.content += "q\n";
}

void PdfPageStream::restore()
{
    popState();
    m_page.content += "Q\n";
}

void PdfPageStream::path(const QRectF& rect, double radius)
{
    // At most half the shorter side, so that corners cannot overlap: a 40 by 10 box asked for
    // radius 8 gets 5.
    radius = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    const double x = rect.x(), y = rect.y(), w = rect.width(), h = rect.height();
    if (radius <= 0) {
        number(x);
        number(y);
        number(w);
        number(h);
        m_page.content += "re\n";
        return;
    }
    const double r = radius;
    // The distance of a control point from the box's corner: radius 10 gives about 4.48. The
    // outline starts after the top left corner and runs along the top, right, bottom and left,
    // with one curve per corner.
    const double k = r * (1 - kappa);
    const auto point = [this](double px, double py) {
        number(px);
        number(py);
    };
    point(x + r, y);
    m_page.content += "m ";
    point(x + w - r, y);
    m_page.content += "l ";
    point(x + w - k, y);
    point(x + w, y + k);
    point(x + w, y + r);
    m_page.content += "c ";
    point(x + w, y + h - r);
    m_page.content += "l ";
    point(x + w, y + h - k);
    point(x + w - k, y + h);
    point(x + w - r, y + h);
    m_page.content += "c ";
    point(x + r, y + h);
    m_page.content += "l ";
    point(x + k, y + h);
    point(x, y + h - k);
    point(x, y + h - r);
    m_page.content += "c ";
    point(x, y + r);
    m_page.content += "l ";
    point(x, y + k);
    point(x + k, y);
    point(x + r, y);
    m_page.content += "c h\n";
}

// The clip lasts until the graphics state is restored, so callers save() first.
void PdfPageStream::clip(const QRectF& rect, double radius)
{
    path(rect, radius);
    m_page.content += "W n\n";
}

void PdfPageStream::fill(const QRectF& rect, double radius, const QColor& color)
{
    // Opaque fills skip the save, so their colour stays in the state and the next fill of that
    // colour writes no operators for it.
    if (color.alpha() < 255)
        save();
    colour(color, false);
    path(rect, radius);
    m_page.content += "f\n";
    if (color.alpha() < 255)
        restore();
}

void PdfPageStream::stroke(const QRectF& rect, double radius, double width, const QColor& color)
{
    save();
    colour(color, true);
    number(width);
    m_page.content += "w\n";
    path(rect, radius);
    m_page.content += "S\n";
    restore();
}

void PdfPageStream::line(QPointF from, QPointF to, double width, const QColor& color)
{
    save();
    colour(color, true);
    number(width);
    m_page.content += "w ";
    number(from.x());
    number(from.y());
    m_page.content += "m ";
    number(to.x());
    number(to.y());
    // The Q is written inline with the line, so just the tracked state is popped here; calling
    // restore() would write a second Q.
    m_page.content += "l S Q\n";
    popState();
}

void PdfPageStream::text(QPointF baseline, QStringView text, bool bold, double size, const QColor& color)
{
    static const char hex[] = "0123456789ABCDEF";
    const int index = bold ? 1 : 0;
    const PdfFontFile& font = *m_fonts[size_t(index)];
    std::vector<bool>& seen = m_seen[size_t(index)];
    // Four hex digits a glyph, written in place.
    std::string& glyphs = m_glyphs;
    // Room for one glyph per UTF-16 unit is the most needed, since a surrogate pair makes one
    // glyph and ignorable characters none. It is cut to the true length after the loop.
    glyphs.resize(size_t(text.size()) * 4);
    char* next = glyphs.data();
    bool missing = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(char16_t(c), text[++i].unicode());
        if (c == '\t')
            c = ' ';
        if (ignorable(c))
            continue;
        const uint16_t glyph = font.glyph(c);
        if (glyph == 0)
            missing = true;
        // The first character that leads to a glyph on this page is the one recorded for reading
        // the text back.
        if (!seen[glyph]) {
            seen[glyph] = true;
            m_page.glyphs[size_t(index)].emplace_back(glyph, c);
        }
        // The code is the glyph number itself, matching the Identity-H encoding in writeFont():
        // glyph 300 becomes "012C".
        next[0] = hex[glyph >> 12];
        next[1] = hex[(glyph >> 8) & 15];
        next[2] = hex[(glyph >> 4) & 15];
        next[3] = hex[glyph & 15];
        next += 4;
    }
    glyphs.resize(size_t(next - glyphs.data()));
    // Nothing has been written to the page yet, so text without visible characters leaves no
    // trace.
    if (glyphs.empty())
        return;
    m_page.fontUsed[size_t(index)] = true;
    const bool translucent = color.alpha() < 255;
    if (translucent)
        save();
    // A character the font lacks is drawn as its missing-glyph box; the
    // text still reads back whole.
    if (missing)
        m_page.content += "/Span <</ActualText <" + utf16Hex(text).toStdString() + ">>> BDC\n";
    colour(color, false);
    // The font is the graphics state's, kept from one text object to the next.
    if (m_state.font != index || m_state.fontSize != size) {
        m_state.font = index;
        m_state.fontSize = size;
        m_page.content += bold ? "BT /F2 " : "BT /F1 ";
        number(size);
        m_page.content += "Tf 1 0 0 -1 ";
    } else {
        m_page.content += "BT 1 0 0 -1 ";
    }
    // The text matrix "1 0 0 -1 x y" flips the glyphs back upright, as the page's own matrix has
    // turned y downwards.
    number(baseline.x());
    number(baseline.y());
    m_page.content += "Tm <";
    m_page.content += glyphs;
    m_page.content += "> Tj ET\n";
    if (missing)
        m_page.content += "EMC\n";
    if (translucent)
        restore();
}

namespace {

// A picture as the file stores it: its alpha mask deflated (empty without
// alpha), its colours and their filter.
struct EncodedPicture {
    QImage image;
    QByteArray mask;
    QByteArray colours;
    QByteArray filter;
};

// Documents draw the same few logos again and again, and encoding one costs
// more than the pages of a short report: the last few pictures stay encoded
// for the process, found by the same pixels.
class PictureCache {
public:
    std::optional<EncodedPicture> find(const QImage& image)
    {
        const std::lock_guard lock(m_mutex);
        for (auto entry = m_entries.begin(); entry != m_entries.end(); ++entry) {
            // The cache key is a cheap test for copies of one image; the pixel comparison finds
            // the same logo loaded anew.
            if (entry->image.cacheKey() == image.cacheKey() || entry->image == image) {
                // The hit moves to the front, so keep() drops the picture unused for longest.
                std::rotate(m_entries.begin(), entry, entry + 1);
                return m_entries.front();
            }
        }
        return std::nullopt;
    }

    void keep(EncodedPicture picture)
    {
        const std::lock_guard lock(m_mutex);
        m_entries.insert(m_entries.begin(), std::move(picture));
        if (m_entries.size() > kept)
            m_entries.pop_back();
    }

private:
    static constexpr size_t kept = 4;
    std::mutex m_mutex;
    std::vector<EncodedPicture> m_entries;
};

PictureCache& pictureCache()
{
    // One cache serves every canvas in the process, hence the mutex inside it.
    static PictureCache cache;
    return cache;
}

} // namespace

int PdfCanvas::imageObject(const QImage& source)
{
    const auto found = m_images.find(source.cacheKey());
    if (found != m_images.end())
        return found->second;
    // A new picture goes behind the pages before it, waiting for them, so its place in the file
    // does not depend on the compressors' timing.
    writePendingPages(true);
    const int width = source.width();
    const int height = source.height();
    std::optional<EncodedPicture> encoded = pictureCache().find(source);
    if (!encoded) {
        encoded = EncodedPicture {source, {}, {}, " /Filter /FlateDecode"};
        if (source.hasAlphaChannel()) {
            // ARGB32 is not premultiplied, so the colours are stored at full strength and the mask
            // alone applies the alpha.
            const QImage argb = source.convertToFormat(QImage::Format_ARGB32);
            QByteArray colours;
            QByteArray mask;
            colours.reserve(qsizetype(width) * height * 3);
            mask.reserve(qsizetype(width) * height);
            for (int y = 0; y < height; ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
                for (int x = 0; x < width; ++x) {
                    colours.append(char(qRed(line[x])));
                    colours.append(char(qGreen(line[x])));
                    colours.append(char(qBlue(line[x])));
                    mask.append(char(qAlpha(line[x])));
                }
            }
            encoded->mask = deflate(mask);
            encoded->colours = deflate(colours);
        } else {
            const QImage rgb = source.convertToFormat(QImage::Format_RGB888);
            QBuffer jpeg(&encoded->colours);
            jpeg.open(QIODevice::WriteOnly);
            QImageWriter writer(&jpeg, "jpeg");
            writer.setQuality(94);
            // Up to 4096 pixels, as in a 64 by 64 icon, the picture stays lossless. Larger ones
            // become JPEG, unless the writer fails, in which case the raw pixels are deflated too.
            if (width * height > 64 * 64 && writer.write(rgb)) {
                encoded->filter = " /Filter /DCTDecode";
            } else {
                QByteArray raw;
                raw.reserve(qsizetype(width) * height * 3);
                // Copied row by row because scan lines are padded to four bytes: 5 pixels take 15
                // bytes of a 16 byte line.
                for (int y = 0; y < height; ++y)
                    raw.append(reinterpret_cast<const char*>(rgb.constScanLine(y)), qsizetype(width) * 3);
                encoded->colours = deflate(raw);
            }
        }
        pictureCache().keep(*encoded);
    }
    // The mask is a separate object and is written first, so that the picture's dictionary can
    // name its number.
    int smask = 0;
    if (source.hasAlphaChannel()) {
        smask = newObject();
        writeStream(smask,
            " /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height "
                + QByteArray::number(height) + " /ColorSpace /DeviceGray /BitsPerComponent 8",
            encoded->mask, false, true);
    }
    const int id = newObject();
    writeStream(id,
        " /Type /XObject /Subtype /Image /Width " + QByteArray::number(width) + " /Height " + QByteArray::number(height)
            + " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Interpolate true"
            + (smask ? " /SMask " + QByteArray::number(smask) + " 0 R" : QByteArray()) + encoded->filter,
        encoded->colours, false);
    // Entered after the object is written. The lock guards against knownImage() on other threads;
    // the lookup at the top needs none if this thread alone adds pictures.
    const std::lock_guard lock(m_imagesMutex);
    m_images.emplace(source.cacheKey(), id);
    return id;
}

void PdfPageStream::image(const QRectF& rect, const QImage& image)
{
    if (image.isNull())
        return;
    save();
    // Pictures fill a unit square whose top is y = 1. With the page flipped, a negative height
    // sets them upright: for y 20 and height 50, the bottom lands at 70 and the top at 20.
    number(rect.width());
    m_page.content += "0 0 ";
    number(-rect.height());
    number(rect.x());
    number(rect.y() + rect.height());
    m_page.content += "cm /Im";
    // The object number is not known while drawing, so the position behind "/Im" is noted for
    // withImageIds() to fill in.
    m_page.images.emplace_back(m_page.content.size(), image);
    m_page.content += " Do Q\n";
    popState();
}

void PdfCanvas::writeFont(int index, int id)
{
    const PdfFontFile& font = *m_fonts[size_t(index)];
    const FontUse& use = m_fontUse[size_t(index)];
    // Font units to thousandths of an em: with 2048 units per em, an advance of 1024 becomes 500.
    const double scale = 1000.0 / font.unitsPerEm();

    // A subset is named with six capitals before the font's own name.
    QCryptographicHash hash(QCryptographicHash::Md5);
    // The name comes from the set of glyphs used, so the same set gives the same name on each run.
    for (size_t g = 0; g < use.glyphs.size(); ++g)
        if (use.glyphs[g])
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&g), sizeof g));
    // Each of six digest bytes gives a letter; a byte of 200 leaves 18, an "S". The uchar cast
    // keeps the remainder from being negative.
    const QByteArray digest = hash.result();
    QByteArray name;
    for (int i = 0; i < 6; ++i)
        name += char('A' + uchar(digest[i]) % 26);
    name += '+' + font.postScriptName();

    const int descendant = newObject();
    const int descriptor = newObject();
    const int file = newObject();
    const int toUnicode = newObject();

    beginObject(id);
    m_out += "<</Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts ["
        + QByteArray::number(descendant) + " 0 R] /ToUnicode " + QByteArray::number(toUnicode) + " 0 R>>\nendobj\n";

    // Widths are listed per used glyph, as "number [width]"; others fall back to /DW, the width of
    // glyph 0.
    QByteArray widths;
    for (size_t g = 0; g < use.glyphs.size(); ++g)
        if (use.glyphs[g])
            widths += QByteArray::number(qulonglong(g)) + " [" + numberText(font.advance(uint16_t(g)) * scale) + "]\n";
    beginObject(descendant);
    // The identity mapping means codes in the page text are glyph numbers, so the embedded subset
    // must keep the original numbering.
    m_out += "<</Type /Font /Subtype /CIDFontType2 /BaseFont /" + name
        + " /CIDSystemInfo <</Registry (Adobe) /Ordering (Identity) /Supplement 0>> /FontDescriptor "
        + QByteArray::number(descriptor) + " 0 R /CIDToGIDMap /Identity /DW "
        + numberText(font.advance(0) * scale) + " /W [\n" + widths + "]>>\nendobj\n";

    beginObject(descriptor);
    m_out += "<</Type /FontDescriptor /FontName /" + name + " /Flags " + QByteArray::number(font.fixedPitch ? 5 : 4)
        + " /FontBBox [" + numberText(font.xMin * scale) + ' ' + numberText(font.yMin * scale) + ' '
        + numberText(font.xMax * scale) + ' ' + numberText(font.yMax * scale) + "] /ItalicAngle "
        + numberText(font.italicAngle) + " /Ascent " + numberText(font.ascent * scale) + " /Descent "
        + numberText(font.descent * scale) + " /CapHeight " + numberText(font.capHeight * scale)
        + " /StemV 80 /FontFile2 " + QByteArray::number(file) + " 0 R>>\nendobj\n";

    const QByteArray program = font.subset(use.glyphs);
    // /Length1 is the size of the font program before compression; writeStream() adds the packed
    // /Length itself.
    writeStream(file, " /Length1 " + QByteArray::number(program.size()), program);

    QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                      "/CIDSystemInfo <</Registry (Adobe) /Ordering (UCS) /Supplement 0>> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                      "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<uint16_t, char32_t>> mapped;
    for (size_t g = 1; g < use.unicode.size(); ++g)
        if (use.glyphs[g] && use.unicode[g])
            mapped.emplace_back(uint16_t(g), use.unicode[g]);
    // A bfchar block may hold at most 100 entries, so 250 glyphs are split into 100, 100 and 50.
    for (size_t from = 0; from < mapped.size(); from += 100) {
        const size_t count = std::min<size_t>(100, mapped.size() - from);
        cmap += QByteArray::number(qulonglong(count)) + " beginbfchar\n";
        for (size_t i = from; i < from + count; ++i) {
            const QString character = QString::fromUcs4(&mapped[i].second, 1);
            // mid(4) cuts off the byte order mark that utf16Hex() puts in front, which does not
            // belong in a mapping.
            cmap += '<' + QByteArray::number(mapped[i].first | 0x10000, 16).mid(1).toUpper() + "> <"
                + utf16Hex(character).mid(4) + ">\n";
        }
        cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    writeStream(toUnicode, QByteArray(), cmap);
}

// To be called once, after the last page: it writes the objects that depend on the whole document
// and moves the buffer out.
QByteArray PdfCanvas::finish(const QDateTime& created)
{
    if (!m_open.empty())
        throw std::logic_error("A PDF page was never ended.");
    writePendingPages(true);
    QByteArray fonts;
    for (int i = 0; i < 2; ++i) {
        if (!m_fontUse[size_t(i)].used)
            continue;
        m_fontIds[size_t(i)] = newObject();
        writeFont(i, m_fontIds[size_t(i)]);
        fonts += " /F" + QByteArray::number(i + 1) + ' ' + QByteArray::number(m_fontIds[size_t(i)]) + " 0 R";
    }
    QByteArray resources = "<</ProcSet [/PDF /Text /ImageB /ImageC]";
    if (!fonts.isEmpty())
        resources += " /Font <<" + fonts + ">>";
    if (!m_images.empty()) {
        // The names repeat each picture's object number, as withImageIds() wrote them into the
        // pages.
        resources += " /XObject <<";
        for (const auto& [key, id] : m_images)
            resources += " /Im" + QByteArray::number(id) + ' ' + QByteArray::number(id) + " 0 R";
        resources += ">>";
    }
    if (m_alphas.any()) {
        resources += " /ExtGState <<";
        for (int alpha = 0; alpha < 256; ++alpha) {
            if (!m_alphas.test(size_t(alpha)))
                continue;
            // One value serves both filling and stroking: alpha 128 gives 128 / 255, written as
            // 0.502.
            const QByteArray value = numberText(alpha / 255.0);
            resources += " /GA" + QByteArray::number(alpha) + " <</ca " + value + " /CA " + value + ">>";
        }
        resources += ">>";
    }
    beginObject(resourcesId);
    m_out += resources + ">>\nendobj\n";

    beginObject(pagesId);
    m_out += "<</Type /Pages /Count " + QByteArray::number(qulonglong(m_pages.size())) + " /Kids [";
    for (size_t i = 0; i < m_pages.size(); ++i)
        m_out += QByteArray::number(m_pages[i]) + (i % 10 == 9 ? " 0 R\n" : " 0 R ");
    m_out += "]>>\nendobj\n";

    beginObject(catalogId);
    m_out += "<</Type /Catalog /Pages 2 0 R>>\nendobj\n";

    // Adding 100 and dropping the first digit pads to two: 19800 seconds give hours 105 and
    // minutes 130, so +05'30'.
    const int offset = created.offsetFromUtc();
    const QByteArray zone = offset == 0 ? QByteArray("Z")
                                        : (offset < 0 ? "-" : "+")
            + QByteArray::number(std::abs(offset) / 3600 + 100).mid(1) + '\''
            + QByteArray::number(std::abs(offset) / 60 % 60 + 100).mid(1) + '\'';
    beginObject(infoId);
    m_out += "<</Producer (Kobu) /CreationDate (D:" + created.toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + zone
        + ")>>\nendobj\n";

    const qint64 xref = m_sent + m_out.size();
    m_out += "xref\n0 " + QByteArray::number(qulonglong(m_offsets.size())) + "\n0000000000 65535 f \n";
    // Entries must be exactly 20 bytes long, as readers compute their position. Adding ten
    // thousand million and dropping the leading 1 pads the offset to ten digits: 1234 becomes
    // 0000001234.
    for (size_t id = 1; id < m_offsets.size(); ++id)
        m_out += QByteArray::number(m_offsets[id] + 10000000000LL).mid(1) + " 00000 n \n";
    m_out += "trailer\n<</Size " + QByteArray::number(qulonglong(m_offsets.size()))
        + " /Root 1 0 R /Info 4 0 R>>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    // With a sink the remainder goes out here and the returned array is empty; without one it
    // holds the complete file.
    sendOut(0);
    return std::move(m_out);
}

} // namespace kobu
