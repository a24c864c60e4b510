/*
 * Parses one HTTP response step by step as its bytes arrive. feed() runs a phase machine: it
 * collects the head and checks it up to its empty line, and drops any 1xx interim heads. The
 * head's Transfer-Encoding, Content-Length and status, together with the headOnly flag, then
 * choose how the body ends. Body bytes come back in Result.body with chunked coding removed, under
 * the maxBodyBytes cap. Bytes past the end of the response are left out of consumed. finish() is
 * called when the connection closes and decides whether the response ended or was cut short.
 */
#include "net/HttpResponseParser.h"

#include "net/HexDigit.h"

#include <QList>

#include <optional>

namespace cloakly {

namespace {

// Hexadecimal digits enough for any body; more is an attack on the counter.
constexpr int kMaxChunkSizeDigits = 15;
// 18 decimal digits still fit a qint64.
constexpr int kMaxLengthDigits = 18;
constexpr QByteArrayView kHttpPrefix("HTTP/");

// "1a", "1a ;name=value", "1a;ext": the size before optional blanks and extensions.
std::optional<qint64> chunkSize(QByteArrayView line)
{
    qint64 value = 0;
    qsizetype i = 0;
    for (; i < line.size() && HexDigitValue(line[i]) >= 0; ++i) {
        if (i == kMaxChunkSizeDigits)
            return std::nullopt;
        value = value * 16 + HexDigitValue(line[i]);
    }
    if (i == 0)
        return std::nullopt;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    if (i < line.size() && line[i] != ';')
        return std::nullopt;
    return value;
}

// Only plain digits are accepted, 1 to 18 of them, so even 999999999999999999 fits a qint64; "+5"
// and "" give nothing.
std::optional<qint64> decimal(QByteArrayView text)
{
    if (text.isEmpty() || text.size() > kMaxLengthDigits)
        return std::nullopt;
    qint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// Calls f(name, value) for each field line of a head, values trimmed; lines
// without a colon are skipped as browsers do.
template <typename F>
void forEachField(QByteArrayView head, F&& f)
{
    // The scan starts after the first LF, so the status line is never a field. trimmed() removes a
    // CR left at a line's end, and the blank line that ends the head has no colon, so it is
    // skipped.
    qsizetype pos = head.indexOf('\n');
    while (pos >= 0 && pos + 1 < head.size()) {
        const qsizetype start = pos + 1;
        pos = head.indexOf('\n', start);
        QByteArrayView line = head.sliced(start, (pos < 0 ? head.size() : pos) - start);
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        f(line.first(colon).trimmed(), line.sliced(colon + 1).trimmed());
    }
}

} // namespace

// A negative maxBodyBytes sets no limit, because deliver() checks only a limit of 0 or more.
// headOnly ends the response at its final head, with no body.
HttpResponseParser::HttpResponseParser(qint64 maxBodyBytes, bool headOnly)
    : m_maxBody(maxBodyBytes)
    , m_headOnly(headOnly)
{
}

HttpResponseParser::Status HttpResponseParser::status() const
{
    switch (m_phase) {
    case Phase::Done:
        return Status::Complete;
    case Phase::Failed:
        return Status::Failed;
    default:
        return Status::NeedMore;
    }
}

const char* HttpResponseParser::errorText(Error error)
{
    switch (error) {
    case Error::None:
        return "";
    case Error::NoResponse:
        return "The server closed the connection without answering";
    case Error::NotHttp:
        return "The answer is not an HTTP response";
    case Error::BadHeader:
        return "The response header is malformed";
    case Error::TruncatedHeader:
        return "The connection closed inside the response header";
    case Error::HeaderTooLarge:
        return "The response header is larger than 64 KiB";
    case Error::BadChunk:
        return "The chunked body is malformed";
    case Error::TooLarge:
        return "The body is larger than allowed";
    case Error::ShortBody:
        return "The connection closed before the whole body arrived";
    }
    return "";
}

QByteArray HttpResponseParser::headerValue(QByteArrayView name) const
{
    QByteArray found;
    bool seen = false;
    forEachField(header(), [&](QByteArrayView field, QByteArrayView value) {
        // When a field repeats, the value of its first occurrence is returned.
        if (!seen && field.compare(name, Qt::CaseInsensitive) == 0) {
            found = value.toByteArray();
            seen = true;
        }
    });
    return found;
}

HttpResponseParser::Result HttpResponseParser::feed(QByteArrayView bytes)
{
    Result result;
    qsizetype pos = 0;
    while (pos < bytes.size() && m_phase != Phase::Done && m_phase != Phase::Failed) {
        const QByteArrayView rest = bytes.sliced(pos);
        switch (m_phase) {
        case Phase::Head:
            pos += takeHead(rest, result);
            break;
        case Phase::LengthBody: {
            const qsizetype n = qsizetype(qMin<qint64>(m_remaining, rest.size()));
            // pos already includes n when deliver() fails, so consumed also counts the bytes of
            // the piece that was cut off. The Failed phase then ends the loop.
            pos += n;
            if (!deliver(rest.first(n), result))
                break;
            m_remaining -= n;
            if (m_remaining == 0)
                m_phase = Phase::Done;
            break;
        }
        case Phase::CloseBody:
            // Without a length or chunked coding, every further byte is body until finish() is
            // called.
            pos = bytes.size();
            deliver(rest, result);
            break;
        default:
            pos += takeChunked(rest, result);
            break;
        }
    }
    result.status = status();
    result.consumed = pos;
    return result;
}

HttpResponseParser::Result HttpResponseParser::finish()
{
    switch (m_phase) {
    case Phase::Head:
        // If nothing was received and there was no interim answer, the error is NoResponse. A
        // partial head, or an interim head alone, gives TruncatedHeader.
        fail(m_head.isEmpty() && m_interimBytes == 0 ? Error::NoResponse : Error::TruncatedHeader);
        break;
    case Phase::CloseBody:
        m_phase = Phase::Done;
        break;
    case Phase::Done:
    case Phase::Failed:
        break;
    default:
        fail(Error::ShortBody);
        break;
    }
    Result result;
    result.status = status();
    return result;
}

qsizetype HttpResponseParser::takeHead(QByteArrayView bytes, Result& result)
{
    // The 64 KiB limit covers the interim heads and the final head together. After a 25-byte "100
    // Continue" head, the final head may have 65511 bytes.
    const qsizetype budget = kMaxHeaderBytes - m_interimBytes;
    const qsizetype before = m_head.size();
    // Bytes beyond the budget are not appended; if the end is not among the bytes kept, the full
    // head fails below.
    const qsizetype take = qMax<qsizetype>(0, qMin(bytes.size(), budget - before));
    m_head.append(bytes.first(take));

    // Garbage fails at its first byte rather than after 64 KiB of it.
    const qsizetype check = qMin(m_head.size(), kHttpPrefix.size());
    // Only the bytes received so far are compared, so "HT" waits for more while "X" fails at once.
    if (QByteArrayView(m_head).first(check) != kHttpPrefix.first(check)) {
        fail(Error::NotHttp);
        return take;
    }

    // The head ends at an empty line, CR LF or bare LF.
    qsizetype end = -1;
    // Scanning resumes at m_scan. An LF whose following byte was not yet known is left there to be
    // checked again, so a head arriving byte by byte is not rescanned from its start.
    qsizetype i = m_scan;
    for (; i < m_head.size(); ++i) {
        if (m_head[i] != '\n')
            continue;
        if (i + 1 >= m_head.size())
            break;
        if (m_head[i + 1] == '\n') {
            end = i + 2;
            break;
        }
        if (m_head[i + 1] == '\r') {
            if (i + 2 >= m_head.size())
                break;
            if (m_head[i + 2] == '\n') {
                end = i + 3;
                break;
            }
        }
    }
    m_scan = i;
    if (end < 0) {
        if (m_head.size() >= budget)
            fail(Error::HeaderTooLarge);
        return take;
    }

    // Body bytes appended past the head are cut off again. used counts only this call's head
    // bytes: with 10 bytes already held and the end at 30, used is 20, and feed() hands the rest
    // of the input to the body phase.
    m_head.truncate(end);
    const qsizetype used = end - before;
    if (!parseHead())
        return used;
    // Any 1xx status counts: the head is dropped, but its size stays counted against the budget,
    // and the scan and framing start over.
    if (m_status < 200) {
        // An interim answer; the real one follows.
        m_interimBytes += m_head.size();
        m_head.clear();
        m_scan = 0;
        m_status = 0;
        m_framing = Framing::None;
        m_contentLength = -1;
        return used;
    }
    m_headerDone = true;
    result.headerReady = true;
    // headOnly, 204 and 304 have no body, whatever the framing fields say. A Content-Length of 0
    // ends the response at its head.
    if (m_headOnly || m_status == 204 || m_status == 304)
        m_framing = Framing::None;
    switch (m_framing) {
    case Framing::None:
        m_phase = Phase::Done;
        break;
    case Framing::Length:
        m_remaining = m_contentLength;
        m_phase = m_remaining == 0 ? Phase::Done : Phase::LengthBody;
        break;
    case Framing::Chunked:
        m_phase = Phase::ChunkSize;
        break;
    case Framing::UntilClose:
        m_phase = Phase::CloseBody;
        break;
    }
    return used;
}

bool HttpResponseParser::parseHead()
{
    const QByteArrayView head(m_head);
    QByteArrayView line = head.first(head.indexOf('\n'));
    if (line.endsWith('\r'))
        line.chop(1);
    // "HTTP/" version, blanks, three digits, then the end or a blank and a reason.
    const qsizetype space = line.indexOf(' ');
    // At least one character must stand between "HTTP/" and the first space. "HTTP/ 200" fails,
    // while "HTTP/1.1 200" has its space at index 8.
    if (space <= kHttpPrefix.size()) {
        fail(Error::BadHeader);
        return false;
    }
    qsizetype i = space;
    while (i < line.size() && line[i] == ' ')
        ++i;
    const QByteArrayView code = line.sliced(i).first(qMin<qsizetype>(3, line.size() - i));
    const std::optional<qint64> status = decimal(code);
    // The code must be exactly three digits, 100 or more, followed by the end or a space.
    // "HTTP/1.1 200 OK" passes; "HTTP/1.1 2000" and "HTTP/1.1 099" fail.
    if (code.size() != 3 || !status || *status < 100
        || (line.size() > i + 3 && line[i + 3] != ' ')) {
        fail(Error::BadHeader);
        return false;
    }
    m_status = int(*status);

    bool badLength = false;
    std::optional<qint64> length;
    QByteArray codings;
    forEachField(head, [&](QByteArrayView name, QByteArrayView value) {
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
            const std::optional<qint64> n = decimal(value);
            // Two different lengths leave the body's end open to the reader's guess.
            if (!n || (length && *length != *n))
                badLength = true;
            length = n;
        } else if (name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0) {
            // Values of repeated Transfer-Encoding fields are joined with commas, so only the very
            // last coding counts. "gzip, chunked" is chunked, while "chunked, gzip" reads until
            // the close.
            codings += ',' + value.toByteArray();
        }
    });

    const QList<QByteArray> list = codings.split(',');
    QByteArray last;
    for (const QByteArray& coding : list) {
        if (!coding.trimmed().isEmpty())
            last = coding.trimmed().toLower();
    }
    if (!last.isEmpty()) {
        // The transfer coding wins over any Content-Length; without chunked
        // last, only the close ends the body.
        m_framing = last == "chunked" ? Framing::Chunked : Framing::UntilClose;
        return true;
    }
    // A bad or conflicting Content-Length fails only when no transfer coding is present. The same
    // value given twice is accepted.
    if (badLength) {
        fail(Error::BadHeader);
        return false;
    }
    if (length) {
        m_framing = Framing::Length;
        m_contentLength = *length;
    } else {
        m_framing = Framing::UntilClose;
    }
    return true;
}

qsizetype HttpResponseParser::takeChunked(QByteArrayView bytes, Result& result)
{
    qsizetype pos = 0;
    while (pos < bytes.size() && m_phase != Phase::Done && m_phase != Phase::Failed) {
        switch (m_phase) {
        case Phase::ChunkSize: {
            // takeLine returns -1 for a line over kMaxChunkLine. It returns 0 when the line's LF
            // has not arrived, keeping the piece in m_line with pos at the end. It returns 1 for a
            // whole line.
            const int got = takeLine(bytes, pos);
            if (got < 0) {
                fail(Error::BadChunk);
                break;
            }
            if (got == 0)
                break;
            const std::optional<qint64> size = chunkSize(m_line);
            m_line.clear();
            if (!size) {
                fail(Error::BadChunk);
                break;
            }
            m_remaining = *size;
            // A size of zero marks the last chunk, and trailer lines follow it.
            m_phase = *size == 0 ? Phase::Trailer : Phase::ChunkData;
            break;
        }
        case Phase::ChunkData: {
            const qsizetype n = qsizetype(qMin<qint64>(m_remaining, bytes.size() - pos));
            const QByteArrayView data = bytes.sliced(pos, n);
            pos += n;
            if (!deliver(data, result))
                break;
            m_remaining -= n;
            if (m_remaining == 0)
                m_phase = Phase::ChunkDataEnd;
            break;
        }
        case Phase::ChunkDataEnd: {
            // Exactly CR LF (or LF) after the data: anything else means the size lied.
            const char c = bytes[pos++];
            if (c == '\n') {
                m_line.clear();
                m_phase = Phase::ChunkSize;
            } else if (c == '\r' && m_line.isEmpty()) {
                // m_line is empty when this phase starts, so here it only marks that a CR has been
                // seen; a second CR fails.
                m_line = "\r";
            } else {
                fail(Error::BadChunk);
            }
            break;
        }
        case Phase::Trailer: {
            const int got = takeLine(bytes, pos);
            if (got < 0) {
                fail(Error::BadChunk);
                break;
            }
            if (got == 0)
                break;
            if (m_line.isEmpty()) {
                m_phase = Phase::Done;
                break;
            }
            // Each trailer line counts with two bytes for its line end, and all trailer lines
            // together may take up to kMaxHeaderBytes.
            m_trailerBytes += m_line.size() + 2;
            m_line.clear();
            if (m_trailerBytes > kMaxHeaderBytes)
                fail(Error::BadChunk);
            break;
        }
        default:
            Q_ASSERT(false);
            return bytes.size();
        }
    }
    return pos;
}

bool HttpResponseParser::deliver(QByteArrayView bytes, Result& result)
{
    // On overflow, the part that still fits is delivered. With a cap of 100, 90 bytes held and 25
    // arriving, 10 are appended and the body ends at 100 with TooLarge.
    if (m_maxBody >= 0 && m_bodyBytes + bytes.size() > m_maxBody) {
        const qsizetype fit = qsizetype(m_maxBody - m_bodyBytes);
        result.body.append(bytes.first(fit));
        m_bodyBytes += fit;
        fail(Error::TooLarge);
        return false;
    }
    result.body.append(bytes);
    m_bodyBytes += bytes.size();
    return true;
}

int HttpResponseParser::takeLine(QByteArrayView bytes, qsizetype& pos)
{
    const qsizetype lf = bytes.indexOf('\n', pos);
    const qsizetype end = lf < 0 ? bytes.size() : lf;
    // The limit is checked before appending and includes a trailing CR; on failure pos does not
    // move.
    if (m_line.size() + (end - pos) > kMaxChunkLine)
        return -1;
    m_line.append(bytes.sliced(pos, end - pos));
    pos = lf < 0 ? bytes.size() : lf + 1;
    if (lf < 0)
        return 0;
    if (m_line.endsWith('\r'))
        m_line.chop(1);
    return 1;
}

void HttpResponseParser::fail(Error error)
{
    // From here on, status() reports Failed, and the loops in feed() and takeChunked() stop.
    m_phase = Phase::Failed;
    m_error = error;
}

} // namespace cloakly
