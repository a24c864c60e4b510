/*
 * Checks the proxy address parser: finding host:port pairs in raw text, normalizing and splitting
 * found lines, IPv4 checks, the country table and its lookups, and filtering page pairs by host
 * and port. The finder is tested three ways. A table of small texts gives the expected results. A
 * randomized run compares it against a slow reference scan written here (literalHostChar,
 * literalValid, literalFind). Multi-megabyte inputs only finish in time if the scan is linear. The
 * reference reads the same country table as the parser, so both judge host names by the same keys.
 */
#include "proxy_list/CountryTable.h"
#include "proxy_list/ProxyAddressParser.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>

using namespace cloakly;

namespace {

// One finder case: a trace name, the raw bytes, and the host:port strings expected in text order.
struct FindCase {
    const char* name;
    QByteArray text;
    QStringList found;
};

TEST(ProxyAddressParserTest, FindsProxiesInText)
{
    const FindCase cases[] = {
        {"empty", "", {}},
        {"address and port", "10.0.0.7:8080", {"10.0.0.7:8080"}},
        {"line end after it", "10.0.0.7:8080\r\n", {"10.0.0.7:8080"}},
        {"dotted run at the end is not taken", "port 8080 on 10.0.0.7", {}},
        {"last digit of the text is the port", "10.0.0.7 8080", {"10.0.0.7:8080"}},
        {"table cells", "<tr><td>10.0.0.7</td><td>3128</td></tr>", {"10.0.0.7:3128"}},
        {"no digits before the next host", "10.0.0.7 some text 10.0.0.8:80", {"10.0.0.8:80"}},
        {"digits of dropped candidates count", "10.0.0.7 v1.2.3 10.0.0.8:80", {"10.0.0.7:1", "10.0.0.8:80"}},
        {"octet above 255", "10.0.0.256:80", {}},
        {"three numbers", "1.2.3:80", {}},
        {"five numbers", "1.2.3.4.5:80", {}},
        {"leading zeros", "010.001.000.255:80", {"010.001.000.255:80"}},
        {"no org key", "proxy.example.org:80", {}},
        {"country key", "proxy.example.de:80", {"proxy.example.de:80"}},
        {"generic key", "www.example.com 3128 anonymous", {"www.example.com:3128"}},
        {"capital is no host character", "Proxy.example.de:80", {"roxy.example.de:80"}},
        {"co.uk", "proxy.example.co.uk port 8080", {"proxy.example.co.uk:8080"}},
        {"candidate ending in a dot", "In end. 10.0.0.7:80", {"10.0.0.7:80"}},
        {"candidate starting with a dot", ".example.de:80", {}},
        {"port zero", "10.0.0.7:0 10.0.0.8:000", {}},
        {"port text kept as found", "10.0.0.7:0080", {"10.0.0.7:0080"}},
        {"above 65535 kept", "10.0.0.7:65536", {"10.0.0.7:65536"}},
        {"largest integer", "10.0.0.7:2147483647", {"10.0.0.7:2147483647"}},
        {"too long to be an integer", "10.0.0.7:2147483648 a.de:99999999999999999999", {}},
        {"duplicates kept in text order", "b.de:2\na.de:1\nb.de:2\n", {"b.de:2", "a.de:1", "b.de:2"}},
        {"binary around", QByteArray("\0\xff" "10.0.0.7\0" "80\xe9", 14), {"10.0.0.7:80"}},
    };
    for (const FindCase& c : cases) {
        // All cases share one EXPECT, so the trace is what names the failing case.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findProxiesInText(QByteArrayView(c.text)), c.found);
    }
    // Characters beyond Latin-1 are neither host characters nor digits.
    EXPECT_EQ(findProxiesInText(QString::fromUtf8("10.0.0.7\u2003\u20ac8080 \u0101.de")), QStringList{"10.0.0.7:8080"});
}

// The scan exactly as described: cut the front off a working copy after each
// candidate and start again. Quadratic, so only for short texts.
bool literalHostChar(char c)
{
    // Only lowercase ASCII letters count, so a capital ends a host: "Proxy.example.de" yields
    // "roxy.example.de".
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Decides whether a dotted run is a host. Runs of only digits and dots must be IPv4 addresses with
// exactly three dots. Any other run must not start or end with a dot and must end with some
// country-table key such as ".de".
bool literalValid(const QByteArray& candidate)
{
    const bool onlyAddress = std::all_of(candidate.begin(), candidate.end(),
                                         [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    if (onlyAddress && candidate.count('.') == 3)
        return IsIPv4Address(QString::fromLatin1(candidate));
    // With onlyAddress true this is reached only when the dot count is not three, so "1.2.3" and
    // "1.2.3.4.5" are rejected here.
    if (onlyAddress || candidate.startsWith('.') || candidate.endsWith('.'))
        return false;
    // A suffix match, so "proxy.example.co.uk" passes on ".uk", while "example.org" fails because
    // no key is ".org".
    for (const CountryTable::Row& row : CountryTable::rows()) {
        if (candidate.endsWith(QByteArray(row.key.data(), qsizetype(row.key.size()))))
            return true;
    }
    return false;
}

// Builds the expected finder result in two passes. The first collects valid hosts with their
// bounds in the original text. The second gives each host the first digit run between its end and
// the next kept host's start.
QStringList literalFind(const QByteArray& text)
{
    // A kept host with its bounds in the original text, not in the cut working copy.
    struct Host {
        QByteArray text;
        qsizetype start;
        qsizetype end; // inclusive
    };
    QList<Host> hosts;
    QByteArray copy = text;
    // Positions of the dots seen since the last cut; a candidate can close only once at least one
    // is recorded.
    QList<qsizetype> dots;
    // Bytes cut from the front so far, added back to turn copy positions into text positions.
    qsizetype cut = 0;
    for (qsizetype i = 0; i < copy.size();) {
        const char c = copy[i];
        if (c == '.')
            dots.append(i);
        if (!dots.isEmpty() && !literalHostChar(c)) {
            qsizetype start = dots.first();
            // Widen left from the first dot and right from the last dot over host characters. The
            // right end always stops before c, since c is not a host character.
            while (start > 0 && literalHostChar(copy[start - 1]))
                --start;
            qsizetype end = dots.last();
            while (end + 1 < copy.size() && literalHostChar(copy[end + 1]))
                ++end;
            const QByteArray candidate = copy.mid(start, end - start + 1);
            if (literalValid(candidate))
                hosts.append({candidate, start + cut, end + cut});
            // Even a rejected candidate is cut away, so its characters are never scanned again.
            // The scan restarts at the character that closed it, now index 0, with no dots
            // recorded.
            copy = copy.mid(end + 1);
            cut += end + 1;
            dots.clear();
            i = 0;
            continue;
        }
        ++i;
    }
    QStringList found;
    for (qsizetype k = 0; k < hosts.size(); ++k) {
        // The port search stops at the next kept host's start. Digits of rejected runs in between
        // can still become a port, but the next host's own digits cannot.
        const qsizetype segmentEnd = k + 1 < hosts.size() ? hosts[k + 1].start : text.size();
        const QByteArray segment = text.mid(hosts[k].end + 1, segmentEnd - hosts[k].end - 1);
        qsizetype i = 0;
        while (i < segment.size() && !(segment[i] >= '0' && segment[i] <= '9'))
            ++i;
        qsizetype j = i;
        while (j < segment.size() && segment[j] >= '0' && segment[j] <= '9')
            ++j;
        bool ok = false;
        // toInt fails on an empty run and on values past int range, so "2147483648" gives no
        // entry. Leading zeros pass, and the digits are appended as written, e.g. "0080".
        const int port = segment.mid(i, j - i).toInt(&ok);
        if (ok && port > 0)
            found.append(QString::fromLatin1(hosts[k].text + ':' + segment.mid(i, j - i)));
    }
    return found;
}

// Fuzzes the linear finder against literalFind on 20000 texts of 1 to 24 tokens. The tokens mix
// octets, over-range numbers, table keys, ".org", a capital, separators and a NUL, so texts often
// hit the edge cases of the table above.
TEST(ProxyAddressParserTest, LinearScanMatchesTheCuttingScan)
{
    const QByteArray tokens[] = {"10", "0", "7", "255", "256", "080", ".", ".", ".", "de", "com", "co", "uk", "org",
                                 "x",  "-", ":", " ", "\n", "P",   "80",  "3128", "99999999999", QByteArray(1, '\0')};
    // A fixed seed makes every run draw the same texts, so a failure reproduces.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> pick(0, int(std::size(tokens)) - 1);
    std::uniform_int_distribution<int> length(1, 24);
    for (int n = 0; n < 20000; ++n) {
        QByteArray text;
        for (int t = length(random); t > 0; --t)
            text += tokens[pick(random)];
        // Percent-encoding prints the failing text with its NULs and line ends visible.
        ASSERT_EQ(findProxiesInText(QByteArrayView(text)), literalFind(text)) << text.toPercentEncoding().constData();
    }
}

// Runs the finder on large worst-case inputs, checking the count only where it is known.
TEST(ProxyAddressParserTest, ScansHostileInput)
{
    std::mt19937 random(7);
    // 1 << 20 pseudo-random bytes; only the scan finishing is checked here.
    QByteArray binary(1 << 20, '\0');
    for (char& c : binary)
        c = char(random());

    // Each is several megabytes: a scan that is not linear runs into the
    // test's time limit.
    const struct {
        const char* name;
        QByteArray text;
        qsizetype found; // -1: any
    } cases[] = {
        {"random bytes", binary, -1},
        {"NULs", QByteArray(1 << 22, '\0'), 0},
        {"dots", QByteArray(1 << 22, '.') + ' ', 0},
        {"digits", QByteArray(1 << 22, '7') + ' ', 0},
        {"one long dotted number", QByteArray("1.").repeated(1 << 21) + ' ', 0},
        {"huge number after a host", "10.0.0.7:" + QByteArray(1 << 22, '9'), 0},
        {"many hosts", QByteArray("a.de:8,").repeated(1 << 20), 1 << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList found = findProxiesInText(QByteArrayView(c.text));
        if (c.found >= 0) {
            EXPECT_EQ(found.size(), c.found);
        }
    }
    // A port of 1 << 22 zeros followed by "80" must still parse as 80 and come back with its text
    // unchanged.
    const QByteArray zeroPadded = "10.0.0.7:" + QByteArray(1 << 22, '0') + "80";
    const QStringList zeros = findProxiesInText(QByteArrayView(zeroPadded));
    ASSERT_EQ(zeros.size(), 1);
    EXPECT_EQ(zeros[0].size(), 9 + (1 << 22) + 2);
}

// Per the cases, normalizing lowercases the line and drops spaces, underscores and every colon
// after the first, and a line with no colon becomes empty. Example: " pro_xy.de : 80 80 :1" keeps
// "proxy.de", one colon and the digits "80801".
TEST(ProxyAddressParserTest, NormalizesFoundLines)
{
    const std::pair<QString, QString> cases[] = {
        {"proxy.example.de:8080", "proxy.example.de:8080"},
        {"no colon here", ""},
        {"Proxy.Example.DE:80", "proxy.example.de:80"},
        {" pro_xy.de : 80 80 :1", "proxy.de:80801"},
        {":", ":"},
    };
    for (const auto& [line, normalized] : cases)
        EXPECT_EQ(normalizeFoundLine(line), normalized) << line.toStdString();
}

TEST(ProxyAddressParserTest, SplitsHostAndPort)
{
    struct Case {
        QString line;
        QString host;
        QString port;
    };
    // The cases show the rules: a lowercase scheme and any user part up to '@' are skipped, the
    // host ends at ':' or '?', and the port stops before a path. A line starting with '.', '/' or
    // a capitalized scheme yields neither host nor port.
    const Case cases[] = {
        {"10.0.0.7:8080", "10.0.0.7", "8080"},
        {"http://10.0.0.7:8080/path?q=1:2", "10.0.0.7", "8080"},
        {"user:secret@10.0.0.7:8080", "10.0.0.7", "8080"},
        {"socks5://user@10.0.0.7:1080", "10.0.0.7", "1080"},
        {"10.0.0.7", "10.0.0.7", ""},
        {"10.0.0.7:", "10.0.0.7", ""},
        {"proxy.example.de?x:1", "proxy.example.de", ""},
        {"user:80@proxy.example.de", "proxy.example.de", ""},
        {"mailto:someone@mail.example.de", "mail.example.de", ""},
        {"./proxy.example.de:80", "", ""},
        {"../proxy.example.de:80", "", ""},
        {"HTTP://10.0.0.7:80", "", ""}, // a capital scheme is no scheme
        {"Http:10.0.0.7:80", "", ""},
        {"/10.0.0.7:80", "", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const HostAndPort split = splitHostPort(c.line);
        EXPECT_EQ(split.host, c.host);
        EXPECT_EQ(split.port, c.port);
    }
}

TEST(ProxyAddressParserTest, ValidatesIPv4Addresses)
{
    // Each text goes through both the QString and the QByteArrayView overload, which must agree.
    // Octets may carry any number of leading zeros, as "0000000001.2.3.4" shows. A value too large
    // to parse fails, as do a sign, a space or an empty octet.
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.7", true},       {"0.0.0.0", true},         {"255.255.255.255", true},
        {"010.001.000.255", true}, {"0000000001.2.3.4", true}, {"256.0.0.1", false},
        {"1.2.3", false},         {"1.2.3.4.5", false},      {"1..3.4", false},
        {"1.2.3.", false},        {".1.2.3", false},         {"1.2.3.4 ", false},
        {"+1.2.3.4", false},      {"a.b.c.d", false},        {"", false},
        {"99999999999999999999.1.1.1", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(IsIPv4Address(QString::fromLatin1(text)), valid) << text;
        EXPECT_EQ(IsIPv4Address(QByteArrayView(text)), valid) << text;
    }
}

TEST(ProxyAddressParserTest, CountryTableHasItsKeysInOrder)
{
    const QByteArray keys =
        ".com, .net, .gov, .edu, .ac, .ad, .ae, .af, .ag, .ai, .al, .am, .an, .ao, .aq, .ar, .as, .at, .au, .aw, .az, "
        ".ba, .bb, .bd, .be, .bf, .bg, .bh, .bi, .bj, .bm, .bn, .bo, .br, .bs, .bt, .bv, .bw, .by, .bz, .ca, .cc, .cd, "
        ".cf, .cg, .ch, .ci, .ck, .cl, .cm, .cn, .co, .cr, .cu, .cv, .cx, .cy, .cz, .de, .dj, .dk, .dm, .do, .dz, .ec, "
        ".ee, .eg, .eh, .er, .es, .et, .fi, .fj, .fk, .fm, .fo, .fr, .ga, .gd, .ge, .gf, .gg, .gh, .gi, .gl, .gm, .gn, "
        ".gp, .gq, .gr, .gs, .gt, .gu, .gw, .gy, .hk, .hm, .hn, .hr, .ht, .hu, .id, .ie, .il, .im, .in, .io, .iq, .ir, "
        ".is, .it, .je, .jm, .jo, .jp, .ke, .kg, .kh, .ki, .km, .kn, .kp, .kr, .kw, .ky, .kz, .la, .lb, .lc, .li, .lk, "
        ".lr, .ls, .lt, .lu, .lv, .ly, .ma, .mc, .md, .mg, .mh, .mk, .ml, .mm, .mn, .mo, .mp, .mq, .mr, .ms, .mt, .mu, "
        ".mv, .mw, .mx, .my, .mz, .na, .nc, .ne, .nf, .ng, .ni, .nl, .no, .np, .nr, .nu, .nz, .om, .pa, .pe, .pf, .pg, "
        ".ph, .pk, .pl, .pm, .pn, .pr, .ps, .pt, .pw, .py, .qa, .re, .ro, .ru, .rw, .sa, .sb, .sc, .sd, .se, .sg, .sh, "
        ".si, .sj, .sk, .sl, .sm, .sn, .so, .sr, .st, .sv, .sy, .sz, .tc, .td, .tf, .tg, .th, .tj, .tk, .tm, .tn, .to, "
        ".tp, .tr, .tt, .tv, .tw, .tz, .ua, .ug, .uk, .um, .us, .uy, .uz, .va, .vc, .ve, .vg, .vi, .vn, .vu, .wf, .ws, "
        ".ye, .yt, .yu, .za, .zm, .zw";
    // Keys are rebuilt from the table's string views and joined, so a missing, extra or moved key
    // changes the one compared string.
    QByteArrayList tableKeys;
    for (const CountryTable::Row& row : CountryTable::rows()) {
        tableKeys.append(QByteArray(row.key.data(), qsizetype(row.key.size())));
        EXPECT_FALSE(row.name.empty()) << row.key;
    }
    EXPECT_EQ(tableKeys.join(", "), keys);

    // One text, rows separated by CR, the name everything after the first comma.
    const QByteArray text(CountryTable::text().data(), qsizetype(CountryTable::text().size()));
    EXPECT_EQ(text.count('\r'), 246);
    EXPECT_TRUE(text.contains("\r.cd,Congo, Democratic Republic of the\r"));
}

TEST(ProxyAddressParserTest, CountryOfDomain)
{
    // Lookups are case-sensitive suffix matches against lowercase keys. "PROXY.EXAMPLE.DE" and
    // "proxy.example.De" find nothing, "proxy.example.co.uk" matches ".uk", and a bare "de" lacks
    // the key's dot.
    const std::pair<QString, QString> cases[] = {
        {"proxy.example.de", "Germany"},
        {"PROXY.EXAMPLE.DE", ""},
        {"proxy.example.De", ""},
        {"10.0.0.7", ""},
        {"Unknown!", ""},
        {" ", ""},
        {"", ""},
        {"example.org", ""},
        {"de", ""},
        {"www.example.com", "Commercial"},
        {"example.net", "Network"},
        {"agency.gov", "Goverment"},
        {"uni.edu", "Education"},
        {"a.us", "USA"},
        {"a.uk", "United Kingdom"},
        {"a.um", "US Minor Outlying Islands"},
        {"a.ci", "Cote d.Ivoire"},
        {"a.hr", "Croatia/Hrvatska"},
        {"a.fk", "Falkland Islands (Malvina)"},
        {"a.va", "Holy See (City Vatican State)"},
        {"a.ws", "Western Samoa"},
        {"a.tp", "East Timor"},
        {"a.yu", "Yugoslavia"},
        {"a.ru", "Russian Federation"},
        {"a.kr", "Korea, Republic of"},
        {"a.kp", "Korea, Democratic People's Republic"},
        {"a.cg", "Congo, Republic of"},
        {"a.fm", "Micronesia, Federal State of"},
        {"a.md", "Moldova, Republic of"},
        {"a.mk", "Macedonia, Former Yugoslav Republic"},
        {"proxy.example.co.uk", "United Kingdom"},
        {".de", "Germany"},
    };
    for (const auto& [host, country] : cases)
        EXPECT_EQ(countryOfDomain(host), country) << host.toStdString();

    // hasKnownTopLevelDomain is stricter than countryOfDomain. ".de" names a country yet is not a
    // known domain, because nothing comes before the key, and a trailing dot also fails.
    const std::pair<const char*, bool> known[] = {
        {"proxy.example.de", true}, {"example.com", true}, {".de", false}, {"example.de.", false},
        {"example.org", false},     {"example.DE", false}, {"de", false},  {"", false},
    };
    for (const auto& [host, isKnown] : known)
        EXPECT_EQ(hasKnownTopLevelDomain(QString::fromLatin1(host)), isKnown) << host;
}

TEST(ProxyAddressParserTest, FiltersPagePairsByHostAndPort)
{
    const QStringList found{"127.0.0.1:8080", "10.0.0.7:1080", "10.0.0.7:3128", "0.0.0.0:80",
                            "255.255.255.255:80", "proxy.example.de:80", "10.0.0.8"};
    EXPECT_EQ(filterPagePairs(found, u"80;3128;6588;8000;8080;8081;8888;"),
              (QStringList{"10.0.0.7:3128", "proxy.example.de:80"}));
    EXPECT_EQ(filterPagePairs(found, u"3128"), QStringList{"10.0.0.7:3128"});
    EXPECT_EQ(filterPagePairs(found, u";1080"), QStringList{"10.0.0.7:1080"});
    EXPECT_EQ(filterPagePairs({"10.0.0.7:312", "10.0.0.7:28"}, u"3128;"), QStringList{});
    EXPECT_EQ(filterPagePairs(found, u""), QStringList{});
}

} // namespace
