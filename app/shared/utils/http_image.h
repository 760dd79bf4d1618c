#pragma once

#include <QImage>
#include <QString>

#include <QCoro/QCoroTask>

namespace kobu {

// Fetches a picture for a document or receipt. Only http(s) addresses are
// fetched; anything else, a failure, a stall past the time-out or a body
// that is not a picture gives a null image.
QCoro::Task<QImage> fetchHttpImage(QString address, int timeoutMs = 5000);

} // namespace kobu
