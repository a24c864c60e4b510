/*
 * Provides file, port and lock helpers for tests. freeLoopbackPort binds a throwaway server to
 * port 0 and reports the port the system chose, releasing it when the probe is destroyed.
 * LockInOtherProcess forks a child that tries the fcntl lock and reports over a pipe. The child
 * then pauses until the destructor kills and reaps it.
 */
#include "support/TestSupport.h"

#include <QFile>
#include <QTcpServer>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace cloakly::test {

QByteArray readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

quint16 freeLoopbackPort(bool any)
{
    QTcpServer probe;
    if (!probe.listen(any ? QHostAddress::Any : QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

LockInOtherProcess::LockInOtherProcess(const QString& path)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return;
    const QByteArray name = QFile::encodeName(path);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(name.constData(), O_RDWR);
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const char ok = fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    m_child = child;
    char ok = 0;
    // The parent blocks on the pipe until the child has tried the lock, so held() is settled once
    // construction ends. A failed fork (child -1) gives false.
    m_held = child > 0 && ::read(ready[0], &ok, 1) == 1 && ok == '1';
    ::close(ready[0]);
    ::close(ready[1]);
}

LockInOtherProcess::~LockInOtherProcess()
{
    // Only a forked child is killed, so a failed pipe or fork leaves m_child at -1 or less and
    // nothing is signalled.
    if (m_child > 0) {
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
}

} // namespace cloakly::test
