#include "proxy_server/RequestHead.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace cloakly;

namespace {

QByteArray requestLine(const QByteArray& header)
{
    return header.left(header.indexOf("\r\n"));
}

// The web server gets a path even when the absolute URL names none: an empty
// target or a bare query is no request line a server accepts.
TEST(RequestHead, DirectRequestLineAlwaysHasAPath)
{
    const struct {
        QByteArray request;
        QByteArray line;
    } cases[] = {
        {"GET http://example.com/a/b?c=1 HTTP/1.1\r\n", "GET /a/b?c=1 HTTP/1.1"},
        {"GET http://example.com HTTP/1.1\r\n", "GET / HTTP/1.1"},
        {"GET http://example.com:8080 HTTP/1.0\r\n", "GET / HTTP/1.0"},
        {"GET http://example.com?q=1 HTTP/1.1\r\n", "GET /?q=1 HTTP/1.1"},
        {"GET /already/origin HTTP/1.1\r\n", "GET /already/origin HTTP/1.1"},
        {"OPTIONS http://example.com HTTP/1.1\r\n", "OPTIONS * HTTP/1.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.constData());
        const RequestHead head = SplitRequestHead(QByteArray(c.request).append("Host: example.com\r\n\r\n"));
        const QByteArray header = DirectRequestHeader(head, SplitUrl(head.url), "example.com");
        EXPECT_EQ(requestLine(header), c.line);
    }
}

} // namespace
