#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

namespace kobu {

// A picture ready for upload.
struct CompressedMenuImage {
    QByteArray bytes;
    QString contentType;
    QString extension;
    qint64 originalBytes = 0;
};

// Files above this size are refused before they are decoded.
inline constexpr qint64 kMaxMenuImageBytes = 15 * 1024 * 1024;

// Upright, shrunk to fit 1600 x 900 (never enlarged) and re-encoded as JPEG
// at quality 82. Decoding runs off the UI thread. Fails with the message the
// user sees.
QCoro::Task<CompressedMenuImage> compressMenuImageBytes(QByteArray bytes);
// The same work on the calling thread.
CompressedMenuImage compressMenuImageBytesNow(const QByteArray& bytes);

} // namespace kobu
