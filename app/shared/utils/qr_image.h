#pragma once

#include <QImage>
#include <QString>

namespace kobu {

// The text as a QR code: black modules on white with a quiet zone of two
// modules, each module `scale` pixels square; with side above 0, the
// largest scale (at least 1) whose image fits that side instead. A null
// image when the text cannot be encoded. Medium error correction unless
// asked for low (fewer, larger modules for a printed poster).
enum class QrErrorCorrection { Low, Medium };
QImage kobuQrCodeImage(const QString& text, int scale, int side = 0,
                       QrErrorCorrection correction = QrErrorCorrection::Medium);

} // namespace kobu
