#include "support/ProxyFarm.h"

#include "analysis/JudgePage.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace cloakly::test {

namespace {

using Behaviour = ProxyFarm::Behaviour;

// Socket buffers and writes go in blocks of this size; it also bounds what a
// socket holds unread, so a peer that floods cannot grow the farm.
constexpr qint64 kChunk = 64 * 1024;
constexpr qsizetype kMaxHeadBytes = 64 * 1024;
// Reading from one side of a relay pauses while this much waits for the other.
constexpr qint64 kMaxQueued = 256 * 1024;
// A closed-for-writing connection whose peer never hangs up is dropped then.
constexpr int kLingerMs = 10000;
constexpr qsizetype kGarbageBytes = 4096;
constexpr quint32 kFirstAddress = 0x7f000001;  // 127.0.0.1
constexpr quint32 kLastAddress = 0x7ffffffe;   // 127.255.255.254

struct NameRow {
    Behaviour behaviour;
    const char* name;
};

constexpr NameRow kNames[] = {
    {Behaviour::Anonymous, "anonymous"},
    {Behaviour::ForwardedForLast, "forwarded-last"},
    {Behaviour::ForwardedForFirst, "forwarded-first"},
    {Behaviour::LowerCaseHeaders, "lower-case"},
    {Behaviour::Refused, "refused"},
    {Behaviour::Silent, "silent"},
    {Behaviour::Delayed, "delayed"},
    {Behaviour::MarkerThenStall, "marker-stall"},
    {Behaviour::EndlessBody, "endless-body"},
    {Behaviour::ConnectRefused, "connect-refused"},
    {Behaviour::ConnectSplit200, "connect-split"},
    {Behaviour::Garbage, "garbage"},
    {Behaviour::EndlessHeader, "endless-header"},
    {Behaviour::BadStatus, "bad-status"},
};

constexpr char kEstablished[] = "HTTP/1.0 200 Connection established\r\n\r\n";
// ConnectSplit200 cuts its status line here: a client that keeps only its last
// read sees "00 Connection established" and no status.
constexpr qsizetype kSplitAt = 10;  // "HTTP/1.0 2"

struct RequestHead {
    QByteArray method;
    QByteArray target;
    QByteArray version;
    QList<QByteArray> lines;  // header lines without their line ends
    qsizetype size = 0;       // bytes up to and with the blank line
};

// The request head at the start of bytes; nothing while it is incomplete. Lines
// may end in CR LF or LF.
std::optional<RequestHead> parseHead(const QByteArray& bytes)
{
    RequestHead head;
    QByteArray requestLine;
    bool first = true;
    for (qsizetype pos = 0;;) {
        const qsizetype lf = bytes.indexOf('\n', pos);
        if (lf < 0)
            return std::nullopt;
        QByteArray line = bytes.mid(pos, lf - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = lf + 1;
        if (first) {
            requestLine = line;
            first = false;
        } else if (line.isEmpty()) {
            head.size = pos;
            break;
        } else {
            head.lines << line;
        }
    }
    const QList<QByteArray> words = requestLine.simplified().split(' ');
    head.method = words.value(0);
    head.target = words.value(1);
    head.version = words.value(2, "HTTP/1.0");
    return head;
}

struct Target {
    QHostAddress address;
    quint16 port = 0;
};

// "host:port" of a loopback host; anything else is refused so that no request
// leaves this machine through the farm.
std::optional<Target> loopbackTarget(QByteArray authority, quint16 defaultPort)
{
    authority = authority.mid(authority.lastIndexOf('@') + 1);
    QByteArray host;
    QByteArray portText;
    if (authority.startsWith('[')) {
        const qsizetype close = authority.indexOf(']');
        if (close < 0)
            return std::nullopt;
        host = authority.mid(1, close - 1);
        const QByteArray rest = authority.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':'))
            return std::nullopt;
        portText = rest.mid(1);
    } else {
        const qsizetype colon = authority.lastIndexOf(':');
        host = colon < 0 ? authority : authority.left(colon);
        portText = colon < 0 ? QByteArray() : authority.mid(colon + 1);
    }
    Target target;
    target.port = defaultPort;
    if (!portText.isEmpty()) {
        bool ok = false;
        target.port = portText.toUShort(&ok);
        if (!ok)
            return std::nullopt;
    }
    if (target.port == 0)
        return std::nullopt;
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        target.address = QHostAddress(QHostAddress::LocalHost);
    else if (!target.address.setAddress(QString::fromLatin1(host)) || !target.address.isLoopback())
        return std::nullopt;
    return target;
}

struct AbsoluteUrl {
    std::optional<Target> target;  // none: not a loopback host and port
    QByteArray path;               // origin form
};

// Nothing when url is not an absolute "http://" URL.
std::optional<AbsoluteUrl> absoluteUrl(const QByteArray& url)
{
    if (url.left(7).compare("http://", Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QByteArray rest = url.mid(7);
    rest.truncate(rest.indexOf('#') < 0 ? rest.size() : rest.indexOf('#'));
    qsizetype end = rest.size();
    for (const char c : {'/', '?'}) {
        const qsizetype at = rest.indexOf(c);
        if (at >= 0 && at < end)
            end = at;
    }
    AbsoluteUrl split{loopbackTarget(rest.left(end), 80), rest.mid(end)};
    if (!split.path.startsWith('/'))
        split.path.prepend('/');
    return split;
}

QByteArray forwardedRequest(const RequestHead& head, const QByteArray& path, Behaviour behaviour,
                            const QByteArray& clientAddress)
{
    QList<QByteArray> lines;
    for (const QByteArray& line : head.lines) {
        const QByteArray name = line.left(line.indexOf(':')).trimmed().toLower();
        // Hop-by-hop: this hop always closes after one answer.
        if (name == "connection" || name == "proxy-connection")
            continue;
        lines << line;
    }
    lines << "Connection: close";
    const QByteArray forwardedFor = "X-Forwarded-For: " + clientAddress;
    if (behaviour == Behaviour::ForwardedForFirst)
        lines.prepend(forwardedFor);
    else if (behaviour == Behaviour::ForwardedForLast || behaviour == Behaviour::LowerCaseHeaders)
        lines << forwardedFor;
    QByteArray out = head.method + ' ' + path + ' ' + head.version + "\r\n";
    for (QByteArray& line : lines) {
        const qsizetype colon = line.indexOf(':');
        if (behaviour == Behaviour::LowerCaseHeaders && colon > 0)
            line = line.left(colon).toLower() + line.mid(colon);
        out += line + "\r\n";
    }
    return out + "\r\n";
}

const QByteArray& headerFiller()
{
    static const QByteArray filler = QByteArray("X-Filler: " + QByteArray(52, 'a') + "\r\n").repeated(1024);
    return filler;
}

const QByteArray& bodyFiller()
{
    static const QByteArray filler = QByteArray(QByteArray(63, 'x') + '\n').repeated(1024);
    return filler;
}

QByteArray garbage(quint32 seed)
{
    QRandomGenerator generator(seed);
    QByteArray bytes(kGarbageBytes, Qt::Uninitialized);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / qsizetype(sizeof(quint32)));
    return bytes;
}

struct SessionSetup {
    Behaviour behaviour;
    int delayMs;
    int splitPauseMs;
    quint32 seed;
    ProxyFarm::Counters* counters;
    int* open;
};

// One client connection of a proxy and, while it relays, its connection to
// the target. Every handler checks the state first: either peer may vanish at
// any moment, and sockets still signal while the object waits for deletion.
class Session : public QObject {
public:
    Session(QTcpSocket* client, const SessionSetup& setup, QObject* parent)
        : QObject(parent)
        , m_client(client)
        , m_setup(setup)
    {
        ++*m_setup.open;
        m_client->setParent(this);
        m_client->setReadBufferSize(kChunk);
        connect(m_client, &QTcpSocket::readyRead, this, [this] { onClientReadable(); });
        connect(m_client, &QTcpSocket::bytesWritten, this, [this] { onClientWritten(); });
        connect(m_client, &QTcpSocket::disconnected, this, [this] { finish(); });
        // A reset may come without disconnected(); the client is gone either way.
        connect(m_client, &QTcpSocket::errorOccurred, this, [this] { finish(); });
        if (m_setup.behaviour == Behaviour::Silent) {
            m_state = State::Discard;
        } else if (m_setup.delayMs > 0) {
            m_waiting = true;
            QTimer::singleShot(m_setup.delayMs, this, [this] {
                m_waiting = false;
                onClientReadable();
            });
        }
    }

    ~Session() override { --*m_setup.open; }

private:
    enum class State {
        Head,        // collecting the request head
        Connecting,  // to the target
        Splitting,   // between the two halves of a split status line
        Relay,       // bytes both ways
        Discard,     // reading and dropping, answering nothing more
        Stream,      // writing filler for ever
        Closing,     // answer queued, then half-close and wait for the peer
        Done,
    };

    void onClientReadable()
    {
        switch (m_state) {
        case State::Head:
            readHead();
            break;
        case State::Relay:
            relayUp();
            break;
        case State::Discard:
        case State::Stream:
        case State::Closing:
            m_client->skip(m_client->bytesAvailable());
            break;
        case State::Connecting:  // kept in the socket's bounded buffer until the target answers
        case State::Splitting:
        case State::Done:
            break;
        }
    }

    void onClientWritten()
    {
        switch (m_state) {
        case State::Relay:
            relayDown();
            break;
        case State::Stream:
            feed();
            break;
        case State::Closing:
            if (!m_shutDown && m_client->bytesToWrite() == 0)
                shutDownClient();
            break;
        default:
            break;
        }
    }

    void readHead()
    {
        if (m_waiting)
            return;  // the bytes wait in the socket, whose buffer is bounded
        // Through a small buffer: readAll() would leave each session holding a
        // socket-sized block for a head of a hundred bytes.
        char block[4096];
        for (qint64 n; (n = m_client->read(block, sizeof block)) > 0;)
            m_in.append(block, n);
        const std::optional<RequestHead> head = parseHead(m_in);
        if (!head) {
            if (m_in.size() > kMaxHeadBytes)
                finish();
            return;
        }
        m_in.remove(0, head->size);  // what follows the head goes to the target
        act(*head);
    }

    void act(const RequestHead& head)
    {
        switch (m_setup.behaviour) {
        case Behaviour::Garbage:
            answerAndClose(garbage(m_setup.seed));
            return;
        case Behaviour::BadStatus:
            answerAndClose("HTTP/1.1 2000 OK\r\n\r\n");
            return;
        case Behaviour::EndlessHeader:
            startStream("HTTP/1.0 200 OK\r\n", headerFiller());
            return;
        default:
            break;
        }
        if (head.method == "CONNECT")
            tunnel(head);
        else
            forward(head);
    }

    void tunnel(const RequestHead& head)
    {
        ++m_setup.counters->tunnels;
        if (m_setup.behaviour == Behaviour::ConnectRefused) {
            answerAndClose("HTTP/1.0 403 Forbidden\r\n\r\n");
            return;
        }
        const std::optional<Target> target = loopbackTarget(head.target, 0);
        if (!target) {
            ++m_setup.counters->refusedTargets;
            answerAndClose("HTTP/1.0 502 Bad Gateway\r\n\r\n");
            return;
        }
        m_tunnel = true;
        connectTo(*target);
    }

    void forward(const RequestHead& head)
    {
        const auto url = absoluteUrl(head.target);
        if (!url) {
            answerAndClose("HTTP/1.0 400 Bad Request\r\n\r\n");
            return;
        }
        ++m_setup.counters->forwards;
        switch (m_setup.behaviour) {
        case Behaviour::MarkerThenStall:
            m_client->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 10000000\r\n\r\n");
            m_client->write(kJudgeMarker);
            m_state = State::Discard;
            return;
        case Behaviour::EndlessBody:
            startStream("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n", bodyFiller());
            return;
        default:
            break;
        }
        if (!url->target) {
            ++m_setup.counters->refusedTargets;
            answerAndClose("HTTP/1.0 502 Bad Gateway\r\n\r\n");
            return;
        }
        m_in.prepend(forwardedRequest(head, url->path, m_setup.behaviour,
                                      m_client->peerAddress().toString().toLatin1()));
        connectTo(*url->target);
    }

    void connectTo(const Target& target)
    {
        m_state = State::Connecting;
        m_upstream = new QTcpSocket(this);
        m_upstream->setReadBufferSize(kChunk);
        connect(m_upstream, &QTcpSocket::connected, this, [this] { onUpstreamConnected(); });
        connect(m_upstream, &QTcpSocket::readyRead, this, [this] {
            if (m_state == State::Relay)
                relayDown();
        });
        connect(m_upstream, &QTcpSocket::bytesWritten, this, [this] {
            if (m_state == State::Relay)
                relayUp();
        });
        connect(m_upstream, &QTcpSocket::disconnected, this, [this] {
            m_upstreamClosed = true;
            if (m_state == State::Relay)
                relayDown();
        });
        connect(m_upstream, &QTcpSocket::errorOccurred, this, [this] {
            if (m_state == State::Connecting) {
                answerAndClose("HTTP/1.0 502 Bad Gateway\r\n\r\n");
                return;
            }
            // Closed or reset once connected: what it sent still goes back first.
            m_upstreamClosed = true;
            if (m_state == State::Relay)
                relayDown();
        });
        m_upstream->connectToHost(target.address, target.port);
    }

    void onUpstreamConnected()
    {
        if (m_state != State::Connecting)
            return;
        if (!m_tunnel) {
            startRelay();
            return;
        }
        if (m_setup.behaviour != Behaviour::ConnectSplit200) {
            m_client->write(kEstablished);
            startRelay();
            return;
        }
        // Without Nagle's wait each half leaves as its own segment.
        m_client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        m_client->write(kEstablished, kSplitAt);
        m_client->flush();
        m_state = State::Splitting;
        QTimer::singleShot(m_setup.splitPauseMs, this, [this] {
            if (m_state != State::Splitting)
                return;
            m_client->write(kEstablished + kSplitAt);
            startRelay();
        });
    }

    void startRelay()
    {
        m_state = State::Relay;
        if (!m_in.isEmpty())
            m_upstream->write(std::exchange(m_in, {}));
        relayUp();
        relayDown();
    }

    static void pump(QTcpSocket& from, QTcpSocket& to)
    {
        while (from.bytesAvailable() > 0 && to.bytesToWrite() < kMaxQueued) {
            if (to.write(from.read(qMin(from.bytesAvailable(), kChunk))) < 0)
                break;
        }
    }

    void relayUp() { pump(*m_client, *m_upstream); }

    void relayDown()
    {
        pump(*m_upstream, *m_client);
        if (m_upstreamClosed && m_upstream->bytesAvailable() == 0)
            closeClient();
    }

    void startStream(const QByteArray& head, const QByteArray& filler)
    {
        m_client->write(head);
        m_filler = filler;
        m_state = State::Stream;
        feed();
    }

    // Tops up what waits to be sent; bytesWritten calls again as it drains, so
    // a client that stops reading stops the stream.
    void feed()
    {
        while (m_state == State::Stream && m_client->bytesToWrite() < kChunk) {
            if (m_client->write(m_filler) < 0) {
                finish();
                return;
            }
        }
    }

    void answerAndClose(const QByteArray& answer)
    {
        m_client->write(answer);
        closeClient();
    }

    // Half-closes once the answer has left, then waits for the client to hang
    // up: closing with input unread would send a reset that can destroy the
    // answer before the client has read it.
    void closeClient()
    {
        if (m_state == State::Closing || m_state == State::Done)
            return;
        m_state = State::Closing;
        if (m_upstream)
            m_upstream->abort();
        m_client->skip(m_client->bytesAvailable());
        QTimer::singleShot(kLingerMs, this, [this] { finish(); });
        if (m_client->bytesToWrite() == 0)
            shutDownClient();
    }

    void shutDownClient()
    {
        m_shutDown = true;
        ::shutdown(int(m_client->socketDescriptor()), SHUT_WR);
    }

    void finish()
    {
        if (m_state == State::Done)
            return;
        m_state = State::Done;
        if (m_upstream)
            m_upstream->abort();
        m_client->abort();
        deleteLater();
    }

    QTcpSocket* m_client;
    QTcpSocket* m_upstream = nullptr;
    SessionSetup m_setup;
    State m_state = State::Head;
    QByteArray m_in;
    QByteArray m_filler;
    bool m_waiting = false;
    bool m_tunnel = false;
    bool m_upstreamClosed = false;
    bool m_shutDown = false;
};

// A CONNECT target: reads and drops whatever arrives, says greeting (if any)
// on accept and nothing else, and never hangs up first.
void acceptAtTarget(QTcpServer& server, const QByteArray& greeting)
{
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        socket->setReadBufferSize(kChunk);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
        if (!greeting.isEmpty())
            socket->write(greeting);
    }
}

enum class BindResult { Bound, AddressFull, Failed };

BindResult listenServer(QTcpServer& server, quint32 address)
{
    if (server.listen(QHostAddress(address), 0))
        return BindResult::Bound;
    return server.serverError() == QAbstractSocket::AddressInUseError ? BindResult::AddressFull
                                                                      : BindResult::Failed;
}

// A socket bound but never listening holds its port, so nothing else takes it,
// while the kernel answers every connection attempt with a reset: a real
// refusal, as from a proxy that is down.
BindResult bindReserved(int& fd, quint16& port, quint32 address)
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return BindResult::Failed;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(address);
    socklen_t length = sizeof local;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        const int error = errno;
        ::close(fd);
        fd = -1;
        return error == EADDRINUSE ? BindResult::AddressFull : BindResult::Failed;
    }
    port = ntohs(local.sin_port);
    return BindResult::Bound;
}

} // namespace

struct ProxyFarm::Proxy {
    Entry entry;
    Counters counters;
    int reservedFd = -1;
    // Owns the proxy's sessions; declared after the counters they update.
    std::unique_ptr<QTcpServer> server;

    ~Proxy()
    {
        server.reset();
        if (reservedFd >= 0)
            ::close(reservedFd);
    }
};

QByteArray ProxyFarm::Entry::hostPort() const
{
    return address.toLatin1() + ':' + QByteArray::number(port);
}

ProxyFarm::Counters& ProxyFarm::Counters::operator+=(const Counters& other)
{
    connections += other.connections;
    forwards += other.forwards;
    tunnels += other.tunnels;
    refusedTargets += other.refusedTargets;
    return *this;
}

ProxyFarm::ProxyFarm(QObject* parent)
    : QObject(parent)
    , m_address(kFirstAddress)
    , m_sslTarget(std::make_unique<QTcpServer>())
    , m_tunnelTarget(std::make_unique<QTcpServer>())
{
    static const long fileLimit = raiseFileLimit();
    Q_UNUSED(fileLimit);
    connect(m_sslTarget.get(), &QTcpServer::newConnection, this, [this] { acceptAtTarget(*m_sslTarget, {}); });
    connect(m_tunnelTarget.get(), &QTcpServer::newConnection, this,
            [this] { acceptAtTarget(*m_tunnelTarget, kTunnelGreeting); });
    // Every proxy's tunnels meet at these two: a run over a thousand proxies
    // connects to them all at once.
    for (QTcpServer* target : {m_sslTarget.get(), m_tunnelTarget.get()}) {
        target->setListenBacklogSize(4096);
        target->listen(QHostAddress::LocalHost, 0);
    }
}

ProxyFarm::~ProxyFarm()
{
    // Sessions count themselves out of m_open as they go.
    m_proxies.clear();
}

ProxyFarm::Entry ProxyFarm::add(Behaviour behaviour, int delayMs)
{
    auto proxy = std::make_unique<Proxy>();
    proxy->entry.behaviour = behaviour;
    proxy->entry.delayMs = qMax(0, delayMs);
    if (behaviour != Behaviour::Refused) {
        proxy->server = std::make_unique<QTcpServer>();
        // The analyzer opens up to three connections at once to each proxy;
        // benchmarks may open more.
        proxy->server->setListenBacklogSize(128);
        Proxy* raw = proxy.get();
        connect(proxy->server.get(), &QTcpServer::newConnection, this, [this, raw] { onNewConnection(*raw); });
    }
    for (; m_address <= kLastAddress; ++m_address) {
        quint16 port = 0;
        const BindResult result = proxy->server ? listenServer(*proxy->server, m_address)
                                                : bindReserved(proxy->reservedFd, port, m_address);
        if (result == BindResult::Failed)
            break;
        if (result == BindResult::AddressFull)
            continue;  // every port of this address is taken: the next address
        proxy->entry.address = QHostAddress(m_address).toString();
        proxy->entry.port = proxy->server ? proxy->server->serverPort() : port;
        m_proxies.push_back(std::move(proxy));
        return m_proxies.back()->entry;
    }
    return Entry{{}, 0, behaviour, delayMs};
}

void ProxyFarm::useNextAddress()
{
    if (m_address < kLastAddress)
        ++m_address;
}

QList<ProxyFarm::Entry> ProxyFarm::entries() const
{
    QList<Entry> list;
    list.reserve(qsizetype(m_proxies.size()));
    for (const auto& proxy : m_proxies)
        list << proxy->entry;
    return list;
}

quint16 ProxyFarm::sslTargetPort() const
{
    return m_sslTarget->serverPort();
}

quint16 ProxyFarm::tunnelTargetPort() const
{
    return m_tunnelTarget->serverPort();
}

ProxyFarm::Counters ProxyFarm::counters(int index) const
{
    return index >= 0 && index < size() ? m_proxies[size_t(index)]->counters : Counters{};
}

ProxyFarm::Counters ProxyFarm::totals() const
{
    Counters sum;
    for (const auto& proxy : m_proxies)
        sum += proxy->counters;
    return sum;
}

void ProxyFarm::onNewConnection(Proxy& proxy)
{
    while (QTcpSocket* client = proxy.server->nextPendingConnection()) {
        ++proxy.counters.connections;
        const SessionSetup setup{proxy.entry.behaviour, proxy.entry.delayMs, splitPauseMs,
                                 quint32(proxy.entry.port) * 65599u + quint32(proxy.counters.connections),
                                 &proxy.counters, &m_open};
        new Session(client, setup, proxy.server.get());
    }
}

QByteArray ProxyFarm::behaviourName(Behaviour behaviour, int delayMs)
{
    for (const NameRow& row : kNames) {
        if (row.behaviour == behaviour)
            return behaviour == Behaviour::Delayed ? row.name + QByteArray::number(delayMs) : QByteArray(row.name);
    }
    return {};
}

std::optional<ProxyFarm::Named> ProxyFarm::behaviourFromName(QByteArrayView name)
{
    for (const NameRow& row : kNames) {
        const QByteArrayView rowName(row.name);
        if (name == rowName)
            return Named{row.behaviour, std::nullopt};
        if (row.behaviour != Behaviour::Delayed || !name.startsWith(rowName))
            continue;
        const QByteArrayView digits = name.sliced(rowName.size());
        bool ok = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        const int delayMs = ok ? digits.toInt(&ok) : 0;
        if (ok)
            return Named{row.behaviour, delayMs};
    }
    return std::nullopt;
}

long ProxyFarm::raiseFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > rlim_t(LONG_MAX) ? LONG_MAX : long(limit.rlim_cur);
}

} // namespace cloakly::test
