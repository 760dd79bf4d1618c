/*
 * Decodes a print job into the text lines, commands, QR data and stray bytes a receipt printer
 * would meet. One loop looks at the byte at the current position and either adds it to the line
 * being built or hands over to the reader for its introducer, which works out how long the command
 * is. Both share the position, and whatever handles a byte must move it forward or stop the loop.
 * A wrong length would make a command's data read as text, so the lengths matter most here.
 */
#include "tests/support/escpos_reading.h"

#include <QString>

#include <algorithm>

namespace kobu::test {

namespace {

// Walks the bytes one command or character at a time.
class EscPosReader {
public:
    // Only a reference is kept, so the bytes must outlive the reader.
    explicit EscPosReader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }

    EscPosPaper read()
    {
        while (m_at < m_bytes.size() && !m_cutShort) {
            const uchar byte = at(0);
            switch (byte) {
            // A line feed ends the line even when it is empty, so blank feeds show up as empty
            // strings.
            case 0x0A:
                m_paper.lines << m_line;
                m_line.clear();
                ++m_at;
                break;
            case 0x09:
                single(QStringLiteral("HT"));
                break;
            case 0x0C:
                single(QStringLiteral("FF"));
                break;
            case 0x0D:
                single(QStringLiteral("CR"));
                break;
            case 0x18:
                single(QStringLiteral("CAN"));
                break;
            case 0x10:
                dle();
                break;
            case 0x1B:
                esc();
                break;
            case 0x1C:
                fs();
                break;
            case 0x1D:
                gs();
                break;
            default:
                // Bytes from 0xA0 up are not strays: they join the line as their Latin-1
                // characters.
                if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) {
                    m_paper.strays << hex(byte);
                } else {
                    m_line += QChar(byte);
                }
                ++m_at;
            }
        }
        // Text after the last line feed still counts as a line.
        if (!m_line.isEmpty())
            m_paper.lines << m_line;
        return m_paper;
    }

private:
    static QString hex(uchar byte) { return QStringLiteral("0x") + QString::number(byte, 16).toUpper().rightJustified(2, QLatin1Char('0')); }
    // The command's name: its introducer and its code, as a character where
    // it prints.
    static QString named(const char* introducer, uchar code)
    {
        // 0x40 after ESC gives "ESC @", while 0x0C gives "ESC 0x0C". A space is written as 0x20,
        // since it would not be seen in the name.
        return QLatin1String(introducer) + QLatin1Char(' ') + (code > 0x20 && code < 0x7F ? QString(QChar(code)) : hex(code));
    }
    // Gives 0 past the end, so callers can look ahead freely; the length check before a command is
    // accepted catches what is missing.
    uchar at(qsizetype offset) const
    {
        const qsizetype index = m_at + offset;
        return index < m_bytes.size() ? uchar(m_bytes.at(index)) : uchar(0);
    }
    // A command of `prefix` bytes named `name` followed by its `parameters`
    // (shown in decimal) and `data` bytes not shown.
    void command(const QString& name, int parameters, qsizetype data = 0, int prefix = 2)
    {
        // "ESC a" as the last two bytes needs a third, so it becomes the stray "ESC a cut short".
        // Reading ends there, as the rest cannot be told apart from parameters.
        if (m_at + prefix + parameters + data > m_bytes.size()) {
            m_paper.strays << name + QStringLiteral(" cut short");
            m_cutShort = true;
            return;
        }
        QString text = name;
        for (int i = 0; i < parameters; ++i)
            text += QLatin1Char(' ') + QString::number(at(prefix + i));
        m_paper.commands << text;
        m_at += prefix + parameters + data;
    }
    void single(const QString& name) { command(name, 0, 0, 1); }
    void unknown(const char* introducer)
    {
        m_paper.strays << named(introducer, at(1));
        // Skips the introducer alone, as the length is unknown. The next byte is read afresh: ESC
        // Z leaves the stray "ESC Z" and then prints "Z".
        ++m_at;
    }
    // Low byte first: 44 then 1 is 44 + 256 = 300.
    qsizetype word(qsizetype offset) const { return at(offset) + 256 * qsizetype(at(offset + 1)); }

    void dle()
    {
        // The length of DC4 depends on its function byte, which is counted among the parameters: 3
        // for functions 1 and 2, 8 for function 8.
        const uchar code = at(1);
        if (code == 0x04)
            command(QStringLiteral("DLE EOT"), 1);
        else if (code == 0x05)
            command(QStringLiteral("DLE ENQ"), 1);
        else if (code == 0x14 && (at(2) == 1 || at(2) == 2))
            command(QStringLiteral("DLE DC4"), 3); // a pulse (the drawer) or power off
        else if (code == 0x14 && at(2) == 8)
            command(QStringLiteral("DLE DC4"), 8);
        else
            unknown("DLE");
    }

    void esc()
    {
        const uchar code = at(1);
        const QString name = named("ESC", code);
        switch (code) {
        case '@':
        case '2':
        case '<':
        case 'L':
        case 'S':
        case 'i':
        case 'm':
        case 'v':
        case 0x0C:
            command(name, 0);
            return;
        case ' ':
        case '!':
        case '%':
        case '-':
        case '3':
        case '=':
        case '?':
        case 'E':
        case 'G':
        case 'J':
        case 'M':
        case 'R':
        case 'T':
        case 'V':
        case 'a':
        case 'd':
        case 'e':
        case 'r':
        case 't':
        case 'u':
        case '{':
            command(name, 1);
            return;
        case '$':
        case '\\':
        case 'c':
            command(name, 2);
            return;
        case 'p':
            command(name, 3); // the cash drawer's pulse
            return;
        case 'W':
            command(name, 8);
            return;
        // The width is in columns. Modes 0 and 1 send one byte per column, the others three: mode
        // 33 with 100 columns carries 300 bytes.
        case '*': {
            const qsizetype dots = word(3);
            command(name, 3, at(2) <= 1 ? dots : dots * 3);
            return;
        }
        case 'D': { // tab positions up to a NUL
            // For positions 8 and 16 the NUL is at offset 4, so the data is 3 bytes with the NUL.
            // Without a NUL the count runs one past the end and the command is cut short.
            qsizetype end = 2;
            while (m_at + end < m_bytes.size() && at(end) != 0)
                ++end;
            command(name, 0, end - 1);
            return;
        }
        default:
            unknown("ESC");
        }
    }

    void gs()
    {
        const uchar code = at(1);
        const QString name = named("GS", code);
        switch (code) {
        case ':':
            command(name, 0);
            return;
        case '!':
        case '/':
        case 'B':
        case 'H':
        case 'I':
        case 'T':
        case 'a':
        case 'b':
        case 'f':
        case 'h':
        case 'r':
        case 'w':
            command(name, 1);
            return;
        case '$':
        case 'L':
        case 'P':
        case 'W':
        case '\\':
            command(name, 2);
            return;
        case '^':
            command(name, 3);
            return;
        case 'V': {
            // These four modes cut at once; the others carry a feed amount as a second parameter.
            const uchar mode = at(2);
            command(name, mode == 0 || mode == 1 || mode == 48 || mode == 49 ? 1 : 2);
            return;
        }
        case '*':
            // Both sizes are in units of 8 dots: 3 by 2 gives 3 * 2 * 8 = 48 bytes.
            command(name, 2, qsizetype(at(2)) * at(3) * 8);
            return;
        case 'v': // raster picture: GS v 0 m xL xH yL yH, then its rows
            command(name, 6, word(4) * word(6));
            return;
        case '(': { // GS ( fn pL pH, then pL + 256 pH bytes
            const qsizetype length = word(3);
            // With no introducer the name starts with a space, which mid(1) drops, giving "GS (
            // k".
            const QString function = name + QLatin1Char(' ') + named("", at(2)).mid(1);
            // Bytes 49 and 80 select storing QR data. The length also counts these two and one
            // more parameter, so the data starts at offset 8 and is 3 bytes shorter.
            if (at(2) == 'k' && length >= 3 && at(5) == 49 && at(6) == 80)
                m_paper.qrCodes << QString::fromLatin1(m_bytes.mid(m_at + 8, length - 3));
            // The function and its first two bytes (cn fn); the rest is data.
            if (m_at + 5 + length > m_bytes.size()) {
                m_paper.strays << function + QStringLiteral(" cut short");
                m_cutShort = true;
                return;
            }
            QString text = function;
            for (qsizetype i = 0; i < std::min<qsizetype>(length, 2); ++i)
                text += QLatin1Char(' ') + QString::number(at(5 + i));
            m_paper.commands << text;
            m_at += 5 + length;
            return;
        }
        case 'k': { // bar code: data up to a NUL, or its length first
            const uchar system = at(2);
            // Systems up to 6 end in a NUL: "AB" puts it at offset 5, so 3 data bytes. Higher ones
            // give the data's length at offset 3.
            if (system <= 6) {
                qsizetype end = 3;
                while (m_at + end < m_bytes.size() && at(end) != 0)
                    ++end;
                command(name, 1, end - 2);
            } else {
                command(name, 2, at(3));
            }
            return;
        }
        default:
            unknown("GS");
        }
    }

    void fs()
    {
        const uchar code = at(1);
        const QString name = named("FS", code);
        switch (code) {
        case '&':
        case '.':
            command(name, 0);
            return;
        case '!':
        case '-':
        case 'C':
        case 'W':
            command(name, 1);
            return;
        case 'S':
        case 'p':
            command(name, 2);
            return;
        default:
            unknown("FS");
        }
    }

    const QByteArray& m_bytes;
    qsizetype m_at = 0;
    bool m_cutShort = false;
    QString m_line;
    EscPosPaper m_paper;
};

} // namespace

EscPosPaper decodeEscPos(const QByteArray& bytes)
{
    return EscPosReader(bytes).read();
}

} // namespace kobu::test
