#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

// The picture an imported menu file names, as bytes: an inline data image
// (Base64 after the first ","), or the body of an http(s) GET answered with a
// 2xx status within the connection time-out. Nothing else is read: a path
// of this computer in a file someone sent must never be opened. Bodies
// above the upload cap are refused before they are read whole. None on any
// failure.
QCoro::Task<std::optional<QByteArray>> fetchImportedImageBytes(QString reference, int timeoutMs = 8000);

// JPEG, PNG or WebP by the first bytes, the pictures uploads accept.
bool isUploadableImageBytes(const QByteArray& bytes);

} // namespace kobu
