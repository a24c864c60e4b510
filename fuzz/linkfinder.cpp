// The crawler's link rules over any page.
//
// Input: the page's bytes. Every link found is within the length limit, has
// a type, and is followable only when it is an http or https address.

#include "FuzzSupport.h"

#include "acquisition/LinkFinder.h"

#include <QUrl>

using namespace cloakly;
using cloakly::fuzz::guarded;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray page = fuzz::bytes(data, size);
    const QByteArray prepared = guarded("prepare", [&] { return LinkFinder::prepare(page); });
    FUZZ_CHECK(prepared.size() <= page.size());
    for (char c : prepared)
        FUZZ_CHECK(uchar(c) >= 0x20 && c != '"' && c != '\'' && c != ',');
    const QList<FoundLink> links =
        guarded("find", [&] { return LinkFinder::find(prepared, QUrl(QStringLiteral("http://site.test/dir/page.htm"))); });
    for (const FoundLink& link : links) {
        FUZZ_CHECK(!link.url.isEmpty() && !link.type.isEmpty());
        FUZZ_CHECK(link.url.toUtf8().size() <= LinkFinder::kMaxLinkLength);
        if (link.followable) {
            const QString scheme = QUrl(link.url).scheme().toLower();
            FUZZ_CHECK(scheme == QLatin1String("http") || scheme == QLatin1String("https"));
        }
    }
    return 0;
}
