#pragma once

#include "backend/client/types.h"

#include <QObject>

#include <QCoro/QCoroTask>

namespace kobu {

struct UploadOptions {
    QString contentType = QStringLiteral("application/octet-stream");
    QString cacheControl = QStringLiteral("3600");
    bool upsert = false;
};

// Files in a bucket, served read-only at public URLs.
class Storage : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Gives the stored path.
    virtual QCoro::Task<QString> upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                        const UploadOptions& options) = 0;
    virtual QCoro::Task<> remove(const QString& bucket, const QStringList& paths) = 0;
    // A pure string function: no request is made.
    virtual QString publicUrl(const QString& bucket, const QString& path) const = 0;
};

} // namespace kobu
