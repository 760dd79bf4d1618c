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
        co_return false;
    }
    QCoro::Task<> print(QByteArray, QString) override
    {
        throw std::runtime_error(QObject::tr("Printing is not available here.").toStdString());
        co_return;
    }
};

DocumentShare* installed = nullptr;
DocumentShare* fallback = nullptr;

} // namespace

QCoro::Task<bool> DocumentShare::shareFile(QString path, QString suggestedFileName)
{
    co_return co_await share(readWholeFile(path), std::move(suggestedFileName));
}

DocumentShare& documentShare()
{
    static UnavailableDocumentShare unavailable;
    if (installed)
        return *installed;
    return fallback ? *fallback : unavailable;
}

void setDocumentShare(DocumentShare* share) { installed = share; }

void setDefaultDocumentShare(DocumentShare* share) { fallback = share; }

} // namespace kobu
