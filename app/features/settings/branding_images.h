#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kobu {

// The three branding pictures and how each is stored.
struct BrandingImageKind {
    QString key;          // "banner", "logo", "billLogo"
    QString label;        // "Banner", "Logo", "Bill logo"
    QString column;       // the branding column holding its address
    int maxWidth = 0;
    int maxHeight = 0;
    bool pngMayStayPng = false;
    int jpegQuality = 0;
};

// The kind of a key; none for an unknown key.
std::optional<BrandingImageKind> brandingImageKind(const QString& key);

// A picked file made ready for upload.
struct CompressedBrandingImage {
    QByteArray bytes;
    QString contentType;
    QString extension;
    qsizetype originalByteCount = 0;
    int width = 0;
    int height = 0;
};

// Files above either limit are refused before their pixels are decoded.
inline constexpr qsizetype kBrandingImageMaxBytes = 15 * 1024 * 1024;
inline constexpr qint64 kBrandingImageMaxPixels = 50'000'000;

// Decodes, turns upright, shrinks within the kind's box (never enlarges)
// and re-encodes: PNG for a ".png" file where the kind allows it, else
// JPEG at the kind's quality. Throws with the message shown to the user.
CompressedBrandingImage compressBrandingImage(const QByteArray& bytes, const QString& fileName, const BrandingImageKind& kind);

// "<restaurant>/branding/<segment>/<epoch ms>.<extension>".
QString brandingImagePath(const QString& restaurantId, const BrandingImageKind& kind, qint64 epochMs, const QString& extension);

// "Image compressed and uploaded to Storage. 512 KB -> 120 KB."
QString brandingUploadSizeNotice(qsizetype pickedBytes, qsizetype encodedBytes);

} // namespace kobu
