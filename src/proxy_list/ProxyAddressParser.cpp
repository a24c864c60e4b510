#include "proxy_list/ProxyAddressParser.h"

#include "proxy_list/CountryTable.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

namespace cloakly {

namespace {

enum CharClass : std::uint8_t {
    HostChar = 1,
    Digit = 2,
    AddressChar = 4, // digits and "."
};

constexpr auto kClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (int c = 'a'; c <= 'z'; ++c)
        classes[c] = HostChar;
    for (int c = '0'; c <= '9'; ++c)
        classes[c] = HostChar | Digit | AddressChar;
    classes['-'] = HostChar;
    classes['.'] = HostChar | AddressChar;
    return classes;
}();

bool hasClass(char16_t unit, CharClass charClass)
{
    return unit < kClasses.size() && (kClasses[unit] & charClass) != 0;
}

char16_t unitAt(QByteArrayView text, qsizetype i)
{
    return static_cast<unsigned char>(text[i]);
}

char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

template <typename View>
bool isIPv4(View text)
{
    int dots = 0;
    int value = 0;
    bool partHasDigits = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = unitAt(text, i);
        if (unit == '.') {
            if (!partHasDigits || ++dots > 3)
                return false;
            value = 0;
            partHasDigits = false;
            continue;
        }
        if (unit < '0' || unit > '9')
            return false;
        // Stops at 256, so leading zeros of any length are fine and value never overflows.
        value = value * 10 + (unit - '0');
        partHasDigits = true;
        if (value > 255)
            return false;
    }
    return dots == 3 && partHasDigits;
}

// A dotted run of host characters is a host when it is a valid IPv4 address
// or a name under a known top-level domain; other all-number runs (versions,
// dates, prices) are not.
bool isKeptCandidate(QByteArrayView candidate)
{
    const bool onlyAddressChars = std::all_of(candidate.begin(), candidate.end(), [](char c) {
        return hasClass(static_cast<unsigned char>(c), AddressChar);
    });
    if (onlyAddressChars)
        return candidate.count('.') == 3 && isIPv4(candidate);
    if (candidate.front() == '.' || candidate.back() == '.')
        return false;
    return CountryTable::findByHost(candidate) != nullptr;
}

struct Span {
    qsizetype start;
    qsizetype end; // one past the last character
};

// Appends host ":" port when the segment after the host holds a port: its
// first run of digits, read as an integer, above 0.
void appendWithPort(QStringList& found, QByteArrayView text, Span host, qsizetype segmentEnd)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    qsizetype i = host.end;
    while (i < segmentEnd && !(kClasses[bytes[i]] & Digit))
        ++i;
    const qsizetype digitsStart = i;
    std::int64_t value = 0;
    bool tooLong = false;
    for (; i < segmentEnd && (kClasses[bytes[i]] & Digit); ++i) {
        if (tooLong)
            continue;
        value = value * 10 + (bytes[i] - '0');
        // Beyond a 32-bit integer the run is no number at all, so no port.
        tooLong = value > std::numeric_limits<std::int32_t>::max();
    }
    if (tooLong || value <= 0)
        return;
    found.append(QString(QLatin1StringView(text.sliced(host.start, host.end - host.start)) + u':'
                         + QLatin1StringView(text.sliced(digitsStart, i - digitsStart))));
}

} // namespace

QStringList findProxiesInText(QByteArrayView text)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const qsizetype size = text.size();

    // A candidate is a maximal run of host characters holding a dot and
    // followed by some other character; a run that reaches the end of the text
    // is not taken. The port of a kept host is looked for in the text up to
    // the next kept host (or the end), so each host is finished when the next
    // one is found. One walk that remembers where the run began, instead of
    // cutting the front off a copy of the text, keeps this linear.
    QStringList found;
    std::optional<Span> pending;
    qsizetype i = 0;
    while (i < size) {
        while (i < size && !(kClasses[bytes[i]] & HostChar))
            ++i;
        const qsizetype runStart = i;
        bool dotted = false;
        for (; i < size && (kClasses[bytes[i]] & HostChar); ++i)
            dotted |= bytes[i] == '.';
        if (i == size)
            break;
        if (dotted && isKeptCandidate(text.sliced(runStart, i - runStart))) {
            if (pending)
                appendWithPort(found, text, *pending, runStart);
            pending = Span{runStart, i};
        }
    }
    if (pending)
        appendWithPort(found, text, *pending, size);
    return found;
}

QStringList findProxiesInText(const QString& text)
{
    return findProxiesInText(QByteArrayView(text.toLatin1()));
}

QString normalizeFoundLine(QStringView line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return {};
    QString normalized;
    normalized.reserve(line.size());
    for (qsizetype i = 0; i < colon; ++i) {
        char16_t unit = line[i].unicode();
        if (unit >= 'A' && unit <= 'Z')
            unit += 'a' - 'A';
        if (hasClass(unit, HostChar))
            normalized.append(QChar(unit));
    }
    normalized.append(u':');
    for (qsizetype i = colon + 1; i < line.size(); ++i) {
        if (hasClass(line[i].unicode(), Digit))
            normalized.append(line[i]);
    }
    return normalized;
}

HostAndPort splitHostPort(QStringView line)
{
    if (line.startsWith(u"./") || line.startsWith(u"../"))
        return {};

    QStringView rest = line;
    const qsizetype schemeEnd = line.indexOf(u"://");
    bool hasScheme = schemeEnd >= 0;
    for (qsizetype i = 0; hasScheme && i < schemeEnd; ++i) {
        const char16_t unit = line[i].unicode();
        hasScheme = (unit >= 'a' && unit <= 'z') || hasClass(unit, Digit) || unit == '+' || unit == '-' || unit == '.';
    }
    if (hasScheme) {
        rest = line.sliced(schemeEnd + 3);
    } else {
        if (line.startsWith(u"http:", Qt::CaseInsensitive) || line.startsWith(u'/'))
            return {};
        if (line.startsWith(u"mailto:"))
            rest = line.sliced(7);
    }

    qsizetype authorityEnd = 0;
    while (authorityEnd < rest.size() && rest[authorityEnd] != u'/' && rest[authorityEnd] != u'?')
        ++authorityEnd;
    const QStringView authority = rest.first(authorityEnd);

    const qsizetype at = authority.lastIndexOf(u'@');
    const qsizetype colon = authority.lastIndexOf(u':');
    if (colon > at)
        return {authority.sliced(at + 1, colon - at - 1).toString(), authority.sliced(colon + 1).toString()};
    return {authority.sliced(at + 1).toString(), {}};
}

bool IsIPv4Address(QStringView text)
{
    return isIPv4(text);
}

bool IsIPv4Address(QByteArrayView text)
{
    return isIPv4(text);
}

bool hasKnownTopLevelDomain(QStringView host)
{
    if (host.startsWith(u'.') || host.endsWith(u'.'))
        return false;
    return CountryTable::findByHost(host) != nullptr;
}

QString countryOfDomain(QStringView host)
{
    const CountryTable::Row* row = CountryTable::findByHost(host);
    if (!row)
        return {};
    return QString::fromLatin1(row->name.data(), qsizetype(row->name.size()));
}

QStringList filterPagePairs(const QStringList& lines, QStringView acceptablePorts)
{
    QString ports = acceptablePorts.toString();
    if (!ports.startsWith(u';'))
        ports.prepend(u';');
    if (!ports.endsWith(u';'))
        ports.append(u';');

    QStringList kept;
    for (const QString& line : lines) {
        const HostAndPort pair = splitHostPort(line);
        if (pair.host == u"255.255.255.255" || pair.host == u"127.0.0.1" || pair.host == u"0.0.0.0")
            continue;
        if (!ports.contains(QString(u';' + pair.port + u';')))
            continue;
        kept.append(line);
    }
    return kept;
}

} // namespace cloakly
