#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <iterator>
#include <optional>

namespace cloakly {

// The proxy lines of a Mozilla-family "prefs.js", read and rewritten as bytes.
// Firefox rewrites the file when it quits, so every line the program does not
// own must come back byte for byte, with the file's own line ends.

// The preferences the program writes, in the order they are appended.
enum class ProxyPref { Http, HttpPort, Type, Ssl, SslPort };
inline constexpr ProxyPref kProxyPrefs[] = {ProxyPref::Http, ProxyPref::HttpPort, ProxyPref::Type, ProxyPref::Ssl,
                                            ProxyPref::SslPort};

// One preference's value as a line: user_pref("network.proxy.http", "127.0.0.1");
QByteArray ProxyPrefLine(ProxyPref pref, QByteArrayView value);

// The last line setting pref (blanks and letter case do not matter), without
// its line end; nullopt when the file has none.
std::optional<QByteArray> FindProxyPrefLine(QByteArrayView prefs, ProxyPref pref);

// The value of such a line: blanks removed, everything up to the first comma
// dropped, ")" and ";" removed, and for the hosts the double quotes too.
QByteArray ProxyPrefValue(QByteArrayView line, ProxyPref pref);

// What a profile's settings say: the value of each preference's last line
// (empty when there is none). user.js, read after prefs.js, wins.
struct ProxyPrefs {
    QByteArray values[std::size(kProxyPrefs)];
    const QByteArray& value(ProxyPref pref) const { return values[int(pref)]; }
    // Manual proxy, http and https both at host:port.
    bool pointsAt(QByteArrayView host, QByteArrayView port) const;
};
ProxyPrefs ReadProxyPrefs(QByteArrayView prefs, QByteArrayView userJs = {});

// Sets each given line: the last line of its preference is replaced in place,
// keeping its line end, or the line is appended in the file's own line end
// (after giving a last line without one its line end). A nullopt line removes
// the preference's last line instead. Every other byte stays as it was.
struct PrefChange {
    ProxyPref pref;
    std::optional<QByteArray> line;
};
QByteArray ApplyProxyPrefs(QByteArrayView prefs, const QList<PrefChange>& changes);

// A folder is a Mozilla profile when its prefs.js is a preference file: every
// line that is not blank or a comment starts with "user_pref(".
bool IsMozillaPrefsFile(QByteArrayView prefs);

} // namespace cloakly
