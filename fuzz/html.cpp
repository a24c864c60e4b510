// The HTML modifiers on arbitrary pages and settings.
//
// Input: two bytes of settings (bit 0 of the first: engine on; bits 1-7 of the
// first and 0-2 of the second: rows 0-9), one byte n, n & 15 bytes of version
// text, then the page.

#include "FuzzSupport.h"

#include "filters/HtmlModifiers.h"

#include <algorithm>

using namespace cloakly;
using cloakly::fuzz::guarded;

namespace {

// The parental word test done the plain way: a lowered copy and a search per word.
bool holdsParentalWord(const QByteArray& page)
{
    const QByteArray lower = page.toLower();
    return std::any_of(ParentalWordList.begin(), ParentalWordList.end(), [&](std::string_view word) {
        return lower.contains(QByteArrayView(word.data(), qsizetype(word.size())));
    });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t pos = 0;
    auto next = [&]() -> unsigned { return pos < size ? data[pos++] : 0; };
    const unsigned low = next();
    const unsigned bits = low | next() << 8;
    HtmlModifierSettings settings;
    settings.enabled = bits & 1;
    for (int row = 0; row < kHtmlModifierCount; ++row)
        settings.rows[row] = bits >> (row + 1) & 1;
    const size_t versionSize = std::min<size_t>(next() & 15, size - pos);
    const QByteArray version = fuzz::bytes(data + pos, versionSize);
    pos += versionSize;
    const QByteArray page = fuzz::bytes(data + pos, size - pos);

    const bool holds = guarded("containsParentalWord", [&] { return containsParentalWord(page); });
    FUZZ_CHECK(holds == holdsParentalWord(page));

    const QByteArray leading = guarded("htmlLeadingBlock", [&] { return htmlLeadingBlock(settings, version); });
    const QByteArray trailing = guarded("htmlTrailingBlock", [&] { return htmlTrailingBlock(settings); });
    FUZZ_CHECK(leading.startsWith("<!--//--><script>\r\n") && leading.endsWith("</script>\r\n\r\n"));
    FUZZ_CHECK(leading.contains(QByteArray("(Version ").append(version).append(")\r\n")));
    FUZZ_CHECK(trailing.startsWith("\r\n\r\n<!--//--><script>\r\n") && trailing.endsWith("</script>\r\n\r\n"));

    // Rows 0 and 1 change no page.
    HtmlModifierSettings flipped = settings;
    flipped.rows[kOnLoadKiller] = !flipped.rows[kOnLoadKiller];
    flipped.rows[kOnUnloadKiller] = !flipped.rows[kOnUnloadKiller];
    FUZZ_CHECK(htmlLeadingBlock(flipped, version) == leading);
    FUZZ_CHECK(htmlTrailingBlock(flipped) == trailing);

    QByteArray body = page;
    const HtmlAction action =
        guarded("HttpProxyRemoteHtml", [&] { return HttpProxyRemoteHtml(settings, version, body); });
    if (!settings.enabled || page.isEmpty()) {
        FUZZ_CHECK(action == HtmlAction::Unchanged);
        FUZZ_CHECK(body == page);
    } else if (settings.rows[kParentalControl] && holds) {
        FUZZ_CHECK(action == HtmlAction::Blocked);
        FUZZ_CHECK(body == QByteArrayView(kSelfClosingPage.data(), qsizetype(kSelfClosingPage.size())));
    } else {
        FUZZ_CHECK(action == HtmlAction::Wrapped);
        FUZZ_CHECK(body == QByteArray(leading).append(page).append(trailing));
    }
    return 0;
}
