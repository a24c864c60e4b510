/*
 * Turns a listening address and port into the proxy target, scans window titles and profile locks
 * for running browsers, and switches browsers on or off the proxy. Switching goes through
 * ConnectionProxySwitch for Internet options and NetscapeProxySwitch for Mozilla profiles. Both
 * share one ProxyRestoreRecord, loaded afresh from the program's folder on each apply. check reads
 * the current settings without loading that record, and enabledPressed turns its result into the
 * button state for the browsers installed. scanWindows sets the three public flags that
 * browserWindowOpen combines.
 */
#include "browser/BrowserProxyConfig.h"

#include "browser/ConnectionProxySwitch.h"
#include "browser/NetscapePrefs.h"
#include "browser/NetscapeProxySwitch.h"
#include "browser/ProfileLock.h"
#include "platform/WindowList.h"

#include <QFile>
#include <QHostAddress>

namespace cloakly {

namespace {

// A prefs file over 64 MiB reads as empty, so its profile has no proxy values and check reports it
// as not pointing at the target.
constexpr qint64 kMaxPrefsSize = 64 * 1024 * 1024;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPrefsSize)
        return {};
    return file.readAll();
}

} // namespace

BrowserProxyConfig::Target BrowserProxyConfig::targetFor(const QString& listenAddress, const QString& port)
{
    Target target{QStringLiteral("127.0.0.1"), QStringLiteral("8080")};
    const QHostAddress address(listenAddress.trimmed());
    // Only a concrete IPv4 address replaces the loopback host; an IPv6 address or a host name
    // keeps the default.
    if (address.protocol() == QAbstractSocket::IPv4Protocol && address != QHostAddress::AnyIPv4)
        target.host = address.toString();
    bool ok = false;
    const int number = port.trimmed().toInt(&ok);
    // toInt rejects text such as "8080x", and QString::number normalises the accepted value, so "
    // 0081" becomes "81".
    if (ok && number >= 1 && number <= 65535)
        target.port = QString::number(number);
    return target;
}

BrowserProxyConfig::BrowserProxyConfig(const QString& programDir, InternetOptions& options, const WindowList& windows,
                                       std::function<QStringList()> dialUpEntries)
    : m_recordPath(programDir + QLatin1String(RecordFileName))
    , m_options(options)
    , m_windows(windows)
    , m_dialUpEntries(std::move(dialUpEntries))
{
}

QStringList BrowserProxyConfig::connections() const
{
    // A null dial-up callback counts as no dial-up entries, which leaves only "LAN".
    return ConnectionProxySwitch::connectionList(m_dialUpEntries ? m_dialUpEntries() : QStringList());
}

void BrowserProxyConfig::scanWindows(const QStringList& profileDirs)
{
    // The flags are reset on every scan, so a browser whose window has gone since the previous
    // scan no longer counts.
    IEWindowOpen = NetscapeWindowOpen = NetCaptorWindowOpen = false;
    for (const QString& title : m_windows.titles()) {
        // Titles are lowered once so each match ignores letter case; a "Mozilla Firefox" title
        // sets the Netscape flag.
        const QString t = title.toLower();
        IEWindowOpen = IEWindowOpen || t.contains(QLatin1String("microsoft internet explorer"));
        NetscapeWindowOpen = NetscapeWindowOpen || t.contains(QLatin1String("netscape"))
                             || t.contains(QLatin1String("mozilla firefox"));
        NetCaptorWindowOpen = NetCaptorWindowOpen || t.contains(QLatin1String("netcaptor"));
    }
    // A profile locked by a running browser sets the Netscape flag even when no title matched.
    for (const QString& folder : profileDirs)
        NetscapeWindowOpen = NetscapeWindowOpen || ProfileInUse(folder);
}

void BrowserProxyConfig::apply(const QStringList& profileDirs, const Target& target, bool enable)
{
    // The record is read from disk so that originals saved by earlier runs, or before a crash, can
    // be put back.
    ProxyRestoreRecord record(m_recordPath);
    record.load();
    ConnectionProxySwitch connections(m_options, record);
    NetscapeProxySwitch profiles(record);
    if (enable) {
        // Enabling needs no lock check, because both switches record a setting's original before
        // writing it.
        connections.enable(this->connections(), target.server());
        profiles.enable(profileDirs, target.host.toUtf8(), target.port.toUtf8());
        return;
    }
    // Each switch saves the shared record at the end of its own disable, so connection records are
    // gone before profiles are handled.
    connections.disable(this->connections(), target.server());
    QStringList inUse;
    // Both recorded places and the given folders are checked. Only absolute paths are profile
    // records, since connection places start with "Connection:". Each is checked for a lock once,
    // and locked ones are passed on to keep their record.
    for (const QString& folder : record.places() + profileDirs) {
        if (folder.startsWith(QLatin1Char('/')) && !inUse.contains(folder) && ProfileInUse(folder))
            inUse << folder;
    }
    profiles.disable(profileDirs, target.host.toUtf8(), target.port.toUtf8(), inUse);
}

BrowserProxyConfig::Check BrowserProxyConfig::check(const QStringList& profileDirs, const Target& target) const
{
    // The record is not loaded here; pointsAt only queries the live options.
    ProxyRestoreRecord record(m_recordPath);
    ConnectionProxySwitch connections(m_options, record);
    // Starting at true means an empty connection or profile list counts as pointing; each entry
    // can only clear a flag.
    Check result{true, true};
    for (const QString& name : this->connections())
        result.ie = result.ie && connections.pointsAt(name, target.host, target.port);
    for (const QString& folder : profileDirs) {
        // A profile folder without prefs.js counts as not pointing.
        if (!QFile::exists(folder + QLatin1String("prefs.js"))) {
            result.netscape = false;
            continue;
        }
        // ReadProxyPrefs lets user.js override prefs.js for each preference separately.
        const ProxyPrefs prefs = ReadProxyPrefs(readFile(folder + QLatin1String("prefs.js")),
                                                readFile(folder + QLatin1String("user.js")));
        result.netscape = result.netscape && prefs.pointsAt(target.host.toUtf8(), target.port.toUtf8());
    }
    return result;
}

bool BrowserProxyConfig::enabledPressed(bool ieInstalled, bool netscapeInstalled, Check check)
{
    // With both browsers installed both must point at the target; with neither installed the
    // button never shows pressed.
    if (ieInstalled && netscapeInstalled)
        return check.ie && check.netscape;
    if (ieInstalled)
        return check.ie;
    if (netscapeInstalled)
        return check.netscape;
    return false;
}

} // namespace cloakly
