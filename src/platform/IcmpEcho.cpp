/*
 * Sends one ICMP echo request with a chosen TTL and waits for the echo reply, or for a router's
 * time-exceeded or unreachable message, as a single hop of a trace route. send() opens an
 * unprivileged ping socket when it can, else a raw socket, sends the packet and arms a single-shot
 * timer. onReadable() checks the ping socket's error queue and then the incoming datagrams against
 * the request's target, id and sequence. finish() emits finished once per send: with the match, or
 * with an empty result from the timer on timeout or rejected input.
 */
#include "platform/IcmpEcho.h"

#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <linux/errqueue.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cloakly {

namespace {

constexpr quint8 kEchoReply = 0;
constexpr quint8 kUnreachable = 3;
constexpr quint8 kEchoRequest = 8;
constexpr quint8 kTimeExceeded = 11;
// The ICMP header: type, code, a 16-bit checksum, then the 16-bit id and sequence.
constexpr int kIcmpHeader = 8;
constexpr int kMinIpHeader = 20;
constexpr int kProtocolIcmp = 1;

// From <linux/icmp.h>, which clashes with the C library's network headers.
constexpr int kIcmpFilter = 1;
// One 32-bit mask in which a set bit makes the kernel drop ICMP messages of that type.
struct IcmpFilter {
    quint32 data;
};

// Reads per wake-up, so a flood of foreign ICMP cannot hold the event loop.
constexpr int kReadsPerWakeUp = 64;

const char kEchoText[] = "Cloakly trace route echo request";

// Fields are big-endian: bytes 0x12 0x34 read as 0x1234.
quint16 read16(QByteArrayView bytes, qsizetype at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

quint32 read32(QByteArrayView bytes, qsizetype at)
{
    return (quint32(read16(bytes, at)) << 16) | read16(bytes, at + 2);
}

// The Internet checksum: a ones' complement sum of 16-bit words, an odd last byte padded with a
// zero low byte, carries folded back in; a sum of 0x1FFFE folds to 0xFFFF and gives 0.
quint16 checksum(const QByteArray& bytes)
{
    quint32 sum = 0;
    qsizetype i = 0;
    for (; i + 1 < bytes.size(); i += 2)
        sum += read16(bytes, i);
    if (i < bytes.size())
        sum += quint32(quint8(bytes[i])) << 8;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    return quint16(~sum);
}

QByteArray echoRequest(quint16 id, quint16 sequence, int dataSize)
{
    // The payload is the text cut or padded with spaces to exactly dataSize bytes; the minus one
    // leaves out the terminating zero.
    QByteArray data(kEchoText, std::min<qsizetype>(dataSize, qsizetype(sizeof(kEchoText) - 1)));
    data.append(QByteArray(dataSize - data.size(), ' '));
    // Type 8 and code 0, with the checksum field left at zero while the sum is taken and filled in
    // afterwards.
    QByteArray packet(kIcmpHeader, '\0');
    packet[0] = char(kEchoRequest);
    packet[4] = char(id >> 8);
    packet[5] = char(id & 0xFF);
    packet[6] = char(sequence >> 8);
    packet[7] = char(sequence & 0xFF);
    packet.append(data);
    const quint16 sum = checksum(packet);
    packet[2] = char(sum >> 8);
    packet[3] = char(sum & 0xFF);
    return packet;
}

int openSocket(IcmpEcho::SocketKind kind)
{
    // A SOCK_DGRAM ICMP socket is Linux's unprivileged ping socket, allowed only to groups in
    // net.ipv4.ping_group_range; a raw socket needs CAP_NET_RAW.
    const int type = kind == IcmpEcho::SocketKind::Ping ? SOCK_DGRAM : SOCK_RAW;
    return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
}

// The IP header's length when packet starts with a plausible IPv4 header.
std::optional<int> ipHeaderLength(QByteArrayView packet)
{
    // The high nibble holds the version, the low nibble the header length in 32-bit words: 0x45
    // gives 20 bytes.
    if (packet.size() < kMinIpHeader || (quint8(packet[0]) >> 4) != 4)
        return std::nullopt;
    const int length = (quint8(packet[0]) & 0x0F) * 4;
    if (length < kMinIpHeader || length > packet.size())
        return std::nullopt;
    return length;
}

QString dotted(quint32 address)
{
    // Addresses are kept in host byte order and turned back to network order only here.
    in_addr a{htonl(address)};
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof text);
    return QString::fromLatin1(text);
}

// Echo ids of raw sockets are shared by the whole machine: a random start
// keeps two running copies apart.
quint16 nextSequence()
{
    // The counter wraps from 65535 to 0.
    static quint16 sequence = quint16(QRandomGenerator::global()->bounded(65536));
    return ++sequence;
}

quint16 processId()
{
    // Drawn from 1 to 65535 once per process, so it is never 0.
    static const quint16 id = quint16(QRandomGenerator::global()->bounded(1, 65536));
    return id;
}

} // namespace

IcmpEcho::SocketKind IcmpEcho::availableSocketKind()
{
    // Ping sockets are probed first because they need no privilege.
    for (SocketKind kind : {SocketKind::Ping, SocketKind::Raw}) {
        const int fd = openSocket(kind);
        if (fd >= 0) {
            ::close(fd);
            return kind;
        }
    }
    return SocketKind::None;
}

IcmpEcho::IcmpEcho(QObject* parent, SocketKind only)
    : QObject(parent)
    , m_only(only)
{
}

IcmpEcho::~IcmpEcho()
{
    closeSocket();
}

bool IcmpEcho::send(const QString& address, int ttl, int timeoutMs, int dataSize)
{
    // One request at a time: a call while one is running returns false and sends nothing.
    if (m_running)
        return false;
    m_running = true;
    m_kind = SocketKind::None;
    // A new timer per send; closeSocket() stops it and deletes it later.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] { finish({}); });

    in_addr target{};
    const bool ok = ::inet_pton(AF_INET, address.toLatin1().constData(), &target) == 1;
    m_target = ntohl(target.s_addr);
    // Rejected input is still answered through finished, with an empty result from a zero timer.
    if (!ok || ttl < 1 || ttl > 255 || dataSize < 0 || dataSize > kMaxDataSize) {
        m_timer->start(0);  // never inside this call
        return true;
    }
    // m_only limits the search to one kind; None tries the ping socket, then the raw one.
    for (SocketKind kind : {SocketKind::Ping, SocketKind::Raw}) {
        if (m_only != SocketKind::None && m_only != kind)
            continue;
        m_fd = openSocket(kind);
        if (m_fd >= 0) {
            m_kind = kind;
            break;
        }
    }
    if (m_fd < 0) {
        m_timer->start(0);
        return true;
    }

    ::setsockopt(m_fd, IPPROTO_IP, IP_TTL, &ttl, sizeof ttl);
    // The TTL set just before makes routers on the way answer once it runs out.
    if (m_kind == SocketKind::Ping) {
        // Without it a ping socket never hears of a router's time-exceeded.
        const int on = 1;
        ::setsockopt(m_fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    } else {
        // A raw socket hears every ICMP message of the machine; let the kernel
        // drop what cannot be an answer.
        const IcmpFilter filter{~((1u << kEchoReply) | (1u << kUnreachable) | (1u << kTimeExceeded))};
        ::setsockopt(m_fd, SOL_RAW, kIcmpFilter, &filter, sizeof filter);
    }

    // A ping socket's kernel sets the request id itself, so ping matches compare only the
    // sequence; raw matches check both.
    m_id = processId();
    m_sequence = nextSequence();
    const QByteArray packet = echoRequest(m_id, m_sequence, dataSize);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(m_target);
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { onReadable(); });
    // Timing starts before sendto(), so the reported milliseconds include the send.
    m_sent.start();
    const ssize_t sent = ::sendto(m_fd, packet.constData(), size_t(packet.size()), 0,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // No route, or a full send buffer: no reply will come.
    m_timer->start(sent == packet.size() ? std::max(timeoutMs, 0) : 0);
    return true;
}

void IcmpEcho::onReadable()
{
    // Nothing is touched once finished: a handler may have destroyed this.
    if (m_kind == SocketKind::Ping && readErrorQueue())
        return;
    // Only ping sockets have errors queued; when one matched, finish() has run and this object may
    // already be gone.
    readDatagrams();
}

bool IcmpEcho::readErrorQueue()
{
    for (int i = 0; i < kReadsPerWakeUp; ++i) {
        char data[512];
        char control[512];
        sockaddr_in to{};
        iovec iov{data, sizeof data};
        msghdr msg{};
        msg.msg_name = &to;
        msg.msg_namelen = sizeof to;
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        // MSG_ERRQUEUE reads a queued ICMP error: msg_name gets the request's destination, data
        // the quoted request from its ICMP header on, and control the extended error.
        const ssize_t n = ::recvmsg(m_fd, &msg, MSG_ERRQUEUE | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;  // queue empty
        }
        // Errors about other requests on the socket are skipped.
        if (ntohl(to.sin_addr.s_addr) != m_target || !matchPingQuote(QByteArrayView(data, n), m_sequence))
            continue;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_RECVERR)
                continue;
            // ee_type is the ICMP type of the error message, and the offender is the router that
            // sent it.
            const auto* ee = reinterpret_cast<const sock_extended_err*>(CMSG_DATA(c));
            if (ee->ee_origin != SO_EE_ORIGIN_ICMP)
                continue;
            if (ee->ee_type != kTimeExceeded && ee->ee_type != kUnreachable)
                continue;
            const auto* offender = reinterpret_cast<const sockaddr_in*>(SO_EE_OFFENDER(ee));
            if (offender->sin_family != AF_INET)
                continue;
            finish({ee->ee_type == kTimeExceeded ? Kind::TimeExceeded : Kind::Unreachable,
                    dotted(ntohl(offender->sin_addr.s_addr)), int(m_sent.elapsed())});
            return true;
        }
    }
    return false;
}

void IcmpEcho::readDatagrams()
{
    for (int i = 0; i < kReadsPerWakeUp; ++i) {
        // Headers are all that is matched: a longer datagram may be cut.
        char data[1024];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t n = ::recvfrom(m_fd, data, sizeof data, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                     &fromLength);
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return;
            continue;  // a pending socket error, reported once and cleared
        }
        const QByteArrayView datagram(data, std::min<ssize_t>(n, ssize_t(sizeof data)));
        // A ping socket delivers the ICMP message alone; a raw socket delivers it with its IP
        // header.
        if (m_kind == SocketKind::Ping) {
            if (matchPingReply(datagram, m_sequence)) {
                finish({Kind::EchoReply, dotted(ntohl(from.sin_addr.s_addr)), int(m_sent.elapsed())});
                return;
            }
        } else if (const auto answer = matchRaw(datagram, m_target, m_id, m_sequence)) {
            finish({answer->kind, dotted(answer->from), int(m_sent.elapsed())});
            return;
        }
    }
}

void IcmpEcho::finish(const Result& result)
{
    if (!m_running)
        return;
    // Called from the notifier's or the timer's own signal: both go later.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        // The notifier is released, not reset, because this may run inside its own activated
        // signal.
        m_notifier.release()->deleteLater();
    }
    closeSocket();
    // m_running is cleared before the signal, so a handler can start the next send() at once.
    m_running = false;
    Q_EMIT finished(result);
}

void IcmpEcho::closeSocket()
{
    // From finish() the notifier is already released; from the destructor it is deleted here.
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
}

std::optional<IcmpEcho::Answer> IcmpEcho::matchRaw(QByteArrayView packet, quint32 target, quint16 id,
                                                   quint16 sequence)
{
    const auto outer = ipHeaderLength(packet);
    // Byte 9 of the IPv4 header is the protocol, and bytes 12 to 15 the source address.
    if (!outer || quint8(packet[9]) != kProtocolIcmp || packet.size() < *outer + kIcmpHeader)
        return std::nullopt;
    const quint32 from = read32(packet, 12);
    const QByteArrayView icmp = packet.sliced(*outer);
    const quint8 type = quint8(icmp[0]);
    if (type == kEchoReply) {
        // An echo reply counts only when it comes from the target and carries this request's id
        // and sequence.
        if (from != target || read16(icmp, 4) != id || read16(icmp, 6) != sequence)
            return std::nullopt;
        return Answer{Kind::EchoReply, from};
    }
    if (type != kTimeExceeded && type != kUnreachable)
        return std::nullopt;  // our own requests on loopback among them
    // The error quotes the request's IP header and at least 8 bytes after it.
    const QByteArrayView quoted = icmp.sliced(kIcmpHeader);
    const auto inner = ipHeaderLength(quoted);
    // Bytes 16 to 19 of the quoted header are the request's destination, which must be the target;
    // ipHeaderLength() has ensured at least 20 bytes.
    if (!inner || quint8(quoted[9]) != kProtocolIcmp || read32(quoted, 16) != target
        || quoted.size() < *inner + kIcmpHeader)
        return std::nullopt;
    const QByteArrayView request = quoted.sliced(*inner);
    if (quint8(request[0]) != kEchoRequest || read16(request, 4) != id || read16(request, 6) != sequence)
        return std::nullopt;
    // The answer's address is the error's sender, the router, not the target.
    return Answer{type == kTimeExceeded ? Kind::TimeExceeded : Kind::Unreachable, from};
}

bool IcmpEcho::matchPingReply(QByteArrayView datagram, quint16 sequence)
{
    // Only the type and sequence are compared, as the kernel chose the id.
    return datagram.size() >= kIcmpHeader && quint8(datagram[0]) == kEchoReply && read16(datagram, 6) == sequence;
}

// The quote is the request's own ICMP header, so its type is the echo request.
bool IcmpEcho::matchPingQuote(QByteArrayView quote, quint16 sequence)
{
    return quote.size() >= kIcmpHeader && quint8(quote[0]) == kEchoRequest && read16(quote, 6) == sequence;
}

} // namespace cloakly
