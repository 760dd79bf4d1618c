/*
 * Produces ESC/POS byte sequences for text, feeds, cuts and pictures, which the caller has to
 * send. m_current mirrors the style the printer is in, and switchTo sends the differences from it,
 * so the bytes must be printed in the order they were made, starting with reset. Text goes through
 * lines, which sets the style once and encodes each line so that no character in it can act as a
 * command.
 */
#include "app/shared/printer/escpos_generator.h"

#include <QImage>

#include <algorithm>

namespace kobu {

namespace {

// Packs a row of opaque black and white pixels, dark ones as set bits; false
// (and the row left for the grey conversion) when any pixel is another colour.
bool packTwoToneRow(const QRgb* pixels, int width, uchar* out)
{
    for (int byteIndex = 0; byteIndex * 8 < width; ++byteIndex) {
        uchar packed = 0;
        const int end = std::min(width, byteIndex * 8 + 8);
        for (int x = byteIndex * 8; x < end; ++x) {
            const QRgb pixel = pixels[x];
            // The leftmost pixel takes the highest bit: x = 10 sets 0x20 in the second byte. The
            // comparison includes alpha, so a transparent pixel sends the row to the grey
            // conversion.
            if (pixel == 0xFF000000u)
                packed |= uchar(0x80 >> (x - byteIndex * 8));
            else if (pixel != 0xFFFFFFFFu)
                return false;
        }
        out[byteIndex] = packed;
    }
    return true;
}

} // namespace

EscPosGenerator::EscPosGenerator(EscPosPaperSize paperSize, int spaceBetweenRows)
    : m_paperSize(paperSize)
    , m_spaceBetweenRows(spaceBetweenRows)
{
}

QByteArray EscPosGenerator::reset()
{
    // The fresh style has no font, so the next style that names one sends it.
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
    // The clamped sizes are what gets sent and recorded, so repeating an out-of-range request
    // sends nothing new. Width 2 and height 3 give the byte 0x12.
    const int width = std::clamp(styles.width, 1, 8);
    const int height = std::clamp(styles.height, 1, 8);
    if (width != m_current.width || height != m_current.height)
        bytes.append("\x1D\x21", 2).append(char(((width - 1) << 4) | (height - 1)));

    // A style without a font keeps the last known one on record; losing it would resend a font the
    // printer already has.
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
    return lines(QStringList {line}, styles);
}

QByteArray EscPosGenerator::lines(const QStringList& lines, const EscPosStyles& styles)
{
    QByteArray bytes("\x1B\x24\x00\x00", 4);
    bytes += switchTo(styles);
    for (const QString& line : lines) {
        bytes += encodeEscPosText(line);
        bytes.append('\n');
    }
    return bytes;
}

QByteArray EscPosGenerator::feed(int lines)
{
    // The count is one byte: 256 would be sent as 0, so anything outside 0 to 255 yields no
    // command.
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
    // The feeds move the last printed line past the cutter, which sits beyond the print head.
    return QByteArray(5, '\n') + QByteArray("\x1D\x56\x30", 3);
}

QByteArray EscPosGenerator::imageRaster(const QImage& picture)
{
    // Goes through switchTo so that the centring is recorded and the next left-aligned text
    // switches back.
    EscPosStyles centred = m_current;
    centred.align = EscPosAlign::center;
    centred.bold = false;
    centred.font.reset();
    QByteArray bytes = switchTo(centred);

    const int width = picture.width();
    const int height = picture.height();
    // Rounded up to whole bytes: 203 pixels take 26 bytes. The byte count and the height go out
    // low byte first, so a height of 280 is sent as 24 and 1.
    const int rowBytes = (width + 7) / 8;
    bytes.append("\x1D\x76\x30\x00", 4);
    bytes.append(char(rowBytes & 0xFF)).append(char((rowBytes >> 8) & 0xFF));
    bytes.append(char(height & 0xFF)).append(char((height >> 8) & 0xFF));
    const qsizetype header = bytes.size();
    bytes.resize(header + qsizetype(rowBytes) * height);
    // Taken after the resize, which may move the buffer. Each row is written in full below, as
    // resize leaves the new bytes unset.
    uchar* out = reinterpret_cast<uchar*>(bytes.data()) + header;

    // Logos arrive already black and white; their rows are packed straight
    // from the pixels, anything else goes through a grey conversion.
    const bool maybeTwoTone = picture.format() == QImage::Format_RGB32 || picture.format() == QImage::Format_ARGB32 ||
                              picture.format() == QImage::Format_ARGB32_Premultiplied;
    QImage grey;
    for (int y = 0; y < height; ++y, out += rowBytes) {
        if (maybeTwoTone && packTwoToneRow(reinterpret_cast<const QRgb*>(picture.constScanLine(y)), width, out))
            continue;
        // Converted at most once, for the first row that needs it.
        if (grey.isNull())
            grey = picture.convertToFormat(QImage::Format_Grayscale8);
        const uchar* line = grey.constScanLine(y);
        for (int byteIndex = 0; byteIndex < rowBytes; ++byteIndex) {
            uchar packed = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = byteIndex * 8 + bit;
                // Bits past the right edge stay clear and print as white.
                if (x < width && line[x] < 128)
                    packed |= uchar(0x80 >> bit);
            }
            out[byteIndex] = packed;
        }
    }
    return bytes;
}

QByteArray encodeEscPosText(const QString& text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // Full code points rather than UTF-16 units, so an emoji outside the basic plane prints one
    // "?" and not two. Each code point yields exactly one byte.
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
        case U'\t':
        case U'\n':
        case U'\v':
        case U'\f':
        case U'\r':
        case U'\u0085':
            bytes.append(' ');
            break;
        default:
            // A control byte would be a command to the printer (reset, cut,
            // open the drawer): only the builders send those.
            if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) {
                bytes.append('?');
                break;
            }
            bytes.append(code <= 0xFF ? char(code) : '?');
        }
    }
    return bytes;
}

} // namespace kobu
