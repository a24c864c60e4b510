// The real program started the way scripts/run does without a desktop: its
// password-less VNC display must be reachable from this machine only.
#include "core/ConfigStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace cloakly;
using cloakly::test::freeLoopbackPort;
using cloakly::test::writeFile;

namespace {

// One listening socket from the kernel tables: its local address, its port, and the socket inode
// text used to match it against the processes' descriptor links.
struct Listener {
    QHostAddress address;
    quint16 port = 0;
    QByteArray inode;
};

// /proc/net/tcp prints each 32-bit word of an address as the native integer
// holding its network-order bytes.
QHostAddress parseProcAddress(const QByteArray& hex)
{
    QByteArray bytes;
    // Eight hex digits make one 32-bit word. An IPv4 entry has one word and an IPv6 entry has
    // four.
    for (qsizetype i = 0; i < hex.size(); i += 8) {
        const quint32 word = hex.mid(i, 8).toUInt(nullptr, 16);
        // The word's bytes are copied in memory order. On a little-endian host, "0100007F" parses
        // to 0x0100007F and is stored as 7F 00 00 01, which reads as 127.0.0.1.
        bytes.append(reinterpret_cast<const char*>(&word), 4);
    }
    // Four bytes mean IPv4: they are read back as a big-endian integer, which is what QHostAddress
    // takes.
    if (bytes.size() == 4)
        return QHostAddress(qFromBigEndian<quint32>(bytes.constData()));
    // Otherwise the 16 bytes are taken as an IPv6 address.
    return QHostAddress(reinterpret_cast<const quint8*>(bytes.constData()));
}

QList<Listener> listeningSockets()
{
    QList<Listener> result;
    // Both tables are read, so IPv4 and IPv6 listeners are covered; a table that cannot be opened
    // is skipped.
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // column titles
        while (!file.atEnd()) {
            // simplified collapses runs of spaces, so the split gives one field per column. Field
            // 1 is local address:port, field 3 is the state and field 9 is the inode.
            const QList<QByteArray> f = file.readLine().simplified().split(' ');
            if (f.size() < 10 || f[3] != "0A") // 0A: LISTEN
                continue;
            const QList<QByteArray> local = f[1].split(':');
            // The port is hex as well and is parsed with base 16.
            result.append({parseProcAddress(local[0]), quint16(local[1].toUInt(nullptr, 16)), f[9]});
        }
    }
    return result;
}

bool isLoopback(const QHostAddress& address)
{
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    return mapped ? (v4 >> 24) == 127 : address.isLoopback();
}

struct ProcessInfo {
    QString name;
    pid_t parent = 0;
    char state = '?';
};

QHash<pid_t, ProcessInfo> allProcesses()
{
    QHash<pid_t, ProcessInfo> result;
    // Only numeric directory names are process ids. A process that ends between listing and
    // opening is skipped.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The name sits in parentheses and may itself hold spaces or ')'.
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        // After ") " the fields start with the state letter, then the parent pid. Searching for
        // the last ')' keeps a name with ')' in it from shifting them.
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || rest.size() < 2)
            continue;
        result.insert(pid, {QString::fromUtf8(line.mid(open + 1, close - open - 1)), pid_t(rest[1].toInt()), rest[0].at(0)});
    }
    return result;
}

QHash<pid_t, QString> descendantsOf(pid_t root)
{
    // A breadth-first walk over parent links in one snapshot. Zombies are left out, the found map
    // stops revisits, and the root itself is not included.
    const QHash<pid_t, ProcessInfo> all = allProcesses();
    QHash<pid_t, QString> found;
    QList<pid_t> queue {root};
    while (!queue.isEmpty()) {
        const pid_t parent = queue.takeFirst();
        for (auto it = all.cbegin(); it != all.cend(); ++it) {
            if (it->parent == parent && it->state != 'Z' && !found.contains(it.key())) {
                found.insert(it.key(), it->name);
                queue.append(it.key());
            }
        }
    }
    return found;
}

bool running(pid_t pid)
{
    const QHash<pid_t, ProcessInfo> all = allProcesses();
    // A zombie counts as ended, since it has exited but not yet been reaped.
    return all.contains(pid) && all.value(pid).state != 'Z';
}

// Which of the given processes holds each socket inode.
QHash<QByteArray, QString> socketOwners(const QHash<pid_t, QString>& processes)
{
    QHash<QByteArray, QString> owners;
    for (auto it = processes.cbegin(); it != processes.cend(); ++it) {
        const QString folder = QStringLiteral("/proc/%1/fd/").arg(it.key());
        for (const QString& fd : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char link[64] = {};
            // readlink returns -1 on error and writes no terminator, so the byte count decides the
            // target's length. A failed read gives an empty target.
            const ssize_t n = ::readlink(QFile::encodeName(folder + fd).constData(), link, sizeof link - 1);
            const QByteArray target(link, n > 0 ? n : 0);
            // A link reads "socket:[N]". Cutting 8 leading and 1 trailing characters leaves N,
            // matching the inode column of the kernel tables.
            if (target.startsWith("socket:["))
                owners.insert(target.mid(8, target.size() - 9), it.value());
        }
    }
    return owners;
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Connecting within 200 ms counts as accepting; the socket closes on return.
    return socket.waitForConnected(200);
}

QByteArray greeting(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(500))
        return {};
    (void)QTest::qWaitFor([&] { return socket.bytesAvailable() >= 4; }, 2000);
    return socket.readAll();
}

class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fails at once with install hints when either tool is absent, instead of timing out
        // later.
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("x11vnc")).isEmpty())
            FAIL() << "Xvfb and x11vnc are needed to run headless: scripts/setup installs them "
                      "(Debian packages xvfb, x11vnc)";
        // The program is run from the temporary directory, next to the Program.Cfg the test writes
        // there.
        m_binary = m_dir.filePath("cloakly");
        ASSERT_TRUE(QFile::copy(QStringLiteral(CLOAKLY_BINARY), m_binary));
    }

    void TearDown() override
    {
        // Whatever a failed check left behind must not outlive the test.
        if (m_script.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_script.processId()), SIGTERM);
            // SIGTERM first, with up to 30 s to finish, and a hard kill only after that.
            if (!m_script.waitForFinished(30000))
                m_script.kill();
        }
        // Only descendants recorded after start-up are killed, and only those still running; if
        // the test failed before then, the map is empty.
        for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
            if (running(it.key()))
                ::kill(it.key(), SIGKILL);
    }

    QTemporaryDir m_dir;
    QString m_binary;
    QProcess m_script;
    QHash<pid_t, QString> m_children;
};

TEST_F(HeadlessTest, OnlyTheProxyListensBeyondLoopbackAndSigtermEndsEverything)
{
    const quint16 proxyPort = freeLoopbackPort(true);
    const quint16 vncPort = freeLoopbackPort(true);
    // Both ports must be nonzero and distinct, or the listener checks below could not tell the
    // proxy from the VNC server.
    ASSERT_TRUE(proxyPort && vncPort && proxyPort != vncPort);
    writeFile(m_dir.filePath("Program.Cfg"),
              "[Proxy Setup]\r\nProxyPort=" + QByteArray::number(proxyPort)
                  + "\r\n[Program Setup]\r\nWizardViewed=1\r\n[Messages Setup]\r\nDetectBrowser=1\r\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // With no display variables, the script sees no desktop. HOME and XDG_CONFIG_HOME below point
    // into the temporary directory.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    env.insert("CLOAKLY_VNC_PORT", QString::number(vncPort));
    env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
    env.insert("HOME", m_dir.path());
    m_script.setProcessEnvironment(env);
    m_script.setWorkingDirectory(m_dir.path());
    m_script.setProcessChannelMode(QProcess::MergedChannels);
    m_script.start(QStringLiteral("bash"), {QStringLiteral(CLOAKLY_RUN_HEADLESS), m_binary});
    ASSERT_TRUE(m_script.waitForStarted(5000));
    const pid_t script = pid_t(m_script.processId());

    const bool ready = QTest::qWaitFor(
        [&] {
            // A script that has exited ends the wait early; the assert below then fails it by
            // checking that it is still running.
            if (m_script.state() == QProcess::NotRunning)
                return true;
            if (!accepts(proxyPort))
                return false;
            return greeting(vncPort).startsWith("RFB ");
        },
        20000);
    ASSERT_TRUE(ready && m_script.state() == QProcess::Running)
        << "proxy or VNC port never answered; script said: " << m_script.readAll().toStdString();

    // The process tree is taken after both ports answer, so the started processes already exist.
    m_children = descendantsOf(script);
    const QSet<QString> names(m_children.cbegin(), m_children.cend());
    EXPECT_TRUE(names.contains("Xvfb") && names.contains("x11vnc") && names.contains("cloakly"))
        << QStringList(names.cbegin(), names.cend()).join(", ").toStdString();

    // Only sockets held by the processes started here count: the machine's own
    // services, and other tests running alongside, are not ours to judge.
    const QHash<QByteArray, QString> owners = socketOwners(m_children);
    bool proxyListens = false;
    for (const Listener& l : listeningSockets()) {
        // Listeners held by processes outside the script's tree are skipped.
        if (!owners.contains(l.inode))
            continue;
        // The proxy may listen on any address; every other listener these processes hold must be
        // loopback.
        if (l.port == proxyPort) {
            proxyListens = true;
            continue;
        }
        EXPECT_TRUE(isLoopback(l.address)) << owners.value(l.inode).toStdString() << " listens on "
                                           << l.address.toString().toStdString() << " port " << l.port;
    }
    EXPECT_TRUE(proxyListens);

    ::kill(script, SIGTERM);
    // After the script ends, every recorded descendant must be gone or a zombie.
    ASSERT_TRUE(m_script.waitForFinished(30000));
    for (auto it = m_children.cbegin(); it != m_children.cend(); ++it)
        EXPECT_FALSE(running(it.key())) << it.value().toStdString() << " outlived the script";

    // Settings saved at exit show the program was ended before its X server.
    const ConfigStore store(m_dir.filePath("Program.Cfg"));
    EXPECT_EQ(store.readText("Program Setup", "ActivateAfterRun", {}), QStringLiteral("1")) << m_script.readAll().toStdString();
}

} // namespace
