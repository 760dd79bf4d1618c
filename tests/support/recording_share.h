#pragma once

#include "platform/share/document_share.h"

#include <QList>

#include <utility>

namespace kobu::test {

// Keeps every shared document with its suggested file name; prints nothing.
class RecordingShare : public DocumentShare {
public:
    QList<std::pair<QByteArray, QString>> shared;
    QCoro::Task<> share(QByteArray bytes, QString suggestedFileName) override
    {
        shared << std::make_pair(bytes, suggestedFileName);
        co_return;
    }
    QCoro::Task<> print(QByteArray, QString) override { co_return; }
};

} // namespace kobu::test
