#pragma once

#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

// A picture turned into a square black-and-white bitmap of `box` pixels:
// scaled to fit, centred on white, transparency blended over white, and a
// pixel black when its luma is below 175. None for an empty picture.
std::optional<QImage> thermalPrinterLogoBitmap(const QImage& picture, int box);

// Box sizes: the restaurant's logo and the application's own.
int thermalPrinterLogoBox(const QString& paperSize);
int thermalPrinterAssetLogoBox(const QString& paperSize);

// The restaurant's logo fetched from an http(s) address; none for any other
// address, a failed or slow fetch, or bytes that are not a picture.
QCoro::Task<std::optional<QImage>> loadThermalPrinterLogoImage(QString imageAddress, QString paperSize);
QCoro::Task<std::optional<QImage>> loadThermalPrinterAssetLogoImage(QString paperSize);

// Where the application's logo is read from (the resource of its assets).
inline constexpr const char* thermalPrinterAssetLogoPath = ":/icons/generated_logo.png";

} // namespace kobu
