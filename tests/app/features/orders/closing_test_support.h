#pragma once

#include "platform/share/document_share.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace kobu::test {

// Keeps every shared document.
class RecordingShare : public DocumentShare {
public:
    QList<std::pair<QByteArray, QString>> shared;

    QCoro::Task<> share(QByteArray bytes, QString suggestedFileName) override;
    QCoro::Task<> print(QByteArray, QString) override;
};

// Every page's text, whitespace simplified.
QString readPdfText(const QByteArray& bytes);

} // namespace kobu::test
