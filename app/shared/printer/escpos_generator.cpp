#include "app/shared/printer/escpos_generator.h"

#include <QImage>

#include <algorithm>

namespace kobu {

EscPosGenerator::EscPosGenerator(EscPosPaperSize paperSize, int spaceBetweenRows)
    : m_paperSize(paperSize)
    , m_spaceBetweenRows(spaceBetweenRows)
{
}

QByteArray EscPosGenerator::reset()
{
    m_current = EscPosStyles();
    return QByteArray("\x1B\x40", 2);
}

QByteArray EscPosGenerator::switchTo(const EscPosStyles& styles)
{
    QByteArray bytes;
    if (styles.align != m_current.align)
        bytes.append("\x1B\x61", 2).append(char(styles.align));
    if (styles.bold != m_current.bold)
        bytes.append("\x1B\x45", 2).append(char(styles.bold ? 1 : 0));
    if (styles.font && styles.font != m_current.font)
        bytes.append("\x1B\x4D", 2).append(char(*styles.font));
    const int width = std::clamp(styles.width, 1, 8);
    const int height = std::clamp(styles.height, 1, 8);
    if (width != m_current.width || height != m_current.height)
        bytes.append("\x1D\x21", 2).append(char(((width - 1) << 4) | (height - 1)));

    const std::optional<EscPosFont> font = styles.font ? styles.font : m_current.font;
    m_current = styles;
    m_current.font = font;
    m_current.width = width;
    m_current.height = height;
    // Kanji mode would swallow Latin-1 bytes above 0x7F as double-byte codes.
    bytes.append("\x1C\x2E", 2);
    return bytes;
}

QByteArray EscPosGenerator::text(const QString& line, const EscPosStyles& styles)
{
    QByteArray bytes("\x1B\x24\x00\x00", 4);
    bytes += switchTo(styles);
    bytes += encodeEscPosText(line);
    bytes.append('\n');
    return bytes;
}

QByteArray EscPosGenerator::feed(int lines)
{
    if (lines < 0 || lines > 255)
        return {};
    return QByteArray("\x1B\x64", 2).append(char(lines));
}

QByteArray EscPosGenerator::emptyLines(int lines)
{
    return lines < 1 ? QByteArray() : QByteArray(lines, '\n');
}

QByteArray EscPosGenerator::cut()
{
    return QByteArray(5, '\n') + QByteArray("\x1D\x56\x30", 3);
}

QByteArray EscPosGenerator::imageRaster(const QImage& picture)
{
    EscPosStyles centred = m_current;
    centred.align = EscPosAlign::center;
    centred.bold = false;
    centred.font.reset();
    QByteArray bytes = switchTo(centred);

    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    const int rowBytes = (width + 7) / 8;
    bytes.append("\x1D\x76\x30\x00", 4);
    bytes.append(char(rowBytes & 0xFF)).append(char((rowBytes >> 8) & 0xFF));
    bytes.append(char(height & 0xFF)).append(char((height >> 8) & 0xFF));
    for (int y = 0; y < height; ++y) {
        const uchar* line = grey.constScanLine(y);
        for (int byteIndex = 0; byteIndex < rowBytes; ++byteIndex) {
            uchar packed = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byteIndex * 8 + bit;
                if (x < width && line[x] < 128)
                    packed |= uchar(0x80 >> bit);
            }
            bytes.append(char(packed));
        }
    }
    return bytes;
}

QByteArray encodeEscPosText(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const char32_t code : text.toUcs4()) {
        switch (code) {
        case U'\u2019':
        case U'\u00B4':
            bytes.append('\'');
            break;
        case U'\u00BB':
            bytes.append('"');
            break;
        case U'\u2022':
            bytes.append('.');
            break;
        default:
            bytes.append(code <= 0xFF ? char(code) : '?');
        }
    }
    return bytes;
}

} // namespace kobu
