#pragma once

#include <QString>
#include <QtGlobal>

namespace cloakly {

// The speed test's figures for one download, from the bytes received so far,
// the milliseconds since its body began and its total size (-1: unknown).
struct SpeedFigures {
    double kbPerSecond = 0;      // unrounded, for the remaining time and the chart
    qint64 bitsPerSecond = 0;    // shown as "Speed (Bps)": bytes per second x 8
    qint64 kbps = 0;             // "Speed (KBps)"
    qint64 remainingSeconds = 0;
    QString remainingText;       // "0 min 2 sec"

    // An elapsed time of 0 ms counts as one second. Without a size, at a rate
    // of 0 or past the size, the remaining time is 0: never a division by zero,
    // never negative.
    static SpeedFigures compute(qint64 received, qint64 elapsedMs, qint64 total);
    // "0 min s sec" below a minute, else "m min s sec".
    static QString remaining(qint64 seconds);
    // Halves to the even neighbour.
    static qint64 round(double value);
};

} // namespace cloakly
