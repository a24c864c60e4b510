/*
 * Both readings come from std::chrono::steady_clock, so they never go backwards when the wall
 * clock is set.
 */
#include "platform/Clock.h"

#include <chrono>

namespace cloakly {

qint64 SystemClock::tickMs() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

qint64 SystemClock::nanoseconds() const
{
    using namespace std::chrono;
    return duration_cast<std::chrono::nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace cloakly
