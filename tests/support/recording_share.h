#pragma once

#include "backend/client/types.h"
#include "platform/share/document_share.h"

#include <QFuture>
#include <QList>
#include <QPromise>

#include <QCoro/QCoroFuture>

#include <utility>

namespace kobu::test {

// Keeps every shared document with its suggested file name; prints nothing.
// With failWith set, sharing fails with that text, as a Save As refused by
// the disk; with cancels set, the user cancels it: nothing is kept, only
// counted in cancelled; with hold set, a share stays open until gate is
// finished.
class RecordingShare : public DocumentShare {
public:
    QList<std::pair<QByteArray, QString>> shared;
    QString failWith;
    bool cancels = false;
    int cancelled = 0;
    bool hold = false;
    QPromise<void> gate;

    QCoro::Task<bool> share(QByteArray bytes, QString suggestedFileName) override
    {
        if (!failWith.isEmpty())
            throw BackendError(failWith);
        if (cancels) {
            ++cancelled;
            co_return false;
        }
        shared << std::make_pair(bytes, suggestedFileName);
        if (hold) {
            QFuture<void> released = gate.future();
            co_await std::move(released);
        }
        co_return true;
    }
    QCoro::Task<> print(QByteArray, QString) override { co_return; }
};

} // namespace kobu::test
