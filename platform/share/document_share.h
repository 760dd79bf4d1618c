#pragma once

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class QPrinter;

namespace kobu {

// How finished documents leave the application: shared as a file, or
// printed. Failures are thrown as std::runtime_error with a message for
// the user; the user cancelling a dialog is not a failure.
class DocumentShare {
public:
    virtual ~DocumentShare() = default;
    // Completes when the share action has returned.
    virtual QCoro::Task<> share(QByteArray bytes, QString suggestedFileName) = 0;
    virtual QCoro::Task<> print(QByteArray pdfBytes, QString jobName) = 0;
};

// A Save As dialog writing the bytes where the user chooses; the system
// print dialog with the pages rendered by Qt Pdf.
class DesktopDocumentShare final : public DocumentShare {
public:
    // The two dialogs; tests replace them to run the rest without a user.
    struct Dialogs {
        // The chosen path, or empty when cancelled.
        std::function<QString(const QString& suggestedPath)> saveAs;
        // Sets up the printer; false when cancelled.
        std::function<bool(QPrinter& printer, int pageCount)> print;
    };

    DesktopDocumentShare();
    explicit DesktopDocumentShare(Dialogs dialogs);

    QCoro::Task<> share(QByteArray bytes, QString suggestedFileName) override;
    QCoro::Task<> print(QByteArray pdfBytes, QString jobName) override;

private:
    Dialogs m_dialogs;
};

DocumentShare& documentShare();
// Installs a share service (not owned); nullptr restores the desktop one.
void setDocumentShare(DocumentShare* share);

} // namespace kobu
