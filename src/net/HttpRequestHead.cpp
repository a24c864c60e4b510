/*
 * Splits the head of an HTTP request off the front of a receive buffer. parse() looks for the
 * empty line that ends the head, only within the first maxBytes. When that line has not arrived,
 * it reports how far it searched. Otherwise it breaks the head into the request line's three parts
 * and the raw header lines. mentionsHost() tests one such line.
 */
#include "net/HttpRequestHead.h"

#include <algorithm>

namespace cloakly {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// A line without its LF and the CR before it, if any.
QByteArray lineText(QByteArrayView line)
{
    if (line.endsWith('\r'))
        line.chop(1);
    return line.toByteArray();
}

// Blanks before the method give an empty method, because token() starts at a blank and stops at
// once. "get  /x  http/1.1" gives "get", "/x" and "HTTP/1.1"; only the version is upper-cased.
void splitRequestLine(QByteArrayView line, HttpRequestHead& head)
{
    qsizetype i = 0;
    auto token = [&] {
        const qsizetype start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        const QByteArrayView word = line.sliced(start, i - start);
        while (i < line.size() && isBlank(line[i]))
            ++i;
        return word.toByteArray();
    };
    head.method = token();
    head.target = token();
    head.version = line.sliced(i).trimmed().toByteArray().toUpper();
    if (head.version.isEmpty())
        head.version = "HTTP/1.0";
}

} // namespace

HttpRequestHead HttpRequestHead::parse(QByteArrayView buffer, qsizetype maxBytes, qsizetype from)
{
    HttpRequestHead head;
    // Only the first maxBytes can hold an end of head that is not too large.
    const QByteArrayView window = buffer.first(std::clamp<qsizetype>(maxBytes, 0, buffer.size()));
    const qsizetype n = window.size();

    // The head ends with a line end followed by an empty line: LF, optional CR, LF.
    qsizetype lastLineEnd = -1;
    qsizetype pos = std::clamp<qsizetype>(from, 0, n);
    for (;;) {
        const qsizetype lf = window.indexOf('\n', pos);
        if (lf < 0) {
            pos = n;
            break;
        }
        qsizetype next = lf + 1;
        if (next < n && window[next] == '\r')
            ++next;
        // When the window ends right after this LF (or LF CR), searched stays at the LF, so a
        // later call checks it again with the added bytes.
        if (next >= n) {
            pos = lf;  // the next bytes decide
            break;
        }
        if (window[next] == '\n') {
            lastLineEnd = lf;
            head.consumed = next + 1;
            break;
        }
        pos = lf + 1;
    }

    if (lastLineEnd < 0) {
        // A buffer of maxBytes or more without an end is TooLarge, for example 8192 bytes with
        // maxBytes 8192. Below that, the caller waits for more bytes.
        head.status = buffer.size() >= maxBytes ? Status::TooLarge : Status::Incomplete;
        head.searched = pos;
        return head;
    }

    head.status = Status::Complete;
    // Lines stops before the LF of the last header line. For "GET / HTTP/1.1\r\nHost: a\r\n\r\n"
    // it is "GET / HTTP/1.1\r\nHost: a\r", which gives the one header line "Host: a" and consumed
    // 27.
    const QByteArrayView lines = window.first(lastLineEnd);
    qsizetype start = 0;
    bool first = true;
    while (start <= lines.size()) {
        qsizetype lf = lines.indexOf('\n', start);
        if (lf < 0)
            lf = lines.size();
        const QByteArrayView line = lines.sliced(start, lf - start);
        if (first)
            splitRequestLine(line.endsWith('\r') ? line.chopped(1) : line, head);
        else
            head.headerLines.append(lineText(line));
        first = false;
        start = lf + 1;
    }
    return head;
}

bool HttpRequestHead::mentionsHost(QByteArrayView line)
{
    // Without a lower-cased copy of every line.
    static constexpr QByteArrayView kNeedle = "host:";
    // Only ASCII capitals are lowered, which is enough because the needle is all lower case.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; };
    for (qsizetype i = 0; i + kNeedle.size() <= line.size(); ++i) {
        qsizetype k = 0;
        while (k < kNeedle.size() && lower(line[i + k]) == kNeedle[k])
            ++k;
        if (k == kNeedle.size())
            return true;
    }
    return false;
}

} // namespace cloakly
