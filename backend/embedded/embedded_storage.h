#pragma once

#include "backend/client/storage.h"

namespace kobu {

class EmbeddedBackend;

// Not built yet: uploads and removals refuse.
class EmbeddedStorage : public Storage {
    Q_OBJECT
public:
    explicit EmbeddedStorage(EmbeddedBackend& backend);

    QCoro::Task<QString> upload(const QString& bucket, const QString& path, const QByteArray& bytes,
                                const UploadOptions& options) override;
    QCoro::Task<> remove(const QString& bucket, const QStringList& paths) override;
    QString publicUrl(const QString& bucket, const QString& path) const override;

private:
    EmbeddedBackend& m_backend;
};

} // namespace kobu
