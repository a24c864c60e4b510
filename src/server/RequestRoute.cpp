#include "server/RequestRoute.h"

#include "net/HexDigit.h"
#include "server/RemoteJudge.h"
#include "update/PublishedFiles.h"

#include <optional>

namespace cloakly {

namespace {

constexpr QByteArrayView kUpdatesPrefix = "/updates/";

std::optional<QByteArray> percentDecoded(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = HexDigitValue(text[i + 1]);
        const int low = HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

} // namespace

QByteArrayView RequestRoute::pathOf(QByteArrayView target)
{
    // Absolute form, as a client that takes us for a proxy sends it.
    for (const QByteArrayView scheme : {QByteArrayView("http://"), QByteArrayView("https://")}) {
        if (startsWithNoCase(target, scheme)) {
            const QByteArrayView rest = target.sliced(scheme.size());
            qsizetype path = 0;
            while (path < rest.size() && rest[path] != '/' && rest[path] != '?' && rest[path] != '#')
                ++path;
            target = rest.sliced(path);
            break;
        }
    }
    for (qsizetype i = 0; i < target.size(); ++i) {
        if (target[i] == '?' || target[i] == '#')
            return target.first(i);
    }
    return target;
}

RequestRoute RequestRoute::of(QByteArrayView target)
{
    const QByteArrayView path = pathOf(target);
    RequestRoute route;
    if (path == QByteArrayView(RemoteJudge::kPath)) {
        route.kind = Kind::Judge;
        return route;
    }
    if (!path.startsWith(kUpdatesPrefix))
        return route;
    const QByteArrayView encoded = path.sliced(kUpdatesPrefix.size());
    // Longer than any plain name could be even fully encoded: not worth decoding.
    if (encoded.size() > 3 * PublishedFiles::kMaxNameLength)
        return route;
    const std::optional<QByteArray> decoded = percentDecoded(encoded);
    if (!decoded)
        return route;
    // Latin-1 keeps every byte one character, so a byte the rule does not
    // allow can never pass as a character it does.
    const QString name = QString::fromLatin1(*decoded);
    if (!PublishedFiles::isPlainInstallerName(name))
        return route;
    route.kind = Kind::UpdateFile;
    route.name = name;
    return route;
}

} // namespace cloakly
