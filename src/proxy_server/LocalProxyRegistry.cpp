#include "proxy_server/LocalProxyRegistry.h"

#include "net/LocalAddresses.h"
#include "platform/SafeFileWriter.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace cloakly {

namespace {

constexpr auto kSuffix = ".proxy";
// Records above this size are not ours.
constexpr qint64 kMaxRecordSize = 4096;

std::atomic<int> g_serial{0};

// "<pid> <listen address> <listen port> <hop host, percent-encoded, or -> <hop port>"
QByteArray format(const LocalProxyRegistry::Record& r)
{
    const QByteArray hop = r.hopHost.isEmpty() ? QByteArray("-") : r.hopHost.toPercentEncoding();
    return QByteArray::number(::getpid()) + ' ' + r.listenAddress.toString().toLatin1() + ' '
           + QByteArray::number(r.listenPort) + ' ' + hop + ' ' + QByteArray::number(r.hopPort) + '\n';
}

// nullopt for a record that is malformed or whose process has ended.
std::optional<LocalProxyRegistry::Record> parse(const QByteArray& text)
{
    const QList<QByteArray> f = text.trimmed().split(' ');
    if (f.size() != 5)
        return std::nullopt;
    bool ok[4] = {};
    const qint64 pid = f[0].toLongLong(&ok[0]);
    const uint listenPort = f[2].toUInt(&ok[1]);
    const uint hopPort = f[4].toUInt(&ok[2]);
    LocalProxyRegistry::Record r;
    ok[3] = r.listenAddress.setAddress(QString::fromLatin1(f[1]));
    if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || pid <= 0 || listenPort > 65535 || hopPort > 65535)
        return std::nullopt;
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return std::nullopt;
    r.listenPort = quint16(listenPort);
    r.hopHost = f[3] == "-" ? QByteArray() : QByteArray::fromPercentEncoding(f[3]);
    r.hopPort = quint16(hopPort);
    return r;
}

// The hop of another engine as an address; only literals and "localhost" are
// taken, since a lookup here would block every request behind it.
QHostAddress hopAddress(const QByteArray& host)
{
    if (host.compare("localhost", Qt::CaseInsensitive) == 0)
        return QHostAddress(QHostAddress::LocalHost);
    QHostAddress address;
    if (host.contains('\0') || !address.setAddress(QString::fromLatin1(host)))
        return {};
    return address;
}

qint64 folderStamp(const QString& folder)
{
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return -1;
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

} // namespace

LocalProxyRegistry::LocalProxyRegistry(QString folder)
    : m_folder(std::move(folder))
    , m_ownFile(m_folder + QLatin1Char('/') + QString::number(::getpid()) + QLatin1Char('-')
                + QString::number(g_serial.fetch_add(1)) + QLatin1String(kSuffix))
{
}

LocalProxyRegistry::~LocalProxyRegistry()
{
    withdraw();
}

QString LocalProxyRegistry::defaultFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        return QFile::decodeName(runtime) + QLatin1String("/cloakly");
    return QDir::tempPath() + QLatin1String("/cloakly-") + QString::number(::getuid());
}

void LocalProxyRegistry::publish(const Record& own)
{
    m_own = own;
    // Private to the user: where ours forwards is nobody else's business, and a
    // folder someone else made (or a link to one) is not used at all.
    const QByteArray folder = QFile::encodeName(m_folder);
    ::mkdir(folder.constData(), 0700);
    struct stat st {};
    if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 077) != 0) {
        withdraw();
        return;
    }
    m_published = SafeFileWriter::write(m_ownFile, format(own)).isEmpty();
}

void LocalProxyRegistry::withdraw()
{
    if (!m_published)
        return;
    m_published = false;
    SafeFileWriter::remove(m_ownFile);
}

const QList<LocalProxyRegistry::Record>& LocalProxyRegistry::others() const
{
    const qint64 stamp = folderStamp(m_folder);
    if (stamp == m_cacheStamp && stamp != -1)
        return m_cache;
    m_cacheStamp = stamp;
    m_cache.clear();
    const QDir dir(m_folder);
    const QStringList names = dir.entryList({QLatin1String("*") + QLatin1String(kSuffix)}, QDir::Files);
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        if (path == m_ownFile)
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxRecordSize)
            continue;
        if (const std::optional<Record> r = parse(file.readAll()))
            m_cache.append(*r);
        else if (!name.contains(QLatin1String(".tmp-")))
            file.remove();  // its engine ended without withdrawing it
    }
    return m_cache;
}

bool LocalProxyRegistry::leadsBack(const QHostAddress& hop, quint16 hopPort) const
{
    if (!m_published)
        return false;
    const QList<Record>& all = others();
    QList<bool> visited(all.size(), false);
    QHostAddress address = hop;
    quint16 port = hopPort;
    for (;;) {
        if (ListenerAccepts(m_own.listenAddress, m_own.listenPort, address, port))
            return true;
        qsizetype next = -1;
        for (qsizetype i = 0; i < all.size() && next < 0; ++i) {
            if (ListenerAccepts(all[i].listenAddress, all[i].listenPort, address, port))
                next = i;
        }
        if (next < 0)
            return false;  // the chain leaves the engines we know of
        if (visited[next])
            return true;  // a loop among the others, which we would feed
        visited[next] = true;
        const Record& r = all[next];
        if (r.hopPort == 0)
            return false;  // that engine relays direct
        address = hopAddress(r.hopHost);
        port = r.hopPort;
        if (address.isNull())
            return false;
    }
}

} // namespace cloakly
