#include "net/HttpClient.h"

#include "net/HttpResponseParser.h"

#include <QNetworkProxy>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <optional>

namespace cloakly {

namespace {

static_assert(HttpResponseParser::kMaxHeaderBytes == HttpClient::kMaxHeaderBytes);

constexpr qint64 kReadBlockBytes = 64 * 1024;

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A header value set by the program must not end its line early.
QByteArray oneLine(QByteArray value)
{
    value.replace('\r', ' ');
    value.replace('\n', ' ');
    return value;
}

HttpClient::Error errorFor(HttpResponseParser::Error error)
{
    using E = HttpResponseParser::Error;
    switch (error) {
    case E::NoResponse:
        return HttpClient::ConnectFailed;
    case E::TooLarge:
        return HttpClient::TooLarge;
    case E::ShortBody:
        return HttpClient::ShortBody;
    default:
        return HttpClient::BadResponse;
    }
}

QString statusLine(const QByteArray& header)
{
    return QString::fromLatin1(header.left(header.indexOf('\n')).trimmed().left(200));
}

} // namespace

struct HttpClient::Private {
    // Where the current connection stands; the caller sees State.
    enum class Phase { Idle, Connecting, Tunnel, Handshake, Response };

    // What get() read from the public settings: a request runs on one set.
    struct Settings {
        QByteArray agent;
        QByteArray accept;
        QByteArray referer;
        bool noCache = true;
        QString proxyHost;
        quint16 proxyPort = 0;
        bool followRedirects = false;
        bool failOnErrorStatus = false;
        int connectTimeoutMs = 0;
        int idleTimeoutMs = 0;
        bool collectBody = true;
        qint64 maxBodyBytes = 0;
    };

    explicit Private(HttpClient* owner) : q(owner)
    {
        connectTimer.setSingleShot(true);
        idleTimer.setSingleShot(true);
        QObject::connect(&connectTimer, &QTimer::timeout, q, [this] {
            complete(ConnectTimeout, QStringLiteral("No connection within %1 ms").arg(settings.connectTimeoutMs));
        });
        QObject::connect(&idleTimer, &QTimer::timeout, q, [this] {
            complete(IdleTimeout, QStringLiteral("Nothing received for %1 ms").arg(settings.idleTimeoutMs));
        });
    }

    HttpClient* q;
    Settings settings;
    State state = State::Ready;
    Phase phase = Phase::Idle;
    bool busy = false;         // between get() and its end
    int pendingReports = 0;    // Aborted reports queued by abort()
    // Tells the running request from earlier ones: every get(), abort() and end
    // moves it on, so a queued step or a handler's re-entry sees it has gone stale.
    quint64 generation = 0;

    QUrl url;
    QString location;
    int redirects = 0;
    bool https = false;
    bool viaProxy = false;
    bool up = false;  // connected, and for https the handshake is done

    QSslSocket* socket = nullptr;
    std::optional<HttpResponseParser> parser;
    QTimer connectTimer;
    QTimer idleTimer;
    QList<QSslCertificate> extraCas;
    std::optional<QList<QSslCertificate>> caCertificates;  // system store plus extraCas, read once

    int status = 0;
    QByteArray header;
    QByteArray body;
    qint64 bodyBytes = 0;
    QString errorText;

    // True while the request that was running when the caller got control back
    // is still the one running.
    bool alive(const QPointer<HttpClient>& self, quint64 g) const { return self && generation == g; }

    // Emits when the state changes; false when a handler ended or replaced the request.
    bool setState(State next)
    {
        if (state == next)
            return true;
        state = next;
        const quint64 g = generation;
        QPointer<HttpClient> self(q);
        Q_EMIT q->stateChanged(next);
        return alive(self, g);
    }

    void start(quint64 g)
    {
        if (g != generation)
            return;
        const QPointer<HttpClient> self(q);
        Q_EMIT q->stateChanged(State::NotConnected);
        if (alive(self, g))
            hop();
    }

    // One connection for the current URL: the first, or one per redirect.
    void hop()
    {
        dropSocket();
        const QString scheme = url.scheme().toLower();
        https = scheme == QLatin1String("https");
        if (!url.isValid() || (scheme != QLatin1String("http") && !https) || url.host().isEmpty()) {
            complete(BadUrl, QStringLiteral("Not an http or https address: ") + location);
            return;
        }
        if (https && !QSslSocket::supportsSsl()) {
            complete(TlsFailed, QStringLiteral("TLS is not available on this system"));
            return;
        }
        viaProxy = !settings.proxyHost.isEmpty();
        up = false;
        body.clear();
        if (!setState(State::NotConnected))
            return;

        socket = new QSslSocket(q);
        // Only our own proxy setting applies, never one from the environment.
        socket->setProxy(QNetworkProxy::NoProxy);
        if (https)
            socket->setSslConfiguration(tlsConfiguration());
        QObject::connect(socket, &QAbstractSocket::stateChanged, q, [this](QAbstractSocket::SocketState s) {
            if (s == QAbstractSocket::HostLookupState)
                setState(State::Resolving);
            else if (s == QAbstractSocket::ConnectingState)
                setState(State::Resolved);
        });
        QObject::connect(socket, &QAbstractSocket::connected, q, [this] { onConnected(); });
        QObject::connect(socket, &QSslSocket::encrypted, q, [this] { onUp(); });
        QObject::connect(socket, &QIODevice::readyRead, q, [this] { onReadyRead(); });
        QObject::connect(socket, &QAbstractSocket::disconnected, q, [this] { onClosed(); });
        QObject::connect(socket, &QAbstractSocket::errorOccurred, q, [this](QAbstractSocket::SocketError e) {
            onError(e);
        });
        QObject::connect(socket, &QSslSocket::sslErrors, q, [this](const QList<QSslError>& errors) {
            QStringList texts;
            for (const QSslError& e : errors)
                texts << e.errorString();
            complete(TlsFailed, texts.join(QStringLiteral("; ")));
        });

        phase = Phase::Connecting;
        if (settings.connectTimeoutMs > 0)
            connectTimer.start(settings.connectTimeoutMs);
        // The socket reports its states from inside these calls; a handler may
        // end the request there, after which nothing here touches the socket.
        if (viaProxy) {
            socket->connectToHost(settings.proxyHost, settings.proxyPort);
        } else if (https) {
            socket->setPeerVerifyName(host());
            socket->connectToHostEncrypted(host(), port());
        } else {
            socket->connectToHost(host(), port());
        }
    }

    QSslConfiguration tlsConfiguration()
    {
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        // The added ones join the whole system store, listed explicitly: that
        // holds whether or not Qt still loads the store on demand once a list
        // is set. The store is read once per process (parsing it takes about
        // a sixth of a second).
        if (!extraCas.isEmpty()) {
            if (!caCertificates) {
                static const QList<QSslCertificate> systemStore = QSslConfiguration::systemCaCertificates();
                caCertificates = systemStore + extraCas;
            }
            config.setCaCertificates(*caCertificates);
        }
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        return config;
    }

    QString host() const { return url.host(QUrl::FullyEncoded); }
    quint16 defaultPort() const { return https ? 443 : 80; }
    quint16 port() const { return quint16(url.port(defaultPort())); }

    // The host as it stands in a Host line or URL: IPv6 literals in brackets.
    QByteArray hostText() const
    {
        const QByteArray name = host().toLatin1();
        return name.contains(':') ? '[' + name + ']' : name;
    }

    QByteArray hostHeader() const
    {
        return port() == defaultPort() ? hostText() : hostText() + ':' + QByteArray::number(port());
    }

    QByteArray originTarget() const
    {
        QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
        if (!target.startsWith('/'))
            target.prepend('/');
        return target;
    }

    void onConnected()
    {
        if (!setState(State::Connected))
            return;
        if (!https) {
            onUp();
        } else if (viaProxy) {
            const QByteArray authority = hostText() + ':' + QByteArray::number(port());
            phase = Phase::Tunnel;
            parser.emplace(-1, true);
            socket->write("CONNECT " + authority + " HTTP/1.0\r\nHost: " + authority + "\r\n\r\n");
        } else {
            phase = Phase::Handshake;
        }
    }

    // The connection is up (for https: encrypted): the request goes out.
    void onUp()
    {
        connectTimer.stop();
        up = true;
        touch();
        // A proxy is told the whole URL; a tunnel leads to the origin itself.
        const QByteArray target = viaProxy && !https ? "http://" + hostHeader() + originTarget() : originTarget();
        QByteArray request = "GET " + target + " HTTP/1.0\r\n";
        request += "Host: " + hostHeader() + "\r\n";
        request += "Accept: " + oneLine(settings.accept) + "\r\n";
        if (!settings.referer.isEmpty())
            request += "Referer: " + oneLine(settings.referer) + "\r\n";
        if (settings.noCache)
            request += "Pragma: no-cache\r\n";
        request += "User-Agent: " + oneLine(settings.agent) + "\r\n\r\n";
        phase = Phase::Response;
        parser.emplace(settings.collectBody ? settings.maxBodyBytes : -1);
        socket->write(request);
        setState(State::WaitingHeader);
    }

    // Each byte received holds the idle limit off.
    void touch()
    {
        if (up && settings.idleTimeoutMs > 0)
            idleTimer.start(settings.idleTimeoutMs);
    }

    void onReadyRead()
    {
        // Bounded pieces: a fast peer can queue megabytes, and one buffer of
        // that size per event costs more in fresh memory than it saves.
        const QPointer<HttpClient> self(q);
        const quint64 g = generation;
        while (socket && (phase == Phase::Tunnel || phase == Phase::Response)) {
            const QByteArray bytes = socket->read(kReadBlockBytes);
            if (bytes.isEmpty())
                return;
            touch();
            if (phase == Phase::Tunnel)
                tunnelAnswer(bytes);
            else
                response(bytes);
            if (!alive(self, g))
                return;
        }
    }

    void tunnelAnswer(const QByteArray& bytes)
    {
        const HttpResponseParser::Result r = parser->feed(bytes);
        if (r.status == HttpResponseParser::Status::NeedMore)
            return;
        const int code = parser->statusCode();
        if (r.status == HttpResponseParser::Status::Failed || code < 200 || code > 299) {
            const QString answer = r.status == HttpResponseParser::Status::Failed
                                       ? QString::fromLatin1(HttpResponseParser::errorText(parser->error()))
                                       : statusLine(parser->header());
            complete(ProxyRefused, QStringLiteral("The proxy refused the tunnel: ") + answer);
            return;
        }
        phase = Phase::Handshake;
        socket->setPeerVerifyName(host());
        socket->startClientEncryption();
    }

    void response(QByteArrayView bytes)
    {
        const QPointer<HttpClient> self(q);
        const quint64 g = generation;
        const HttpResponseParser::Result r = parser->feed(bytes);
        if (r.headerReady) {
            status = parser->statusCode();
            header = parser->header();
            const QByteArray target = parser->headerValue("Location");
            if (settings.followRedirects && isRedirect(status) && !target.isEmpty()) {
                redirect(target);
                return;
            }
            if (settings.failOnErrorStatus && status >= 400) {
                complete(ErrorStatus, QStringLiteral("The server answered ") + statusLine(header));
                return;
            }
            if (!setState(State::ReceivingBody))
                return;
            Q_EMIT q->documentBegin(status, header, parser->contentLength());
            if (!alive(self, g))
                return;
        }
        if (!r.body.isEmpty()) {
            bodyBytes += r.body.size();
            if (settings.collectBody)
                body += r.body;
            Q_EMIT q->documentData(r.body);
            if (!alive(self, g))
                return;
        }
        finishResponse(r.status);
    }

    void finishResponse(HttpResponseParser::Status s)
    {
        if (s == HttpResponseParser::Status::Complete) {
            const QPointer<HttpClient> self(q);
            const quint64 g = generation;
            Q_EMIT q->documentEnd();
            if (alive(self, g))
                complete(NoError, QString());
        } else if (s == HttpResponseParser::Status::Failed) {
            complete(errorFor(parser->error()), QString::fromLatin1(HttpResponseParser::errorText(parser->error())));
        }
    }

    void redirect(const QByteArray& target)
    {
        if (redirects >= kMaxRedirects) {
            complete(TooManyRedirects, QStringLiteral("More than %1 redirects").arg(kMaxRedirects));
            return;
        }
        ++redirects;
        url = url.resolved(QUrl::fromEncoded(target));
        location = url.toString();
        dropSocket();
        const QPointer<HttpClient> self(q);
        const quint64 g = generation;
        Q_EMIT q->locationChanged(location);
        if (alive(self, g))
            hop();
    }

    // The peer closed: what that means depends on how far the request got.
    void onClosed()
    {
        if (socket->bytesAvailable() > 0) {
            const quint64 g = generation;
            const QPointer<HttpClient> self(q);
            onReadyRead();
            if (!alive(self, g))
                return;
        }
        switch (phase) {
        case Phase::Idle:
            return;
        case Phase::Connecting:
            complete(ConnectFailed, QStringLiteral("The connection closed before it was up"));
            return;
        case Phase::Tunnel:
            complete(ProxyRefused, QStringLiteral("The proxy closed the connection instead of opening a tunnel"));
            return;
        case Phase::Handshake:
            complete(TlsFailed, QStringLiteral("The connection closed during the TLS handshake"));
            return;
        case Phase::Response:
            finishResponse(parser->finish().status);
            return;
        }
    }

    void onError(QAbstractSocket::SocketError error)
    {
        switch (error) {
        case QAbstractSocket::RemoteHostClosedError:
            onClosed();
            return;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            complete(TlsFailed, socket->errorString());
            return;
        case QAbstractSocket::SocketTimeoutError:
            if (!up) {
                complete(ConnectTimeout, socket->errorString());
                return;
            }
            break;
        default:
            break;
        }
        complete(ConnectFailed, socket->errorString());
    }

    // Lets go of the connection. The socket may be inside one of its own
    // signals, so it is only cut loose here and goes when the event loop
    // comes back (its destructor closes the connection).
    void dropSocket()
    {
        connectTimer.stop();
        idleTimer.stop();
        phase = Phase::Idle;
        if (!socket)
            return;
        QObject::disconnect(socket, nullptr, q, nullptr);
        socket->deleteLater();
        socket = nullptr;
    }

    // Ends the running request from the event loop.
    void complete(Error error, const QString& text)
    {
        if (!busy)
            return;
        dropSocket();
        busy = false;
        ++generation;
        errorText = text;
        const QPointer<HttpClient> self(q);
        state = State::Ready;
        Q_EMIT q->stateChanged(State::Ready);
        // Even when that handler already started the next request, this one
        // still owes its requestDone.
        if (self)
            Q_EMIT q->requestDone(error);
    }
};

HttpClient::HttpClient(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
}

HttpClient::~HttpClient()
{
    ++d->generation;
    d->dropSocket();
}

void HttpClient::addCaCertificates(const QList<QSslCertificate>& certificates)
{
    d->extraCas += certificates;
    d->caCertificates.reset();
}

void HttpClient::get(const QString& url)
{
    // One request at a time: a running one ends as if aborted, and its
    // requestDone comes first.
    if (d->busy)
        abort();
    ++d->generation;
    d->busy = true;
    d->settings = {agent, accept, referer, noCache, proxyHost, proxyPort, followRedirects, failOnErrorStatus,
                   connectTimeoutMs, idleTimeoutMs, collectBody, maxBodyBytes};
    d->url = QUrl(url);
    d->location = url;
    d->redirects = 0;
    d->status = 0;
    d->header.clear();
    d->body.clear();
    d->bodyBytes = 0;
    d->errorText.clear();
    d->state = State::NotConnected;
    // The caller is still inside this call: everything it hears comes later.
    QMetaObject::invokeMethod(this, [this, g = d->generation] { d->start(g); }, Qt::QueuedConnection);
}

void HttpClient::abort()
{
    if (!d->busy)
        return;
    d->dropSocket();
    d->busy = false;
    const quint64 g = ++d->generation;
    d->state = State::Aborting;
    d->errorText = QStringLiteral("Aborted");
    ++d->pendingReports;
    QMetaObject::invokeMethod(this, [this, g] {
        --d->pendingReports;
        const QPointer<HttpClient> self(this);
        // A get() since then has taken over the states; only the report is owed.
        if (g == d->generation) {
            Q_EMIT stateChanged(State::Aborting);
            if (!self)
                return;
            if (g == d->generation) {
                d->state = State::Ready;
                Q_EMIT stateChanged(State::Ready);
                if (!self)
                    return;
            }
        }
        Q_EMIT requestDone(Aborted);
    }, Qt::QueuedConnection);
}

bool HttpClient::isIdle() const
{
    return !d->busy && d->pendingReports == 0;
}

HttpClient::State HttpClient::state() const
{
    return d->state;
}

int HttpClient::statusCode() const
{
    return d->status;
}

QByteArray HttpClient::responseHeader() const
{
    return d->header;
}

QByteArray HttpClient::responseHeaderValue(QByteArrayView name) const
{
    return d->parser ? d->parser->headerValue(name) : QByteArray();
}

QByteArray HttpClient::body() const
{
    return d->body;
}

qint64 HttpClient::bodyBytes() const
{
    return d->bodyBytes;
}

QString HttpClient::location() const
{
    return d->location;
}

QString HttpClient::errorText() const
{
    return d->errorText;
}

} // namespace cloakly
