#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QSocketNotifier;
class QTimer;

namespace cloakly {

// One ICMP echo request with a TTL and a time limit, on the event loop.
// Tries a ping socket first (unprivileged, allowed by net.ipv4.ping_group_range),
// then a raw socket (root or cap_net_raw). A router's time-exceeded and an
// unreachable answer count as replies, with the router as the replying address.
class IcmpEcho : public QObject {
    Q_OBJECT
public:
    enum class SocketKind { None, Ping, Raw };
    enum class Kind { NoReply, EchoReply, TimeExceeded, Unreachable };
    struct Result {
        Kind kind = Kind::NoReply;
        QString address;  // dotted; empty without a reply
        int roundTripMs = 0;
        bool replied() const { return kind != Kind::NoReply; }
    };

    static constexpr int kDefaultDataSize = 56;
    static constexpr int kMaxDataSize = 65500;

    // The socket kind an echo would use now; None when no ICMP socket opens.
    static SocketKind availableSocketKind();

    // only restricts the echo to one socket kind (None: ping, then raw).
    explicit IcmpEcho(QObject* parent = nullptr, SocketKind only = SocketKind::None);
    ~IcmpEcho() override;

    // Sends one echo to a dotted IPv4 address. finished() follows exactly
    // once, from the event loop, never inside this call; nothing follows once
    // the object is destroyed (a finished() handler releases it with
    // deleteLater). A bad address, TTL (1..255) or size, or no socket, ends
    // without a reply. False, with nothing sent, while an echo still runs.
    bool send(const QString& address, int ttl, int timeoutMs, int dataSize = kDefaultDataSize);
    bool running() const { return m_running; }
    // The socket kind of the last send (None when no socket opened).
    SocketKind socketKind() const { return m_kind; }

    // What a received datagram means for the echo (id, sequence) sent to target
    // (host byte order). Anything else (stray, truncated or foreign) is nullopt.
    struct Answer {
        Kind kind;
        quint32 from;
    };
    // A raw socket's datagram: IP header first. Its own requests are skipped.
    static std::optional<Answer> matchRaw(QByteArrayView packet, quint32 target, quint16 id, quint16 sequence);
    // A ping socket's datagram: ICMP header first, the id the kernel's own.
    static bool matchPingReply(QByteArrayView datagram, quint16 sequence);
    // The original request a ping socket's error queue quotes (ICMP header first).
    static bool matchPingQuote(QByteArrayView quote, quint16 sequence);

Q_SIGNALS:
    void finished(const cloakly::IcmpEcho::Result& result);

private:
    void onReadable();
    // True once the echo has finished.
    bool readErrorQueue();
    void readDatagrams();
    void finish(const Result& result);
    void closeSocket();

    SocketKind m_only;
    SocketKind m_kind = SocketKind::None;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer* m_timer = nullptr;
    QElapsedTimer m_sent;
    quint32 m_target = 0;
    quint16 m_id = 0;
    quint16 m_sequence = 0;
    bool m_running = false;
};

} // namespace cloakly
