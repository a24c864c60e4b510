#include "tools/BandwidthFigures.h"

#include "proxy_server/TProxyClient.h"
#include "tools/SpeedFigures.h"

#include <cmath>
#include <typeinfo>

namespace cloakly {

namespace {

// Inlined into the loop over every connection.
inline double rate(double nowMs, double startMs, double bytes)
{
    // Start time 0: the outgoing connection is not up. Dividing by the clock's
    // whole running time would show a rate for bytes that have not flowed.
    if (startMs == 0)
        return 0;
    double seconds = (nowMs - startMs) / 1000.0;
    // A steady clock never goes back; should it, no negative rate is shown.
    if (seconds <= 0)
        seconds = 1;
    return bytes / seconds;
}

} // namespace

double BandwidthFigures::bytesPerSecond(double nowMs, double startMs, double bytes)
{
    return rate(nowMs, startMs, bytes);
}

QString BandwidthFigures::rateText(double bytesPerSecond, double kbPerSecond)
{
    if (kbPerSecond < 1)
        return QStringLiteral(": ") + QString::number(SpeedFigures::round(bytesPerSecond)) + QStringLiteral(" Bytes");
    // Two decimals, halves to even like every other rounding of these figures
    // (QString::number alone would round a half up). Never grouped.
    const double hundredths = std::nearbyint(kbPerSecond * 100.0);
    return QStringLiteral(": ") + QString::number(hundredths / 100.0, 'f', 2) + QStringLiteral(" KBps.");
}

BandwidthFigures BandwidthFigures::compute(double nowMs, std::span<const ConnectionSample> connections)
{
    BandwidthFigures f;
    if (connections.empty()) {
        f.downloadText = idleText();
        return f;
    }
    f.connected = true;
    double down = 0, up = 0;
    bool tunnel = false;
    for (const ConnectionSample& c : connections) {
        down += rate(nowMs, c.downloadStartTime, c.receivedBytes);
        up += rate(nowMs, c.uploadStartTime, c.sentBytes);
        tunnel |= c.isConnect;
    }
    f.downloadBytesPerSecond = down;
    f.uploadBytesPerSecond = up;
    f.tunnel = tunnel;
    // The sum of the KB/s of each connection, exactly: dividing by a power of
    // two commutes with every rounding of the additions.
    f.downloadKBps = f.downloadBytesPerSecond / 1024.0;
    f.uploadKBps = f.uploadBytesPerSecond / 1024.0;
    f.bar = SpeedFigures::round(f.downloadKBps);
    f.downloadText = rateText(f.downloadBytesPerSecond, f.downloadKBps);
    f.uploadText = rateText(f.uploadBytesPerSecond, f.uploadKBps);
    return f;
}

void BandwidthFigures::sample(const QSet<TcpConnection*>& clients, std::vector<ConnectionSample>& out)
{
    out.clear();
    out.reserve(size_t(clients.size()));
    for (TcpConnection* connection : clients) {
        ConnectionSample s;
        // The exact class, not dynamic_cast: half the cost over many connections,
        // and the relay policy has no subclasses of it.
        if (typeid(*connection) == typeid(TProxyClient)) {
            const auto* c = static_cast<const TProxyClient*>(connection);
            s.isConnect = c->IsConnect;
            s.downloadStartTime = c->DownloadStartTime;
            s.receivedBytes = c->ReceivedBytes;
            s.uploadStartTime = c->UploadStartTime;
            s.sentBytes = c->SentBytes;
        }
        out.push_back(s);
    }
}

QRect MonitorGeometry::defaults(const QRect& primary)
{
    return {primary.x() + primary.width() - kDefaultWidth, primary.y(), kDefaultWidth, kDefaultHeight};
}

QRect MonitorGeometry::restore(int left, int top, int width, int height, const QList<QRect>& screens,
                               const QRect& primary)
{
    // In 64 bits: a far-off left edge plus the width must not wrap onto a screen.
    const qint64 cx = qint64(left) + width / 2;
    const qint64 cy = qint64(top) + height / 2;
    for (const QRect& screen : screens) {
        if (cx < screen.left() || cx > screen.right() || cy < screen.top() || cy > screen.bottom())
            continue;
        if (width < kMinWidth || height < kMinHeight || width > screen.width() || height > screen.height())
            break;
        return {left, top, width, height};
    }
    return defaults(primary);
}

QPoint MonitorGeometry::snap(const QRect& window, const QRect& screen)
{
    int left = window.x() - screen.x();
    int top = window.y() - screen.y();
    if (left < kSnapMargin)
        left = 0;
    if (left > screen.width() - window.width() - kSnapMargin)
        left = screen.width() - window.width();
    if (top < kSnapMargin)
        top = 0;
    if (top > screen.height() - window.height() - kSnapMargin)
        top = screen.height() - window.height();
    return {screen.x() + left, screen.y() + top};
}

} // namespace cloakly
