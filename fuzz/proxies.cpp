// Proxy addresses found in arbitrary text, through both entry points.
//
// Input: the text. The byte form scans it as it is; the string form scans it
// read as Latin-1 and again read as UTF-16 (pairs of bytes).

#include "FuzzSupport.h"

#include "proxy_list/ProxyAddressParser.h"

using namespace cloakly;
using cloakly::fuzz::guarded;

namespace {

QStringList find(QByteArrayView text)
{
    return guarded("findProxiesInText(bytes)", [&] { return findProxiesInText(text); });
}

QStringList find(const QString& text)
{
    return guarded("findProxiesInText(string)", [&] { return findProxiesInText(text); });
}

// Every found line is "host:port" with a real host and a positive port, both
// taken from the text, and already in the form the list stores.
void checkFound(const QStringList& found, const QByteArray& text)
{
    for (const QString& line : found) {
        FUZZ_CHECK(normalizeFoundLine(line) == line);
        const qsizetype colon = line.indexOf(u':');
        FUZZ_CHECK(colon > 0 && colon + 1 < line.size());
        const QString host = line.first(colon);
        const QString port = line.sliced(colon + 1);
        FUZZ_CHECK(IsIPv4Address(host) || hasKnownTopLevelDomain(host));
        bool ok = false;
        const qint64 value = port.toLongLong(&ok);
        FUZZ_CHECK(ok && value > 0 && value <= 0x7fffffff);
        FUZZ_CHECK(text.contains(host.toLatin1()));
        FUZZ_CHECK(text.contains(port.toLatin1()));
        const HostAndPort pair = splitHostPort(line);
        FUZZ_CHECK(pair.host == host && pair.port == port);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text = fuzz::bytes(data, size);

    const QStringList found = find(QByteArrayView(text));
    checkFound(found, text);
    FUZZ_CHECK(find(QString::fromLatin1(text)) == found);

    // Characters outside Latin-1 are neither host characters nor digits: the
    // result is that of the same text with a blank in their place.
    QString wide(qsizetype(size / 2), Qt::Uninitialized);
    QByteArray narrowed(wide.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < wide.size(); ++i) {
        const char16_t unit = char16_t(data[2 * i] | data[2 * i + 1] << 8);
        wide[i] = QChar(unit);
        narrowed[i] = unit > 0xff ? ' ' : char(unit);
    }
    const QStringList wideFound = find(wide);
    FUZZ_CHECK(wideFound == find(QByteArrayView(narrowed)));
    checkFound(wideFound, narrowed);
    return 0;
}
