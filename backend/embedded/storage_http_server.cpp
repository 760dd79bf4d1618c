/*
 * Answers GET and HEAD requests for stored objects over HTTP. The shared server core hands each
 * request to answer(), which checks the method, strips the URL prefix and awaits the lookup given
 * at construction. The open file it returns goes into the response, and refusals go out as short
 * plain text.
 */
#include "backend/embedded/storage_http_server.h"

namespace kobu {

namespace {

HttpResponse plainText(int status, const QByteArray& text)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/plain; charset=utf-8";
    response.body = text;
    return response;
}

} // namespace

StorageHttpServer::StorageHttpServer(QString urlPrefix, qint64 maximumBodyBytes, Lookup lookup, QObject* parent)
    : QObject(parent)
    , m_urlPrefix(std::move(urlPrefix))
    , m_lookup(std::move(lookup))
    , m_http(HttpRoutes{
          [this](HttpRequest request) { return answer(std::move(request)); },
          [maximumBodyBytes](const HttpRequest&) -> QCoro::Task<HttpBodyLimit> {
              co_return HttpBodyLimit{maximumBodyBytes, plainText(413, "The request body is too large."), false};
          },
          [](int status, const QString& message) { return plainText(status, message.toUtf8()); },
      })
{
    // Every caller is this machine, so only the total counts.
    const int total = HttpServer::ConnectionLimits().total;
    m_http.setConnectionLimits({total, total});
}

// Calling this again while listening returns true and keeps the current port, even when another
// one is asked for.
bool StorageHttpServer::listen(quint16 port)
{
    return m_http.isListening() || m_http.listen(QHostAddress::LocalHost, port, std::nullopt);
}

QCoro::Task<HttpResponse> StorageHttpServer::answer(HttpRequest request)
{
    if (request.method != "GET" && request.method != "HEAD")
        co_return plainText(405, "Method Not Allowed");
    // Starts as not found, so a path outside the prefix ends in the 404 below without a lookup.
    ServedObject object;
    if (request.path.startsWith(m_urlPrefix)) {
        try {
            object = co_await m_lookup(request.path.mid(m_urlPrefix.size()));
        } catch (const std::exception&) {
            // A lookup that throws is answered with the same 404 as a missing object.
            object = ServedObject();
        }
    }
    if (!object.found)
        co_return plainText(404, "Object not found");
    HttpResponse response;
    response.contentType = object.contentType;
    response.file = std::move(object.file);
    response.fileBytes = object.size;
    // An object that keeps the default age gives "Cache-Control: max-age=3600"; the line brings
    // its own CRLF.
    response.extraHeaders = "Cache-Control: max-age=" + QByteArray::number(object.maxAgeSeconds) + "\r\n";
    co_return response;
}

} // namespace kobu
