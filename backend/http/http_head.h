#pragma once

#include <QByteArray>
#include <QHash>

namespace kobu {

// The request line and headers of one HTTP/1.1 request.
struct HttpHead {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QHash<QByteArray, QByteArray> headers; // names in lower case
    qint64 contentLength = 0;
    bool chunked = false;
    bool close = false;
    bool valid = false;
};

// Parses the head without its closing blank line; valid is false for
// anything malformed (a bad request line, a header without a name, two
// different lengths).
HttpHead parseHttpHead(const QByteArray& head);

QByteArray httpReason(int status);
// A response's status line and headers, always with nosniff; extra holds
// whole "Name: value\r\n" lines.
QByteArray httpResponseHead(int status, const QByteArray& contentType, qint64 length, bool close,
                            const QByteArray& extra = {});

} // namespace kobu
