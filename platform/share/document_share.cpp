/*
 * Picks the share service that answers requests, and builds the optional share variants on the
 * share() each service implements.
 */
#include "platform/share/document_share.h"

#include "platform/file_saver.h"

#include <QObject>

#include <stdexcept>

namespace kobu {

namespace {

class UnavailableDocumentShare final : public DocumentShare {
public:
    QCoro::Task<bool> share(QByteArray, QString) override
    {
        throw std::runtime_error(QObject::tr("Sharing is not available here.").toStdString());
        // Never reached, but co_return makes this a coroutine, so the exception surfaces on
        // co_await, not at the call.
        co_return false;
    }
    QCoro::Task<> print(QByteArray, QString) override
    {
        throw std::runtime_error(QObject::tr("Printing is not available here.").toStdString());
        co_return;
    }
};

// Both objects must stay alive while set here, as documentShare() hands out references to them.
DocumentShare* installed = nullptr;
DocumentShare* fallback = nullptr;

} // namespace

QCoro::Task<bool> DocumentShare::shareFile(QString path, QString suggestedFileName)
{
    co_return co_await share(readWholeFile(path), std::move(suggestedFileName));
}

QCoro::Task<std::optional<QString>> DocumentShare::shareWithLocation(QByteArray bytes, QString suggestedFileName)
{
    // Awaited by name: g++ 12 mishandles a task made inside co_await.
    auto sharing = share(std::move(bytes), std::move(suggestedFileName));
    const bool shared = co_await std::move(sharing);
    // QString() still fills the optional, so callers detect a cancel with has_value(), not by an
    // empty text.
    if (shared)
        co_return QString();
    co_return std::nullopt;
}

DocumentShare& documentShare()
{
    // Static, so the returned reference outlives the call.
    static UnavailableDocumentShare unavailable;
    if (installed)
        return *installed;
    return fallback ? *fallback : unavailable;
}

void setDocumentShare(DocumentShare* share) { installed = share; }

void setDefaultDocumentShare(DocumentShare* share) { fallback = share; }

} // namespace kobu
