/*
 * Reads a TrueType font held in memory and writes a smaller copy that keeps only the outlines of
 * the glyphs in use. The constructor checks the table directory against the buffer, then fills the
 * metrics, glyph offsets and character map that the other methods rely on; truncated data or a
 * lacking required table makes it throw. subset follows composite glyphs to their parts, rebuilds
 * the glyph tables from the stored bytes and assembles a new file with fresh checksums. Glyph ids
 * are the same in the copy, so text written with the original ids still matches.
 */
#include "app/shared/pdf/pdf_font.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace kobu {
namespace {

// Packs four characters big-endian, as tags stand in the font: "head" gives 0x68656164. The tag
// needs four characters, so shorter ones are padded with a space, as in "cvt ".
uint32_t tagOf(const char* tag)
{
    return uint32_t(uint8_t(tag[0])) << 24 | uint32_t(uint8_t(tag[1])) << 16 | uint32_t(uint8_t(tag[2])) << 8
        | uint32_t(uint8_t(tag[3]));
}

// Big-endian reads, bounded by the whole buffer rather than by one table. It borrows the bytes, so
// the array behind it must outlive it unchanged.
struct Reader {
    const uchar* data;
    size_t size;

    void need(size_t at, size_t count) const
    {
        // Compared by subtraction because at + count could wrap around. With size 10, at 8 and
        // count 4, 4 > 2 throws.
        if (at > size || count > size - at)
            throw std::runtime_error("The font file is cut short.");
    }
    uint16_t u16(size_t at) const
    {
        need(at, 2);
        return uint16_t(data[at] << 8 | data[at + 1]);
    }
    int16_t s16(size_t at) const { return int16_t(u16(at)); }
    uint32_t u32(size_t at) const
    {
        need(at, 4);
        return uint32_t(data[at]) << 24 | uint32_t(data[at + 1]) << 16 | uint32_t(data[at + 2]) << 8 | data[at + 3];
    }
};

void put16(QByteArray& out, uint16_t value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

void put32(QByteArray& out, uint32_t value)
{
    put16(out, uint16_t(value >> 16));
    put16(out, uint16_t(value & 0xFFFF));
}

// Overwrites bytes in place, where put16 appends; both bytes must already exist.
void set16(QByteArray& out, qsizetype at, uint16_t value)
{
    out[at] = char(value >> 8);
    out[at + 1] = char(value & 0xFF);
}

void set32(QByteArray& out, qsizetype at, uint32_t value)
{
    set16(out, at, uint16_t(value >> 16));
    set16(out, at + 2, uint16_t(value & 0xFFFF));
}

// Sums the data as big-endian 32-bit words modulo 2^32, with a short last word filled up with
// zeros: 12 34 56 78 9A gives 0x12345678 + 0x9A000000 = 0xAC345678.
uint32_t checksum(const QByteArray& data)
{
    uint32_t sum = 0;
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    for (qsizetype i = 0; i < data.size(); i += 4) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b)
            word = word << 8 | (i + b < data.size() ? bytes[i + b] : 0);
        sum += word;
    }
    return sum;
}

} // namespace

PdfFontFile::PdfFontFile(QByteArray data)
    : m_data(std::move(data))
{
    const Reader font {reinterpret_cast<const uchar*>(m_data.constData()), size_t(m_data.size())};
    const uint16_t count = font.u16(4);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t record = 12 + 16 * size_t(i);
        Table table {font.u32(record + 8), font.u32(record + 12)};
        // Each table's range is checked here once, so tableData and glyphRange can slice the
        // buffer without checking again.
        font.need(table.offset, table.length);
        m_tables.emplace_back(font.u32(record), table);
    }
    // Looked up only after the directory is complete, since table() returns pointers into m_tables
    // and adding entries may move them.
    const Table* head = this->table("head");
    const Table* hhea = this->table("hhea");
    const Table* hmtx = this->table("hmtx");
    const Table* maxp = this->table("maxp");
    const Table* loca = this->table("loca");
    if (!head || !hhea || !hmtx || !maxp || !loca || !this->table("glyf") || !this->table("cmap"))
        throw std::runtime_error("The font file is not a TrueType font.");
    m_unitsPerEm = std::max<int>(16, font.u16(head->offset + 18));
    xMin = font.s16(head->offset + 36);
    yMin = font.s16(head->offset + 38);
    xMax = font.s16(head->offset + 40);
    yMax = font.s16(head->offset + 42);
    const bool longLoca = font.s16(head->offset + 50) != 0;
    ascent = font.s16(hhea->offset + 4);
    descent = font.s16(hhea->offset + 6);
    capHeight = ascent;
    // The cap height exists only from version 2 of this table and ends at byte 90; otherwise the
    // ascent stands in for it.
    if (const Table* os2 = this->table("OS/2"); os2 && os2->length >= 90 && font.u16(os2->offset) >= 2)
        capHeight = font.s16(os2->offset + 88);
    if (const Table* post = this->table("post"); post && post->length >= 16) {
        // A signed 16.16 fixed-point number: 0xFFF40000 becomes -12.0.
        italicAngle = double(int32_t(font.u32(post->offset + 4))) / 65536.0;
        fixedPitch = font.u32(post->offset + 12) != 0;
    }

    const uint16_t glyphs = std::max<uint16_t>(1, font.u16(maxp->offset + 4));
    // Kept between 1 and the glyph count, so that metrics - 1 below is a valid index even when the
    // font states 0.
    const uint16_t metrics = std::clamp<uint16_t>(font.u16(hhea->offset + 34), 1, glyphs);
    m_advances.resize(glyphs);
    // Glyphs past the last full metric share its advance: with 3 metrics, glyph 7 reads entry 2,
    // at byte 8.
    for (uint16_t g = 0; g < glyphs; ++g)
        m_advances[g] = font.u16(hmtx->offset + 4 * size_t(std::min(g, uint16_t(metrics - 1))));
    // One entry more than there are glyphs, because a glyph ends where the next one starts.
    m_loca.resize(size_t(glyphs) + 1);
    // The short form stores half the offset, so a stored 150 means byte 300.
    for (size_t g = 0; g <= glyphs; ++g)
        m_loca[g] = longLoca ? font.u32(loca->offset + 4 * g) : 2 * uint32_t(font.u16(loca->offset + 2 * g));
    // Must follow the filling of m_advances, whose size is the limit for the glyph ids readCmap
    // accepts.
    readCmap();

    if (const Table* name = this->table("name")) {
        const uint16_t records = font.u16(name->offset + 2);
        const size_t strings = name->offset + font.u16(name->offset + 4);
        for (uint16_t i = 0; i < records && m_postScriptName.isEmpty(); ++i) {
            const size_t record = name->offset + 6 + 12 * size_t(i);
            // Name id 6 is the PostScript name. A record that yields no usable character leaves
            // the name empty, and the next one is tried.
            if (font.u16(record + 6) != 6)
                continue;
            const uint16_t platform = font.u16(record);
            const uint16_t length = font.u16(record + 8);
            const size_t at = strings + font.u16(record + 10);
            font.need(at, length);
            // Platforms 0 and 3 store UTF-16BE, so only the second byte of each pair is taken;
            // others are read byte by byte. The filter below then keeps printable ASCII without
            // the delimiters of PostScript and PDF syntax.
            const int step = platform == 3 || platform == 0 ? 2 : 1;
            for (size_t c = step - 1; c < length; c += step) {
                const char ch = char(font.data[at + c]);
                if (ch > ' ' && ch < 127 && !std::strchr("[](){}<>/%", ch))
                    m_postScriptName.append(ch);
            }
        }
    }
    if (m_postScriptName.isEmpty())
        m_postScriptName = "Font";
}

const PdfFontFile::Table* PdfFontFile::table(const char* tag) const
{
    const uint32_t wanted = tagOf(tag);
    for (const auto& [key, table] : m_tables)
        if (key == wanted)
            return &table;
    return nullptr;
}

QByteArray PdfFontFile::tableData(const char* tag) const
{
    const Table* found = table(tag);
    return found ? m_data.mid(found->offset, found->length) : QByteArray();
}

// Fills the map from characters to glyph ids, with 0, the missing glyph, for whatever the font
// does not map. A format 12 table is preferred because it also reaches characters above 0xFFFF;
// format 4 is read only without one. If neither is found, all characters stay at 0.
void PdfFontFile::readCmap()
{
    const Reader font {reinterpret_cast<const uchar*>(m_data.constData()), size_t(m_data.size())};
    const Table* cmap = table("cmap");
    m_bmp.assign(0x10000, 0);
    size_t format4 = 0;
    size_t format12 = 0;
    const uint16_t count = font.u16(cmap->offset + 2);
    for (uint16_t i = 0; i < count; ++i) {
        const size_t record = cmap->offset + 4 + 8 * size_t(i);
        const uint16_t platform = font.u16(record);
        const uint16_t encoding = font.u16(record + 2);
        const size_t at = cmap->offset + font.u32(record + 4);
        const uint16_t format = font.u16(at);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (unicode && format == 12 && !format12)
            format12 = at;
        if (unicode && format == 4 && !format4)
            format4 = at;
    }
    if (format12) {
        const uint32_t groups = font.u32(format12 + 12);
        for (uint32_t g = 0; g < groups; ++g) {
            const size_t group = format12 + 16 + 12 * size_t(g);
            const uint32_t first = font.u32(group);
            const uint32_t last = std::min<uint32_t>(font.u32(group + 4), 0x10FFFF);
            const uint32_t glyph = font.u32(group + 8);
            for (uint32_t c = first; c <= last && c >= first; ++c) {
                const uint32_t id = glyph + (c - first);
                // Ids rise with the characters, so the first one past the last glyph ends the
                // group.
                if (id >= m_advances.size())
                    break;
                if (c < 0x10000)
                    m_bmp[c] = uint16_t(id);
                else
                    m_supplementary.emplace(c, uint16_t(id));
            }
        }
        return;
    }
    if (!format4)
        return;
    const uint16_t segments = font.u16(format4 + 6) / 2;
    const size_t ends = format4 + 14;
    // The extra 2 skips a padding word between the end codes and the start codes.
    const size_t starts = ends + 2 * size_t(segments) + 2;
    const size_t deltas = starts + 2 * size_t(segments);
    const size_t ranges = deltas + 2 * size_t(segments);
    for (uint16_t s = 0; s < segments; ++s) {
        const uint16_t last = font.u16(ends + 2 * s);
        const uint16_t first = font.u16(starts + 2 * s);
        const uint16_t delta = font.u16(deltas + 2 * s);
        const size_t rangeAt = ranges + 2 * size_t(s);
        const uint16_t range = font.u16(rangeAt);
        // The counter is wider than last, so it can pass 0xFFFF; that code itself is left out, as
        // it only closes the segment list.
        for (uint32_t c = first; c <= last && c != 0xFFFF; ++c) {
            uint16_t glyph = 0;
            if (range == 0) {
                // The delta is added modulo 65536, which lets it act as a negative number: 0x41
                // with delta 0xFFE3 gives glyph 36.
                glyph = uint16_t(c + delta);
            } else {
                // The range value is a byte distance counted from its own position in the file,
                // not from the start of the table. A 0 found there means no glyph and gets no
                // delta.
                const size_t at = rangeAt + range + 2 * size_t(c - first);
                glyph = font.u16(at);
                if (glyph != 0)
                    glyph = uint16_t(glyph + delta);
            }
            m_bmp[c] = glyph < m_advances.size() ? glyph : 0;
        }
    }
}

// Place of a glyph's outline in m_data, and its length. Both offsets are held within the glyf
// table, and an end before the start gives length 0. The glyph must be below the glyph count, as
// m_loca is indexed unchecked.
std::pair<uint32_t, uint32_t> PdfFontFile::glyphRange(uint16_t glyph) const
{
    const Table* glyf = table("glyf");
    const uint32_t start = std::min(m_loca[glyph], glyf->length);
    const uint32_t end = std::clamp(m_loca[size_t(glyph) + 1], start, glyf->length);
    return {glyf->offset + start, end - start};
}

QByteArray PdfFontFile::subset(const std::vector<bool>& usedGlyphs) const
{
    const Reader font {reinterpret_cast<const uchar*>(m_data.constData()), size_t(m_data.size())};
    const size_t glyphs = m_advances.size();
    std::vector<bool> keep(glyphs, false);
    keep[0] = true;
    std::vector<uint16_t> pending;
    for (size_t g = 0; g < std::min(glyphs, usedGlyphs.size()); ++g)
        if (usedGlyphs[g] && !keep[g]) {
            keep[g] = true;
            pending.push_back(uint16_t(g));
        }
    // Glyph 0 is always kept, and the loop above skips it because it is already marked; it is
    // queued here so that its own parts are followed too.
    pending.push_back(0);
    // Composite glyphs draw other glyphs: those are kept too.
    while (!pending.empty()) {
        const uint16_t glyph = pending.back();
        pending.pop_back();
        const auto [at, length] = glyphRange(glyph);
        // A negative contour count marks a composite glyph; its parts start after the 10-byte
        // header. Simple and empty glyphs refer to no others.
        if (length < 10 || font.s16(at) >= 0)
            continue;
        size_t part = at + 10;
        while (part + 4 <= at + length) {
            const uint16_t flags = font.u16(part);
            const uint16_t component = font.u16(part + 2);
            // Queuing a glyph only when it is first marked also ends the walk if composites refer
            // to each other in a circle.
            if (component < glyphs && !keep[component]) {
                keep[component] = true;
                pending.push_back(component);
            }
            // A part's size depends on its flags: 4 bytes of flags and glyph id, 2 or 4 of
            // arguments, then 0, 2, 4 or 8 of scaling. Flags 0x0029 give 4 + 4 + 2 = 10 bytes,
            // with another part following.
            part += 4 + ((flags & 0x0001) ? 4 : 2);
            if (flags & 0x0008)
                part += 2;
            else if (flags & 0x0040)
                part += 4;
            else if (flags & 0x0080)
                part += 8;
            if (!(flags & 0x0020))
                break;
        }
    }

    QByteArray glyf;
    QByteArray loca;
    for (size_t g = 0; g < glyphs; ++g) {
        // The offset is written for dropped glyphs too, which makes them empty without renumbering
        // the rest. If glyph 0 takes 50 bytes, padded to 52, and glyph 1 is dropped, the offsets
        // begin 0, 52, 52.
        put32(loca, uint32_t(glyf.size()));
        if (!keep[g])
            continue;
        const auto [at, length] = glyphRange(uint16_t(g));
        glyf.append(m_data.constData() + at, length);
        while (glyf.size() % 4)
            glyf.append('\0');
    }
    put32(loca, uint32_t(glyf.size()));

    // Metrics of dropped glyphs are zeroed: the table keeps its shape and
    // packs to little.
    QByteArray hmtx = tableData("hmtx");
    const Table* hhea = table("hhea");
    const size_t metrics = std::clamp<size_t>(font.u16(hhea->offset + 34), 1, glyphs);
    for (size_t g = 0; g < glyphs; ++g) {
        if (keep[g])
            continue;
        // Full entries take 4 bytes, the later ones 2: with 3 metrics, glyph 5 lies at 4 * 3 + 2 *
        // 2 = 16.
        const qsizetype at = g < metrics ? qsizetype(4 * g) : qsizetype(4 * metrics + 2 * (g - metrics));
        const qsizetype width = g < metrics ? 4 : 2;
        if (at + width <= hmtx.size())
            std::fill(hmtx.begin() + at, hmtx.begin() + at + width, '\0');
    }
    QByteArray head = tableData("head");
    // The file's checksum field has to be zero while the sums are taken; the last step fills it
    // in.
    set32(head, 8, 0);
    set16(head, 50, 1); // long loca offsets
    QByteArray post = tableData("post").left(32);
    if (post.size() == 32) {
        set32(post, 0, 0x00030000); // no glyph names
    }
    // Listed in byte order of the tags, capitals first, as the directory must be sorted. Empty
    // tables are removed before they are counted.
    std::vector<std::pair<const char*, QByteArray>> tables {{"OS/2", tableData("OS/2")}, {"cvt ", tableData("cvt ")},
        {"fpgm", tableData("fpgm")}, {"glyf", glyf}, {"head", head}, {"hhea", tableData("hhea")},
        {"hmtx", hmtx}, {"loca", loca}, {"maxp", tableData("maxp")}, {"name", tableData("name")},
        {"post", post}, {"prep", tableData("prep")}};
    std::erase_if(tables, [](const auto& entry) { return entry.second.isEmpty(); });

    const uint16_t count = uint16_t(tables.size());
    uint16_t power = 1;
    uint16_t selector = 0;
    // Finds the largest power of two within the count, for the directory's search fields: 12
    // tables give power 8, selector 3 and a remainder of 12 * 16 - 8 * 16 = 64.
    while (power * 2 <= count) {
        power *= 2;
        ++selector;
    }
    QByteArray out;
    put32(out, 0x00010000);
    put16(out, count);
    put16(out, uint16_t(power * 16));
    put16(out, selector);
    put16(out, uint16_t(count * 16 - power * 16));
    uint32_t offset = 12 + 16 * uint32_t(count);
    qsizetype headAt = 0;
    for (const auto& [tag, data] : tables) {
        put32(out, tagOf(tag));
        put32(out, checksum(data));
        put32(out, offset);
        put32(out, uint32_t(data.size()));
        if (std::strcmp(tag, "head") == 0)
            headAt = offset;
        // Rounds up to a multiple of 4, so 50 becomes 52. This must agree with the padding written
        // below, or the directory would point to the wrong places.
        offset += uint32_t((data.size() + 3) & ~qsizetype(3));
    }
    for (const auto& [tag, data] : tables) {
        out.append(data);
        while (out.size() % 4)
            out.append('\0');
    }
    // Needs the complete, padded file. The unsigned difference makes the whole file sum to
    // 0xB1B0AFBA, while the directory keeps the head checksum taken with this field at zero.
    set32(out, headAt + 8, 0xB1B0AFBA - checksum(out));
    return out;
}

} // namespace kobu
