/*
 * Finds, reads and rewrites the five proxy preferences in Mozilla prefs text. It works on lines
 * from SplitTextLines, so untouched lines keep their bytes and line ends. A preference is matched
 * at the start of a line, with blanks removed and letters lowered. Only its last matching line
 * ever counts. ReadProxyPrefs and ApplyProxyPrefs both build on that lookup, and ProxyPrefLine
 * makes the lines that ApplyProxyPrefs writes.
 */
#include "browser/NetscapePrefs.h"

#include "core/TextLines.h"

#include <algorithm>
#include <iterator>

namespace cloakly {

namespace {

struct PrefText {
    ProxyPref pref;
    const char* name;  // the preference's name
    bool quoted;       // a text value, in double quotes
};

constexpr PrefText kPrefTexts[] = {
    {ProxyPref::Http, "network.proxy.http", true},
    {ProxyPref::HttpPort, "network.proxy.http_port", false},
    {ProxyPref::Type, "network.proxy.type", false},
    {ProxyPref::Ssl, "network.proxy.ssl", true},
    {ProxyPref::SslPort, "network.proxy.ssl_port", false},
};

const PrefText& textOf(ProxyPref pref)
{
    for (const PrefText& t : kPrefTexts) {
        if (t.pref == pref)
            return t;
    }
    // Every ProxyPref enumerator is in the table; this fallback only serves values outside the
    // enum.
    return kPrefTexts[0];
}

QByteArray withoutBlanks(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ' && c != '\t')
            out.append(c);
    }
    return out;
}

bool setsPref(QByteArrayView line, ProxyPref pref)
{
    // The key ends with a comma, so "network.proxy.http_port" is never taken for
    // "network.proxy.http".
    const QByteArray key = QByteArray("user_pref(\"") + textOf(pref).name + "\",";
    // Only the start matters, so a long line is not copied whole.
    return withoutBlanks(line.first(std::min<qsizetype>(line.size(), 4 * key.size()))).toLower().startsWith(key);
}

qsizetype lastLineOf(const QList<TextLine>& lines, ProxyPref pref)
{
    // The scan runs from the end, so the first hit is the last line setting the preference.
    for (qsizetype i = lines.size() - 1; i >= 0; --i) {
        if (setsPref(lines[i].text, pref))
            return i;
    }
    return -1;
}

} // namespace

QByteArray ProxyPrefLine(ProxyPref pref, QByteArrayView value)
{
    const PrefText& t = textOf(pref);
    const char* quote = t.quoted ? "\"" : "";
    return QByteArray("user_pref(\"") + t.name + "\", " + quote + value.toByteArray() + quote + ");";
}

std::optional<QByteArray> FindProxyPrefLine(QByteArrayView prefs, ProxyPref pref)
{
    const QList<TextLine> lines = SplitTextLines(prefs);
    const qsizetype i = lastLineOf(lines, pref);
    if (i < 0)
        return std::nullopt;
    return lines[i].text.toByteArray();
}

QByteArray ProxyPrefValue(QByteArrayView line, ProxyPref pref)
{
    // For example, user_pref("network.proxy.http_port", 8080); loses its blanks, everything
    // through the comma, then ")" and ";", leaving 8080. A line without a comma keeps its whole
    // text, because indexOf gives -1 and nothing is removed.
    QByteArray value = withoutBlanks(line);
    const qsizetype comma = value.indexOf(',');
    value.remove(0, comma + 1);
    value.replace(")", "").replace(";", "");
    if (textOf(pref).quoted)
        value.replace("\"", "");
    return value;
}

bool ProxyPrefs::pointsAt(QByteArrayView host, QByteArrayView port) const
{
    // All five values must match, with the type equal to "1".
    return value(ProxyPref::Type) == "1" && value(ProxyPref::Http) == host && value(ProxyPref::HttpPort) == port
           && value(ProxyPref::Ssl) == host && value(ProxyPref::SslPort) == port;
}

ProxyPrefs ReadProxyPrefs(QByteArrayView prefs, QByteArrayView userJs)
{
    ProxyPrefs result;
    const QList<TextLine> prefLines = SplitTextLines(prefs);
    const QList<TextLine> userLines = SplitTextLines(userJs);
    for (ProxyPref pref : kProxyPrefs) {
        QByteArray& slot = result.values[int(pref)];
        // user.js is searched first; prefs.js counts only when user.js has no line for the
        // preference.
        qsizetype i = lastLineOf(userLines, pref);
        if (i >= 0)
            slot = ProxyPrefValue(userLines[i].text, pref);
        else if ((i = lastLineOf(prefLines, pref)) >= 0)
            slot = ProxyPrefValue(prefLines[i].text, pref);
    }
    return result;
}

QByteArray ApplyProxyPrefs(QByteArrayView prefs, const QList<PrefChange>& changes)
{
    const QList<TextLine> lines = SplitTextLines(prefs);
    // What becomes of each line: kept, replaced or removed.
    QList<std::optional<QByteArray>> replaced(lines.size());
    QList<bool> removed(lines.size(), false);
    QList<QByteArray> appended;
    for (const PrefChange& change : changes) {
        // Two changes to the same preference hit the same line. Removal wins over replacement,
        // because it is checked first when writing.
        const qsizetype i = lastLineOf(lines, change.pref);
        if (i < 0) {
            // A removal of a preference the file lacks has nothing to do.
            if (change.line)
                appended.append(*change.line);
        } else if (change.line) {
            replaced[i] = *change.line;
        } else {
            removed[i] = true;
        }
    }

    // The first line end found in the file is used for appended lines. An empty file, or a single
    // line without an end, gets "\n".
    QByteArrayView ownEnd = "\n";  // as Firefox writes it
    for (const TextLine& l : lines) {
        if (!l.end.isEmpty()) {
            ownEnd = l.end;
            break;
        }
    }
    QByteArray out;
    out.reserve(prefs.size() + 64 * appended.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (removed[i])
            continue;
        out.append(replaced[i] ? QByteArrayView(*replaced[i]) : lines[i].text);
        // A last line without an end gets one only when lines follow it.
        if (!lines[i].end.isEmpty())
            out.append(lines[i].end);
        else if (!appended.isEmpty())
            out.append(ownEnd);
    }
    // Appended lines follow in the order of the changes, each with the file's line end.
    for (const QByteArray& line : appended)
        out.append(line).append(ownEnd);
    return out;
}

bool IsMozillaPrefsFile(QByteArrayView prefs)
{
    // A file holding only blanks and comments does not count as a prefs file.
    bool any = false;
    for (const TextLine& l : SplitTextLines(prefs)) {
        const QByteArrayView text = l.text.trimmed();
        // Lines starting with "*" are taken as the inside of block comments.
        if (text.isEmpty() || text.startsWith("//") || text.startsWith("/*") || text.startsWith("*"))
            continue;
        if (!text.startsWith("user_pref("))
            return false;
        any = true;
    }
    return any;
}

} // namespace cloakly
