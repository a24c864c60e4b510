#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <bitset>
#include <functional>

namespace cloakly {

class UrlLists;

struct HeaderModifierInfo {
    const char* name;
    const char* type;  // descriptive only: "In", "Out" or "In+Out"
    const char* description;
};

// The rows of the rule list, in the order their ticks are stored and applied.
inline constexpr std::array<HeaderModifierInfo, 13> kHeaderModifiers{{
    {"Always Cache", "In",
     "This modifier can stop a web site from not allowing their pages to be stored in your browser's cache. This "
     "modifier can prevent wasted page reloads and speed surfing but may cause problems if a page has been "
     "recently updated!"},
    {"Always Reload Pages", "Out",
     "This modifier will enabled to force a web server to always send a page even if it hasn't changed from the "
     "one in your browser's cache!"},
    {"Fake All Cookies", "In+Out",
     "When enabled this modifier will changes any cookie your browser sends or recieve from sites in your "
     "\"CookieList\"!"},
    {"Kill All Cookies", "In+Out",
     "When enabled this modifier will kills any outgoing and incoming cookies that may already be set in your "
     "browser before they reach the web server. It will check your \"CookieList\" for the sites you want to allow "
     "cookies!"},
    {"Kill URL", "Out",
     "This modifier will completely block connections to any host listed in your the \"AdList\" blockfile!"},
    {"URL Redirector", "Out",
     "This modifier allows you to redirect some URLs to anothers. See \"URL Redirector List\"!"},
    {"Alias Redirector", "Out", "This modifier allows you to quickly jump to URLs in the \"URL Alias List\"!"},
    {"Add \"Client-IP\" Header Decleration", "Out",
     "This modifier will adds \"Client-IP\" header as some non anonymous proxy servers may do!"},
    {"Add \"Forwarded\" Header Decleration", "Out",
     "This modifier will adds \"Forwarded\" header as some non anonymous proxy servers may do!"},
    {"Add \"X-Forwarded-For\" Header Decleration", "Out",
     "This modifier will adds \"X-Forwarded-For\" header as some non anonymous proxy servers may do!"},
    {"Hide Where We've Been", "Out",
     "This modifier will disable the outgoing \"Referrer\" decleration. This decleration normally tells a website "
     "the URL of the last page you visited!"},
    {"Change User Agent", "Out",
     "This modifier will disable the outgoing \"User-Agent\" decleration. This decleration normally tells a "
     "website information about your web browser and operating system!"},
    {"Change Accept Language", "Out",
     "This modifier will change the outgoing \"Accept-Language\" decleration. This decleration normally tells a "
     "website information about your country!"},
}};

inline constexpr int kHeaderModifierCount = int(kHeaderModifiers.size());

// Line operations on a header text whose lines all end in CR LF (see
// NormalizeHeaderLines). A line matches a name when it begins with it, letter
// case ignored; the first line (request or status line) never matches.

// Rewrites the text so every line, the last included, ends in CR LF; the order of
// lines is kept. Bare LF line ends become CR LF.
void NormalizeHeaderLines(QByteArray& header);
// Deletes every matching line.
void RemoveHeaderLines(QByteArray& header, QByteArrayView name);
// Replaces every matching line by name + " " + value, or appends that line when
// none matched.
void PutHeaderLine(QByteArray& header, QByteArrayView name, QByteArrayView value);

// The thirteen rules, their ticks and the engine switch, applied to the request
// and response headers the proxy hands over. Main thread only.
class HeaderModifiers {
public:
    // A whole number drawn uniformly from 0 to bound - 1.
    using RandomSource = std::function<int(int bound)>;

    static constexpr QByteArrayView kKillUrlAnswer =
        "<body onload=\"javascript:dummy=window.self; dummy.opener=window.self; dummy.close();\">\r\n</body>";
    static constexpr QByteArrayView kUserAgent = "Cloakly/2.0 (Win67; X; SK)";

    // lists outlive the modifiers.
    explicit HeaderModifiers(const UrlLists& lists);

    // The engine switch ("Enabled"); off means no header is touched.
    bool enabled() const { return m_enabled; }
    void setEnabled(bool on) { m_enabled = on; }
    bool rowTicked(int row) const;
    void setRowTicked(int row, bool ticked);

    void setRandomSource(RandomSource source) { m_random = std::move(source); }

    // The outgoing rules in row order. targetHost is the request's host as the
    // request header handler first saw it; host and hdrHost are the handler's
    // parameters, changed by the redirectors; a non-empty returnContent is the
    // whole answer to the browser.
    void ApplyRequestModifiers(QByteArrayView targetHost, QByteArray& header, QByteArray& host,
                               QByteArray& hdrHost, QByteArray& returnContent) const;
    // The incoming rules, for a response header the engine recognised, before the
    // engine reads its Content-Length.
    void HttpProxyRemoteHeaderAvailable(QByteArrayView targetHost, QByteArray& data) const;

    // Four parts, each 0 to 244, joined by ".".
    QByteArray randomAddress() const;

private:
    bool ticked(int row) const { return m_ticks.test(std::size_t(row)); }

    const UrlLists& m_lists;
    bool m_enabled = true;
    std::bitset<kHeaderModifierCount> m_ticks;
    RandomSource m_random;
};

} // namespace cloakly
