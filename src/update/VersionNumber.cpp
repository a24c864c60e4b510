/*
 * Parses dotted version text into up to four unsigned parts and compares versions through the
 * defaulted member-wise ordering, so unreadable text in compareVersions counts as 0.0.0.0.
 */
#include "update/VersionNumber.h"

namespace cloakly {

namespace {

bool isBlankOrLineEnd(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

constexpr int kMaxParts = 4;
// 9 digits reach at most 999,999,999, so value * 10 + digit never overflows an unsigned.
constexpr int kMaxDigits = 9;  // keeps every part well inside 32 bits

} // namespace

QStringView trimVersionText(QStringView text)
{
    while (!text.isEmpty() && isBlankOrLineEnd(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlankOrLineEnd(text.back()))
        text.chop(1);
    return text;
}

std::optional<VersionNumber> VersionNumber::read(QStringView text)
{
    text = trimVersionText(text);
    VersionNumber version;
    int part = 0;
    int digits = 0;
    unsigned value = 0;
    for (const QChar c : text) {
        if (c == u'.') {
            // A dot with no digits before it fails, so a leading or doubled dot fails. A fourth
            // dot also fails, because part is then 3 and 3 + 1 reaches kMaxParts.
            if (digits == 0 || part + 1 >= kMaxParts)
                return std::nullopt;
            version.m_parts[std::size_t(part++)] = value;
            digits = 0;
            value = 0;
        } else if (c >= u'0' && c <= u'9') {
            if (++digits > kMaxDigits)
                return std::nullopt;
            value = value * 10 + unsigned(c.unicode() - u'0');
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0)
        return std::nullopt;  // empty, or a trailing dot
    // The last part is stored here: "2.0.15" leaves parts 2, 0, 15 and the default 0.
    version.m_parts[std::size_t(part)] = value;
    return version;
}

VersionNumber VersionNumber::readOrZero(QStringView text)
{
    return read(text).value_or(VersionNumber());
}

std::strong_ordering compareVersions(QStringView a, QStringView b)
{
    return VersionNumber::readOrZero(a) <=> VersionNumber::readOrZero(b);
}

} // namespace cloakly
