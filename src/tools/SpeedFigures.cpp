#include "tools/SpeedFigures.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cloakly {

qint64 SpeedFigures::round(double value)
{
    if (!std::isfinite(value))
        return 0;
    if (value >= double(std::numeric_limits<qint64>::max()))
        return std::numeric_limits<qint64>::max();
    // nearbyint follows the rounding mode, which is to nearest, ties to even.
    return qint64(std::nearbyint(value));
}

QString SpeedFigures::remaining(qint64 seconds)
{
    if (seconds < 60)
        return QStringLiteral("0 min ") + QString::number(seconds) + QStringLiteral(" sec");
    return QString::number(seconds / 60) + QStringLiteral(" min ") + QString::number(seconds % 60)
           + QStringLiteral(" sec");
}

SpeedFigures SpeedFigures::compute(qint64 received, qint64 elapsedMs, qint64 total)
{
    SpeedFigures f;
    const double seconds = elapsedMs <= 0 ? 1.0 : double(elapsedMs) / 1000.0;
    const double bytesPerSecond = double(received) / seconds;
    f.kbPerSecond = bytesPerSecond / 1024.0;
    // The figure is in bits per second although its label says Bps.
    f.bitsPerSecond = round(bytesPerSecond * 8);
    f.kbps = round(f.kbPerSecond);
    if (total >= 0 && total > received && f.kbPerSecond > 0)
        f.remainingSeconds = std::max<qint64>(0, round(double(total - received) / 1024.0 / f.kbPerSecond));
    f.remainingText = remaining(f.remainingSeconds);
    return f;
}

} // namespace cloakly
