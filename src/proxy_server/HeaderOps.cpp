/*
 * Finds, reads, rewrites and recognises HTTP header blocks held as raw bytes. Each name-based
 * operation goes through findHeaderLine, which only matches right after a CR LF, so the request or
 * status line is never taken for a header line. lineEnd then bounds the value. GetHeaderValue,
 * RemoveHeader and SetHeaderValue act on the first matching line only. IsRequestHeader and
 * IsResponseHeader check the shape of the first line and that the blank line is present, without
 * parsing the header lines.
 */
#include "proxy_server/HeaderOps.h"

#include <array>

namespace cloakly {

namespace {

char upper(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Position of the name's first letter in the first line "CR LF name:" (ASCII
// case-insensitive), or -1. Scans without building an upper-cased copy.
qsizetype findHeaderLine(QByteArrayView header, QByteArrayView name)
{
    const qsizetype n = name.size();
    qsizetype pos = 0;
    while (true) {
        const qsizetype crlf = header.indexOf("\r\n", pos);
        if (crlf < 0)
            return -1;
        const qsizetype start = crlf + 2;
        // The test start + n < size keeps the ':' inside the view, and checking the colon first
        // rejects most lines before any letter is compared; for name "Host" (n = 4) on "\r\nHost:
        // x" it looks at the byte at start + 4.
        if (start + n < header.size() && header[start + n] == ':') {
            bool same = true;
            for (qsizetype i = 0; i < n; ++i) {
                if (upper(header[start + i]) != upper(name[i])) {
                    same = false;
                    break;
                }
            }
            if (same)
                return start;
        }
        // Going on from start lets the next indexOf find this line's own CR LF.
        pos = start;
    }
}

qsizetype lineEnd(QByteArrayView header, qsizetype from)
{
    const qsizetype end = header.indexOf("\r\n", from);
    // A last line without CR LF runs to the end of the view.
    return end < 0 ? header.size() : end;
}

} // namespace

QByteArray GetHeaderValue(QByteArrayView header, QByteArrayView name)
{
    const qsizetype start = findHeaderLine(header, name);
    if (start < 0)
        return {};
    // Skips the name and its colon.
    qsizetype pos = start + name.size() + 1;
    const qsizetype end = lineEnd(header, pos);
    // The byte is cast to unsigned, so bytes above 127 are kept and not mistaken for blanks or
    // control bytes.
    while (pos < end && static_cast<unsigned char>(header[pos]) <= 32)
        ++pos;
    return header.sliced(pos, end - pos).toByteArray();
}

void RemoveHeader(QByteArray& header, QByteArrayView name)
{
    const qsizetype start = findHeaderLine(header, name);
    if (start < 0)
        return;
    qsizetype end = lineEnd(header, start);
    // The line's CR LF goes too, unless the line ends the buffer without one.
    end = (end < header.size()) ? end + 2 : end;
    header.remove(start, end - start);
}

void SetHeaderValue(QByteArray& header, QByteArrayView name, QByteArrayView value)
{
    const qsizetype start = findHeaderLine(header, name);
    if (start < 0) {
        header.reserve(header.size() + name.size() + value.size() + 4);
        header.append(name).append(": ").append(value).append("\r\n");
        return;
    }
    // The replacement starts right after the colon, so any blanks that followed it are dropped and
    // exactly one is written: "Host:a" becomes "Host: value".
    const qsizetype valueStart = start + name.size() + 1;
    const qsizetype end = lineEnd(header, valueStart);
    QByteArray replacement;
    replacement.reserve(value.size() + 1);
    replacement.append(' ').append(value);
    header.replace(valueStart, end - valueStart, replacement);
}

bool IsRequestHeader(QByteArrayView buf)
{
    static constexpr std::array<QByteArrayView, 8> kMethods = {
        "OPTIONS", "GET", "HEAD", "POST", "PUT", "DELETE", "TRACE", "CONNECT"};
    const qsizetype sp1 = buf.indexOf(' ');
    if (sp1 < 0)
        return false;
    const QByteArrayView method = buf.first(sp1);
    bool known = false;
    // Every method is compared; the match is exact, so "get" is not a request.
    for (QByteArrayView m : kMethods)
        known = known || method == m;
    if (!known)
        return false;
    const qsizetype sp2 = buf.indexOf(' ', sp1 + 1);
    if (sp2 < 0)
        return false;
    const QByteArrayView rest = buf.sliced(sp2 + 1);
    // Only positions 5 and 7 of the version word must be digits, as in "HTTP/1.1".
    if (!rest.startsWith("HTTP/") || rest.size() < 8 || !isDigit(rest[5]) || !isDigit(rest[7]))
        return false;
    return buf.indexOf("\r\n\r\n") >= 0;
}

bool IsResponseHeader(QByteArrayView data)
{
    if (!data.startsWith("HTTP/") || data.size() < 12)
        return false;
    if (!isDigit(data[5]) || !isDigit(data[7]))
        return false;
    // Positions 9 to 11 hold the status code, as in "HTTP/1.1 200".
    if (!isDigit(data[9]) || !isDigit(data[10]) || !isDigit(data[11]))
        return false;
    return data.indexOf("\r\n\r\n") >= 0;
}

qint64 ContentLengthValue(QByteArrayView value)
{
    // At most 18 digits keeps n below 10^18, under the qint64 limit of about 9.2×10^18, so n * 10
    // cannot overflow; a sign or a blank in value gives -1.
    if (value.isEmpty() || value.size() > 18)
        return -1;
    qint64 n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

} // namespace cloakly
