#include "backend/embedded/embedded_storage.h"

#include "backend/embedded/embedded_backend.h"
#include "backend/embedded/next_turn.h"

namespace kobu {

EmbeddedStorage::EmbeddedStorage(EmbeddedBackend& backend)
    : Storage(&backend)
    , m_backend(backend)
{
}

QCoro::Task<QString> EmbeddedStorage::upload(const QString&, const QString&, const QByteArray&, const UploadOptions&)
{
    co_await nextTurn();
    throw BackendError(QStringLiteral("Uploading files is not available in this build yet."), QString::fromLatin1(errorcode::refused));
}

QCoro::Task<> EmbeddedStorage::remove(const QString&, const QStringList&)
{
    co_await nextTurn();
    throw BackendError(QStringLiteral("Removing files is not available in this build yet."), QString::fromLatin1(errorcode::refused));
}

QString EmbeddedStorage::publicUrl(const QString&, const QString&) const { return {}; }

} // namespace kobu
