/*
 * Turns the bytes of a request head into an HttpHead and builds the head of a response, without
 * touching a socket or keeping state. The server cuts a request at its blank line, parses it here,
 * and reads the body by the length and flags found.
 */
#include "backend/http/http_head.h"

#include <QList>

namespace kobu {

QByteArray httpReason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    }
    // An unlisted status still gets a phrase, so the status line stays complete.
    return "Error";
}

QByteArray httpResponseHead(int status, const QByteArray& contentType, qint64 length, bool close, const QByteArray& extra)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + httpReason(status) + "\r\n";
    head += "Content-Type: " + contentType + "\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    // Inserted as it is: a last line without its \r\n would run into the next header.
    head += extra;
    head += "X-Content-Type-Options: nosniff\r\n";
    // The second \r\n is the blank line that ends the head; the body must follow directly.
    head += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
    return head;
}

HttpHead parseHttpHead(const QByteArray& head)
{
    HttpHead request;
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // Splitting keeps empty parts, so a doubled space makes four and is refused.
    if (first.size() != 3 || !first.at(2).startsWith("HTTP/1."))
        return request;
    request.method = first.at(0);
    request.target = first.at(1);
    request.version = first.at(2);
    // Only the default of the version; a Connection header below may change it.
    request.close = request.version == "HTTP/1.0";
    bool lengthSeen = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty())
            continue;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return request;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // A repeated name keeps its last value.
        request.headers.insert(name, value);
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // A repeated length passes if equal: 5 and 5 is accepted, 5 and 7 is not.
            if (!ok || length < 0 || (lengthSeen && length != request.contentLength))
                return request;
            request.contentLength = length;
            lengthSeen = true;
        } else if (name == "transfer-encoding") {
            request.chunked = true;
        } else if (name == "connection") {
            const QByteArray option = value.toLower();
            if (option == "close")
                request.close = true;
            else if (option == "keep-alive")
                request.close = false;
        }
    }
    // Reached only when no line was refused; an early return leaves fields partly filled, so
    // callers test valid first.
    request.valid = true;
    return request;
}

} // namespace kobu
