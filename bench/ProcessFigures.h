#pragma once

// What the benchmark programs read of their own process: memory from
// /proc/self/status and CPU time.

#include <QByteArrayView>
#include <QFile>

#include <sys/resource.h>

namespace cloakly::bench {

// A "kB" figure of /proc/self/status ("VmRSS:", "VmHWM:", "RssAnon:"); -1 when unreadable.
inline long statusKb(QByteArrayView field = "VmRSS:")
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(field.size()).simplified().split(' ').value(0).toLong();
    }
    return -1;
}

// Sets VmHWM back to the current VmRSS, so the peak read later is the next run's.
inline bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// User and system CPU seconds used so far.
inline double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace cloakly::bench
