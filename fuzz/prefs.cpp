// The prefs.js proxy lines on arbitrary bytes.
//
// Input: a prefs.js. The five proxy lines are set as the enable command sets
// them, then the lines found before are put back as switching off does: the
// file must then point at the proxy, and afterwards be byte for byte what it
// was (for a file whose last line has its line end; the switch handles the
// other case itself).

#include "FuzzSupport.h"

#include "browser/NetscapePrefs.h"

using namespace cloakly;
using cloakly::fuzz::guarded;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray prefs = cloakly::fuzz::bytes(data, size);
    guarded("IsMozillaPrefsFile", [&] { return IsMozillaPrefsFile(prefs); });

    QList<PrefChange> ours, originals;
    for (ProxyPref pref : kProxyPrefs) {
        const bool port = pref == ProxyPref::HttpPort || pref == ProxyPref::SslPort;
        ours.append({pref, ProxyPrefLine(pref, pref == ProxyPref::Type ? "1" : port ? "3128" : "127.0.0.1")});
        originals.append({pref, guarded("FindProxyPrefLine", [&] { return FindProxyPrefLine(prefs, pref); })});
    }
    const QByteArray enabled = guarded("ApplyProxyPrefs", [&] { return ApplyProxyPrefs(prefs, ours); });
    FUZZ_CHECK(ReadProxyPrefs(enabled).pointsAt("127.0.0.1", "3128"));
    // A user.js that says otherwise wins.
    FUZZ_CHECK(!ReadProxyPrefs(enabled, "user_pref(\"network.proxy.type\", 0);\n").pointsAt("127.0.0.1", "3128"));

    const QByteArray restored = guarded("ApplyProxyPrefs", [&] { return ApplyProxyPrefs(enabled, originals); });
    if (prefs.isEmpty() || prefs.endsWith('\n') || prefs.endsWith('\r'))
        FUZZ_CHECK(restored == prefs);
    return 0;
}
