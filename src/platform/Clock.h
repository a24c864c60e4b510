#pragma once

#include <QtGlobal>

namespace cloakly {

// Time as the program reads it: a millisecond tick count and a high-resolution
// counter. Tests drive their own clock so speed and rate figures are exact.
class Clock {
public:
    virtual ~Clock() = default;
    virtual qint64 tickMs() const = 0;      // milliseconds since an arbitrary start
    virtual qint64 nanoseconds() const = 0; // high-resolution, monotonic
};

class SystemClock : public Clock {
public:
    qint64 tickMs() const override;
    qint64 nanoseconds() const override;
};

} // namespace cloakly
