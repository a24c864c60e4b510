/*
 * Tells whether a running process holds a profile folder, using two tests where either one is
 * enough: a lock on the folder's .parentlock, or a lock link that names a live process id.
 */
#include "browser/ProfileLock.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace cloakly {

namespace {

bool fcntlLocked(const QString& path)
{
    // O_NOFOLLOW makes a link named .parentlock fail to open, and any failed open counts as not
    // held.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_GETLK only asks. It leaves l_type as F_UNLCK when no other process holds a lock that would
    // block a write lock.
    const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

bool linkNamesLiveProcess(const QString& path)
{
    // The link's target is "address:+pid"; it stays behind after a crash.
    char buffer[256];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof buffer);
    if (n <= 0)
        return false;
    const QString target = QString::fromLocal8Bit(buffer, qsizetype(n));
    const qsizetype plus = target.lastIndexOf(QLatin1String(":+"));
    if (plus < 0)
        return false;
    bool ok = false;
    const qint64 pid = target.mid(plus + 2).toLongLong(&ok);
    // The upper bound keeps the number inside pid_t, so the cast below cannot wrap.
    if (!ok || pid <= 0 || pid > 0x7fffffff)
        return false;
    // Signal 0 only probes the process. Success, or EPERM for another user's process, means the
    // process exists.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

} // namespace

bool ProfileInUse(const QString& folder)
{
    return fcntlLocked(folder + QLatin1String(".parentlock")) || linkNamesLiveProcess(folder + QLatin1String("lock"));
}

} // namespace cloakly
