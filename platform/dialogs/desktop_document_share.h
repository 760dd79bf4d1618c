#pragma once

#include "platform/share/document_share.h"

#include <functional>

class QPrinter;

namespace kobu {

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

    QCoro::Task<bool> share(QByteArray bytes, QString suggestedFileName) override;
    QCoro::Task<bool> shareFile(QString path, QString suggestedFileName) override;
    QCoro::Task<std::optional<QString>> shareWithLocation(QByteArray bytes, QString suggestedFileName) override;
    QCoro::Task<> print(QByteArray pdfBytes, QString jobName) override;

private:
    Dialogs m_dialogs;
};

} // namespace kobu
