// The update files as any server may send them: reading never fails loudly,
// what is accepted is usable, and versions order consistently.

#include "FuzzSupport.h"

#include "update/UpdateFiles.h"
#include "update/VersionNumber.h"

using namespace cloakly;
using cloakly::fuzz::guarded;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = cloakly::fuzz::bytes(data, size);
    const auto history = guarded("history", [&] { return UpdateFiles::readVersionHistory(bytes); });
    if (history) {
        FUZZ_CHECK(VersionNumber::read(history->latest).has_value());
        FUZZ_CHECK(UpdateFiles::isPlainInstallerName(history->installer));
        const QString url = UpdateFiles::installerUrl(QStringLiteral("http://127.0.0.1/updates/"), history->installer);
        // One path segment under the updates address, never "." or "..".
        const QString base = QStringLiteral("http://127.0.0.1/updates/");
        FUZZ_CHECK(url.startsWith(base));
        const QString segment = url.mid(base.size());
        FUZZ_CHECK(!segment.contains(QLatin1Char('/')) && segment != QLatin1String(".") && segment != QLatin1String(".."));
    }
    const auto sum = guarded("checksum", [&] { return UpdateFiles::readChecksum(bytes, QStringLiteral("a.deb")); });
    FUZZ_CHECK(!sum || sum->size() == 32);

    // Three versions cut from the input: the order is a total one.
    const QString text = UpdateFiles::text(bytes);
    const QStringList parts = text.split(QLatin1Char('\n'));
    const QString a = parts.value(0), b = parts.value(1), c = parts.value(2);
    const auto ab = compareVersions(a, b), ba = compareVersions(b, a);
    FUZZ_CHECK((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
    if (ab <= 0 && compareVersions(b, c) <= 0)
        FUZZ_CHECK(compareVersions(a, c) <= 0);
    const auto announced = guarded("announced", [&] { return UpdateFiles::announcedVersion(bytes, u"2.0.0.1"); });
    FUZZ_CHECK(!announced || compareVersions(*announced, u"2.0.0.1") > 0);
    return 0;
}
