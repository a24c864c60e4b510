/*
 * Points the prefs.js of Mozilla profile folders at host:port and puts them back, keeping each
 * folder's original proxy lines in the shared ProxyRestoreRecord under the folder path. enable
 * saves the record before changing any file, and a file is written only when its text changes.
 * disable restores recorded lines only where the program's values are still present, and undoes
 * the final line end that appending added. It then forgets each record not in keepRecord. Profiles
 * without a record get their type line set to 0 while they still point at host:port.
 */
#include "browser/NetscapeProxySwitch.h"

#include "browser/NetscapePrefs.h"
#include "browser/ProxyRestoreRecord.h"
#include "platform/SafeFileWriter.h"

#include <QFile>

namespace cloakly {

namespace {

constexpr qint64 kMaxPrefsSize = 64 * 1024 * 1024;
const QString kPrefsName = QStringLiteral("prefs.js");

// nullopt separates an unreadable or oversized file from an empty one.
std::optional<QByteArray> readPrefs(const QString& folder)
{
    QFile file(folder + kPrefsName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPrefsSize)
        return std::nullopt;
    return file.readAll();
}

// The list follows kProxyPrefs order, so disable can index it with int(pref).
QList<PrefChange> ourLines(const QByteArray& host, const QByteArray& port, const QByteArray& type)
{
    return {{ProxyPref::Http, ProxyPrefLine(ProxyPref::Http, host)},
            {ProxyPref::HttpPort, ProxyPrefLine(ProxyPref::HttpPort, port)},
            {ProxyPref::Type, ProxyPrefLine(ProxyPref::Type, type)},
            {ProxyPref::Ssl, ProxyPrefLine(ProxyPref::Ssl, host)},
            {ProxyPref::SslPort, ProxyPrefLine(ProxyPref::SslPort, port)}};
}

void writeIfChanged(const QString& folder, const QByteArray& before, const QByteArray& after)
{
    // Identical text is not written, so a profile already at the target keeps its file untouched.
    if (after != before)
        SafeFileWriter::write(folder + kPrefsName, after);
}

} // namespace

NetscapeProxySwitch::NetscapeProxySwitch(ProxyRestoreRecord& record)
    : m_record(record)
{
}

void NetscapeProxySwitch::enable(const QStringList& folders, const QByteArray& host, const QByteArray& port)
{
    for (const QString& folder : folders) {
        const std::optional<QByteArray> prefs = readPrefs(folder);
        if (!prefs)
            continue;
        const QByteArray target = host + ':' + port;
        if (!m_record.contains(folder)) {
            ProxyRestoreRecord::Place place;
            for (ProxyPref pref : kProxyPrefs)
                place.originals.append({pref, FindProxyPrefLine(*prefs, pref)});
            // True when a non-empty file ends without "\n" or "\r"; an empty file records false.
            place.noFinalLineEnd = !prefs->isEmpty() && !prefs->endsWith('\n') && !prefs->endsWith('\r');
            place.target = target;
            m_record.remember(folder, place);
            // Recorded on disk before anything changes, or not changed at all.
            if (!m_record.save().isEmpty()) {
                m_record.forget(folder);
                continue;
            }
        } else if (m_record.place(folder).target != target) {
            const QByteArray before = m_record.place(folder).target;
            m_record.setTarget(folder, target);
            if (!m_record.save().isEmpty()) {
                m_record.setTarget(folder, before);
                continue;
            }
        }
        writeIfChanged(folder, *prefs, ApplyProxyPrefs(*prefs, ourLines(host, port, "1")));
    }
}

void NetscapeProxySwitch::disable(const QStringList& folders, const QByteArray& host, const QByteArray& port,
                                  const QStringList& keepRecord)
{
    for (const QString& place : m_record.places()) {
        if (!place.startsWith(QLatin1Char('/')))
            continue;  // a connection's record, not a profile's
        const std::optional<QByteArray> prefs = readPrefs(place);
        if (!prefs) {
            m_record.forget(place);  // the profile is gone
            continue;
        }
        const ProxyRestoreRecord::Place recorded = m_record.place(place);
        // The values the program wrote there, wherever the proxy listens now.
        const qsizetype colon = recorded.target.lastIndexOf(':');
        // lastIndexOf splits at the final colon. A target with no colon, or a leading one, falls
        // back to the current host and port.
        const QList<PrefChange> ours = colon > 0 ? ourLines(recorded.target.left(colon), recorded.target.mid(colon + 1), "1")
                                                 : ourLines(host, port, "1");
        QList<PrefChange> back;
        int appendedLeft = 0;  // lines the program added that stay
        for (const ProxyRestoreRecord::Original& original : recorded.originals) {
            const std::optional<QByteArray> now = FindProxyPrefLine(*prefs, original.pref);
            const QByteArray& mine = *ours[int(original.pref)].line;
            // Values are compared rather than whole lines, so a line that differs only in blanks
            // still counts as the program's. Restoring its original line, or removing it when the
            // original is nullopt, undoes the change.
            if (now && ProxyPrefValue(*now, original.pref) == ProxyPrefValue(mine, original.pref))
                back.append({original.pref, original.line});
            else if (!original.line)
                ++appendedLeft;
        }
        // Preferences whose values changed since enable are left as they are now.
        QByteArray restored = ApplyProxyPrefs(*prefs, back);
        // Appending gave the last line a line end; with every appended line gone
        // it loses it again.
        if (recorded.noFinalLineEnd && appendedLeft == 0) {
            if (restored.endsWith("\r\n"))
                restored.chop(2);
            else if (restored.endsWith('\n') || restored.endsWith('\r'))
                restored.chop(1);
        }
        writeIfChanged(place, *prefs, restored);
        // Folders in keepRecord keep their record, so a later disable visits them again.
        if (!keepRecord.contains(place))
            m_record.forget(place);
    }
    // Folders without a record are judged on prefs.js alone, on type, HTTP host and HTTP port
    // only.
    for (const QString& folder : folders) {
        if (m_record.contains(folder))
            continue;
        const std::optional<QByteArray> prefs = readPrefs(folder);
        if (!prefs)
            continue;
        const ProxyPrefs now = ReadProxyPrefs(*prefs);
        if (now.value(ProxyPref::Type) == "1" && now.value(ProxyPref::Http) == host
            && now.value(ProxyPref::HttpPort) == port)
            writeIfChanged(folder, *prefs,
                           ApplyProxyPrefs(*prefs, {{ProxyPref::Type, ProxyPrefLine(ProxyPref::Type, "0")}}));
    }
    // One save after all profiles; its result is not checked.
    m_record.save();
}

} // namespace cloakly
