#pragma once

#include <QByteArray>
#include <QStringList>

namespace kobu::test {

// What a receipt printer does with a job, read by the ESC/POS command
// grammar (not by our builders' code): the text it prints, line by line, and
// every command it meets, in order, with its parameters (a picture's or a QR
// code's data left out). Text is Latin-1.
struct EscPosPaper {
    QStringList lines;
    // "ESC @", "ESC a 1", "GS V 48", "GS ( k 49 80", "CR", "DLE DC4 1 0 1", ...
    QStringList commands;
    // The data of every QR code the printer was told to store.
    QStringList qrCodes;
    // Bytes no printer takes as text: control bytes outside a command, DEL
    // and the C1 range (as "0x1B ..."), and a command cut short by the end.
    QStringList strays;
};

EscPosPaper decodeEscPos(const QByteArray& bytes);

} // namespace kobu::test
