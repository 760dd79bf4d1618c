#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <unordered_map>
#include <vector>

// A TrueType font read straight from its tables: glyph ids from the cmap,
// advances from hmtx, and a subset with only the glyphs a document drew.
namespace kobu {

class PdfFontFile {
public:
    // Throws when the data is not a TrueType (glyf) font.
    explicit PdfFontFile(QByteArray data);

    // 0 (.notdef) when the font has no glyph for the character.
    uint16_t glyph(char32_t character) const
    {
        if (character < m_bmp.size())
            return m_bmp[character];
        const auto found = m_supplementary.find(character);
        return found == m_supplementary.end() ? 0 : found->second;
    }
    // In font units.
    int advance(uint16_t glyph) const { return m_advances[glyph < m_advances.size() ? glyph : m_advances.size() - 1]; }
    int unitsPerEm() const { return m_unitsPerEm; }
    int glyphCount() const { return int(m_advances.size()); }
    const QByteArray& postScriptName() const { return m_postScriptName; }
    // Font box and vertical metrics in font units, for the font descriptor.
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int ascent = 0, descent = 0, capHeight = 0;
    bool fixedPitch = false;
    double italicAngle = 0;

    // The same font with every glyph outside `used` emptied (glyph ids are
    // kept; composite glyphs keep their parts), without layout tables.
    QByteArray subset(const std::vector<bool>& used) const;

private:
    struct Table {
        uint32_t offset = 0;
        uint32_t length = 0;
    };
    const Table* table(const char* tag) const;
    QByteArray tableData(const char* tag) const;
    void readCmap();
    std::pair<uint32_t, uint32_t> glyphRange(uint16_t glyph) const;

    QByteArray m_data;
    std::vector<std::pair<uint32_t, Table>> m_tables;
    std::vector<uint16_t> m_bmp;
    std::unordered_map<char32_t, uint16_t> m_supplementary;
    std::vector<uint16_t> m_advances;
    std::vector<uint32_t> m_loca;
    int m_unitsPerEm = 1000;
    QByteArray m_postScriptName;
};

} // namespace kobu
