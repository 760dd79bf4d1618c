#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QImage;

namespace kobu {

enum class EscPosAlign { left = 0, center = 1, right = 2 };
enum class EscPosFont { a = 0, b = 1 };
enum class EscPosPaperSize { mm58, mm80 };

struct EscPosStyles {
    EscPosAlign align = EscPosAlign::left;
    bool bold = false;
    // No font leaves the printer's current font as it is.
    std::optional<EscPosFont> font;
    int width = 1; // character magnification, 1..8
    int height = 1;

    bool operator==(const EscPosStyles&) const = default;
};

// Produces ESC/POS commands and remembers the style it last sent, so each
// text line carries only the settings that change. Text is sent in Latin-1.
class EscPosGenerator {
public:
    explicit EscPosGenerator(EscPosPaperSize paperSize = EscPosPaperSize::mm80, int spaceBetweenRows = 5);

    EscPosPaperSize paperSize() const { return m_paperSize; }
    int spaceBetweenRows() const { return m_spaceBetweenRows; }
    const EscPosStyles& currentStyles() const { return m_current; }
    void setStyles(const EscPosStyles& styles) { m_current = styles; }

    QByteArray reset();
    // Prints the line as text only (see encodeEscPosText).
    QByteArray text(const QString& line, const EscPosStyles& styles = {});
    // The lines one under another in one style; the line breaks between
    // them are the only ones printed.
    QByteArray lines(const QStringList& lines, const EscPosStyles& styles = {});
    QByteArray feed(int lines);
    QByteArray emptyLines(int lines);
    QByteArray cut();
    // One GS v 0 raster of the picture, centred; dark pixels print.
    QByteArray imageRaster(const QImage& picture);

private:
    QByteArray switchTo(const EscPosStyles& styles);

    EscPosPaperSize m_paperSize;
    int m_spaceBetweenRows;
    EscPosStyles m_current;
};

// Latin-1 bytes of the text after the usual typographic substitutions; a
// character the printer's code page lacks becomes "?" rather than failing
// the whole receipt. Text from users or the store is never a command: C0
// controls, DEL and the C1 range print as "?", the white-space ones (tab,
// line and page breaks, carriage return, next line) as a space.
QByteArray encodeEscPosText(const QString& text);

} // namespace kobu
