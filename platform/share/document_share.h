#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace kobu {

// How finished documents leave the application: shared as a file, or
// printed. Failures are thrown as std::runtime_error with a message for
// the user; the user cancelling a dialog is not a failure, but nothing
// was shared then.
class DocumentShare {
public:
    virtual ~DocumentShare() = default;
    // Completes when the share action has returned: true once the document
    // was shared (saved), false when the user cancelled.
    virtual QCoro::Task<bool> share(QByteArray bytes, QString suggestedFileName) = 0;
    // The same for a file already written at `path` (left where it is), so
    // that a long report is never held whole; by default it is read and
    // shared as bytes.
    virtual QCoro::Task<bool> shareFile(QString path, QString suggestedFileName);
    // The same share, telling where the document went: nothing when the
    // user cancelled; the saved file's path, or an empty text where the
    // service cannot tell (by default it cannot).
    virtual QCoro::Task<std::optional<QString>> shareWithLocation(QByteArray bytes, QString suggestedFileName);
    virtual QCoro::Task<> print(QByteArray pdfBytes, QString jobName) = 0;
};

// The installed service, else the default one; without either, every
// request fails with a message.
DocumentShare& documentShare();
// Installs a share service (not owned); nullptr restores the default.
void setDocumentShare(DocumentShare* share);
// The service used when none is installed: the desktop dialogs set theirs
// (platform/dialogs), so this library never links the widget toolkit.
void setDefaultDocumentShare(DocumentShare* share);

} // namespace kobu
