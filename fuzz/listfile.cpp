// A proxy list file as Load From File reads it, and its pairs handed over to
// the proxy list.
//
// Input: the file's bytes. Every line becomes one pair without blanks; the
// pairs handed over leave no address twice (ignoring letter case); a
// favourite line built from a pair is taken apart into the same fields.

#include "FuzzSupport.h"

#include "proxy_list/CfgLines.h"
#include "proxy_list/ProxyListCommands.h"
#include "proxy_list/ProxyListModel.h"

#include <QSet>

using namespace cloakly;
using cloakly::fuzz::guarded;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = fuzz::bytes(data, size);
    const QList<HostAndPort> pairs =
        guarded("pairsFromFile", [&] { return ProxyListCommands::pairsFromFile(bytes); });
    FUZZ_CHECK(pairs.size() == CfgLines::read(bytes).size());

    QList<DefinedProxy> rows;
    for (const HostAndPort& p : pairs) {
        FUZZ_CHECK(!p.host.contains(u' ') && !p.port.contains(u' '));
        rows.append({p.host, p.port, QStringLiteral("Unknown!"), QString()});

        // Without the separators in its fields, a favourite line comes apart as it was made.
        const DefinedProxy favorite{p.host, p.port, QStringLiteral("d"), QStringLiteral("c, with comma")};
        if (!p.host.contains(u':') && !p.port.contains(u','))
            FUZZ_CHECK(ProxyListCommands::splitFavoriteLine(ProxyListCommands::favoriteLine(favorite)) == favorite);
    }

    ProxyListModel list;
    list.append({.Address = QStringLiteral("10.0.0.1"), .Port = QStringLiteral("80")});
    guarded("appendNew", [&] { return ProxyListCommands::appendNew(list, rows); });
    QSet<QString> seen;
    for (const ProxyRecord& r : list.records()) {
        FUZZ_CHECK(!seen.contains(r.Address.toLower()));
        seen.insert(r.Address.toLower());
    }
    return 0;
}
