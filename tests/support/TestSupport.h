#pragma once

#include "platform/Clock.h"

#include <QByteArray>
#include <QString>

namespace cloakly::test {

// A clock that stands still until a test moves it.
class ManualClock : public Clock {
public:
    qint64 ms = 1000000;
    qint64 tickMs() const override { return ms; }
    qint64 nanoseconds() const override { return ms * 1000000; }
};

// Reads a whole file; empty when it does not exist.
QByteArray readFile(const QString& path);
// Writes a whole file (test set-up only: no crash safety needed).
void writeFile(const QString& path, const QByteArray& bytes);
// A TCP port nothing listens on at the moment, on 127.0.0.1 (any: on every
// address, IPv6 included); 0 when none could be found.
quint16 freeLoopbackPort(bool any = false);

// Another process holding an fcntl write lock on a file, as a running Firefox
// holds its profile's .parentlock (such locks are per process, so this one
// could not see its own). The lock goes with the object.
class LockInOtherProcess {
public:
    explicit LockInOtherProcess(const QString& path);
    ~LockInOtherProcess();
    LockInOtherProcess(const LockInOtherProcess&) = delete;
    LockInOtherProcess& operator=(const LockInOtherProcess&) = delete;
    // The lock was taken.
    bool held() const { return m_held; }

private:
    int m_child = -1;
    bool m_held = false;
};

} // namespace cloakly::test

#include <QStringList>
#include <ostream>

// Readable failure messages for Qt text types.
inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << QByteArray(bytes.left(400)).toPercentEncoding(" \"<>/:;=!?.,-_()*") .replace("%0D%0A", "\\r\\n\n").toStdString()
        << (bytes.size() > 400 ? "...\" (" + std::to_string(bytes.size()) + " bytes)" : "\"");
}
inline void PrintTo(const QString& text, std::ostream* os)
{
    PrintTo(text.toUtf8(), os);
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << list.join(", ").toStdString();
}
