#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include <memory>

namespace cloakly {

// A small HTTP/1.0 client: one GET at a time, directly or through an HTTP
// proxy, http or https. It sends exactly
//   "GET " target " HTTP/1.0" CRLF
//   "Host: " host [":" port when not the scheme's default] CRLF
//   "Accept: " accept CRLF
//   ["Referer: " referer CRLF]
//   ["Pragma: no-cache" CRLF]
//   "User-Agent: " agent CRLF
//   CRLF
// with the target in origin form directly and as the absolute URL through a
// proxy; https through a proxy first sends "CONNECT host:port HTTP/1.0" with
// its Host line and then starts TLS inside the tunnel. Certificates are checked
// against the system's store plus the ones added with addCaCertificates().
//
// Every signal is emitted from the event loop, after the client's own step has
// returned: never inside get() or abort(). A request ends with exactly one
// requestDone; a handler of requestDone may start the next request.
class HttpClient : public QObject {
    Q_OBJECT
public:
    // The states a caller may show (the speed test's status texts follow them).
    enum class State { Ready, NotConnected, Connected, Resolving, Resolved, WaitingHeader, ReceivingBody, Aborting };
    Q_ENUM(State)

    // requestDone's error code; 0 is success.
    enum Error {
        NoError = 0,
        BadUrl,            // not an http or https URL with a host
        ConnectFailed,     // lookup or connection failed, or the peer closed before a response
        ConnectTimeout,    // no connection within connectTimeoutMs
        IdleTimeout,       // no byte for idleTimeoutMs
        Aborted,           // abort()
        BadResponse,       // not an HTTP response, or a header over 64 KiB
        ShortBody,         // the connection closed before Content-Length bytes
        TooLarge,          // the body passed maxBodyBytes while collected
        ErrorStatus,       // status 400 or more with failOnErrorStatus
        TooManyRedirects,  // more than 10
        TlsFailed,         // handshake or certificate failure
        ProxyRefused,      // the proxy answered CONNECT with anything but 2xx
    };
    Q_ENUM(Error)

    static constexpr const char* kDefaultAgent = "Mozilla/3.0 (compatible)";
    static constexpr const char* kDefaultAccept = "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*";
    static constexpr int kMaxHeaderBytes = 64 * 1024;
    static constexpr int kMaxRedirects = 10;

    explicit HttpClient(QObject* parent = nullptr);
    ~HttpClient() override;

    // Request settings, read when get() starts.
    QByteArray agent = kDefaultAgent;
    QByteArray accept = kDefaultAccept;
    QByteArray referer;  // empty: no Referer line
    bool noCache = true;
    QString proxyHost;  // empty: direct
    quint16 proxyPort = 0;
    bool followRedirects = false;    // 301, 302, 303, 307, 308; the proxy is kept
    bool failOnErrorStatus = false;  // status >= 400 ends the request with ErrorStatus
    int connectTimeoutMs = 30000;    // 0: no limit
    int idleTimeoutMs = 60000;       // 0: no limit
    bool collectBody = true;         // false: the body is only counted (documentData still raised)
    qint64 maxBodyBytes = 16 * 1024 * 1024;  // while collected
    void addCaCertificates(const QList<QSslCertificate>& certificates);

    void get(const QString& url);
    // Ends the running request (requestDone with Aborted follows); nothing when idle.
    void abort();
    bool isIdle() const;
    State state() const;

    // The last response: status code (0 before a header), header bytes with the
    // status line and the blank line, the body (when collected) and its size.
    int statusCode() const;
    QByteArray responseHeader() const;
    // A field of the last response's header, any letter case; empty when absent.
    QByteArray responseHeaderValue(QByteArrayView name) const;
    QByteArray body() const;
    qint64 bodyBytes() const;
    // Where the request went last (after redirects).
    QString location() const;
    // A readable text for the last error, empty after success.
    QString errorText() const;

Q_SIGNALS:
    void stateChanged(cloakly::HttpClient::State state);
    // length: the Content-Length, or -1 when the response gives none.
    void documentBegin(int status, const QByteArray& header, qint64 length);
    void documentData(const QByteArray& chunk);
    void documentEnd();
    void locationChanged(const QString& url);
    void requestDone(int error);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace cloakly
