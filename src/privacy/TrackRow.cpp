#include "privacy/TrackRow.h"

#include <climits>
#include <cstdlib>

namespace cloakly {

namespace {

template <typename T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

int CompareTrackRows(const TrackRow& a, const TrackRow& b, int key)
{
    int result = 0;
    switch (std::abs(key)) {
    case 1:
        result = sign(QString::localeAwareCompare(a.caption, b.caption));
        break;
    case 2:
        // Numeric, so 10 hits come after 9; a text that is no number counts as 0.
        result = threeWay(a.columns.value(0).toLongLong(), b.columns.value(0).toLongLong());
        break;
    case 3:
        // An invalid time sorts first, as the fixed 1980 text it shows would.
        result = threeWay(a.shownTime.isValid() ? a.shownTime.toMSecsSinceEpoch() : LLONG_MIN,
                          b.shownTime.isValid() ? b.shownTime.toMSecsSinceEpoch() : LLONG_MIN);
        break;
    default:
        return 0;
    }
    return key < 0 ? -result : result;
}

} // namespace cloakly
