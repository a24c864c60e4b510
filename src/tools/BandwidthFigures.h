#pragma once

#include <QList>
#include <QRect>
#include <QSet>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <span>
#include <vector>

namespace cloakly {

class TcpConnection;

// What the bandwidth monitor reads of one open browser connection of the
// local proxy. Start times are millisecond ticks of the program's clock; 0
// means the outgoing connection has not come up yet.
struct ConnectionSample {
    bool isConnect = false;  // a CONNECT tunnel
    double downloadStartTime = 0;
    double receivedBytes = 0;
    double uploadStartTime = 0;
    double sentBytes = 0;
};

// The figures of one monitor update: the texts of the two rate lines, the two
// indicators and the next bar of the chart.
struct BandwidthFigures {
    bool connected = false;  // at least one connection open
    bool tunnel = false;     // at least one of them a tunnel
    double downloadBytesPerSecond = 0;
    double downloadKBps = 0;
    double uploadBytesPerSecond = 0;
    double uploadKBps = 0;
    qint64 bar = 0;          // the download KB/s sum, rounded
    QString downloadText;
    // Without an open connection the upload line keeps what it showed.
    std::optional<QString> uploadText;

    static BandwidthFigures compute(double nowMs, std::span<const ConnectionSample> connections);

    // The average rate since the outgoing connection came up. A connection not
    // yet connected onward counts 0; an elapsed time of 0 counts as a second.
    static double bytesPerSecond(double nowMs, double startMs, double bytes);
    // ": 250 Bytes" below 1 KB/s, else ": 50.00 KBps.".
    static QString rateText(double bytesPerSecond, double kbPerSecond);
    static QString idleText() { return QStringLiteral(": 0 KBps."); }

    // Reads the engine's open connections (its listener's clients) into out,
    // reusing out's storage. Connections of another class than the relay
    // policy's count as open with nothing transferred.
    static void sample(const QSet<TcpConnection*>& clients, std::vector<ConnectionSample>& out);
};

// Where the monitor window goes: it has no title bar, so it must stay within
// reach on some screen.
struct MonitorGeometry {
    static constexpr int kDefaultWidth = 228;
    static constexpr int kDefaultHeight = 78;
    static constexpr int kMinWidth = 100;
    static constexpr int kMinHeight = 40;
    static constexpr int kSnapMargin = 10;

    // The default place: flush with the right edge of the primary screen, at its top.
    static QRect defaults(const QRect& primary);
    // A saved place as it may be used: one whose centre lies on no screen, or
    // whose size is below the minimum or beyond that screen, gives the defaults.
    // Any int is accepted: the values come from a file the user may edit.
    static QRect restore(int left, int top, int width, int height, const QList<QRect>& screens,
                         const QRect& primary);
    // The top-left corner after dragging: an edge closer than the margin to the
    // screen's edge (or beyond it) goes flush with it.
    static QPoint snap(const QRect& window, const QRect& screen);
};

} // namespace cloakly
