#pragma once

#include "browser/ProxyRestoreRecord.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace cloakly {

class InternetOptions;
class WindowList;

// Points the browsers at the local proxy and takes them off it: Internet
// Explorer's per-connection options and the Mozilla-family profiles' prefs.js.
// What each setting was before the first change is kept in one record file of
// the program's folder until it is put back, across runs and crashes.
class BrowserProxyConfig {
public:
    static constexpr const char* RecordFileName = "BrowserProxyRestore.Cfg";

    // Where the browsers are pointed: the local proxy's address and port.
    struct Target {
        QString host;
        QString port;
        QString server() const { return host + QLatin1Char(':') + port; }
    };
    // The listening address ("All Addresses!" and the wildcard mean loopback)
    // and port; a port that is not one falls back to 8080.
    static Target targetFor(const QString& listenAddress, const QString& port);

    struct Check {
        bool ie = false;
        bool netscape = false;
    };

    BrowserProxyConfig(const QString& programDir, InternetOptions& options, const WindowList& windows,
                       std::function<QStringList()> dialUpEntries);

    // The window scan: the three title patterns, Firefox's, and any of the
    // profiles held by a running browser (Netscape).
    void scanWindows(const QStringList& profileDirs);
    bool browserWindowOpen() const { return IEWindowOpen || NetscapeWindowOpen || NetCaptorWindowOpen; }
    bool IEWindowOpen = false;
    bool NetscapeWindowOpen = false;
    bool NetCaptorWindowOpen = false;

    // Sets every connection and profile; switching off puts back what was
    // recorded. Profiles in use keep their record: their browser writes its
    // own values back when it quits.
    void apply(const QStringList& profileDirs, const Target& target, bool enable);
    // Every connection, and every profile, points at target (an empty list does).
    Check check(const QStringList& profileDirs, const Target& target) const;
    // Whether the enable button shows pressed for the browsers installed.
    static bool enabledPressed(bool ieInstalled, bool netscapeInstalled, Check check);

    QStringList connections() const;

private:
    QString m_recordPath;
    InternetOptions& m_options;
    const WindowList& m_windows;
    std::function<QStringList()> m_dialUpEntries;
};

} // namespace cloakly
