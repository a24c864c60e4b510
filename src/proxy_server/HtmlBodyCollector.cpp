/*
 * Collects one HTML response body from arriving blocks, taking only that body's bytes from the
 * front of each block so anything after it stays with the caller. startBody must come first; it
 * resets every piece of state. Bodies framed by length or by connection close are appended to Body
 * directly. Chunked bodies run through collectChunked, a state machine of size line, chunk data,
 * the data's CR LF and trailer lines that keeps a partial line in m_line between calls. Meanwhile
 * collect stores the consumed framed bytes in m_raw so rawBytes can return the body exactly as
 * received.
 */
#include "proxy_server/HtmlBodyCollector.h"

namespace cloakly {

namespace {

// A chunk-size or trailer line longer than this is not HTTP.
constexpr qsizetype kMaxChunkLine = 4096;

// Reads a chunk-size line: the hexadecimal number before the first blank or ";"
// (a chunk extension). Text that is not a hexadecimal number counts as 0.
qint64 chunkSize(const QByteArray& line)
{
    qsizetype end = line.size();
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == ' ' || line[i] == ';' || line[i] == '\t') {
            end = i;
            break;
        }
    }
    // More than 15 hex digits could overflow qint64, while 15 reach at most 16^15 - 1, about
    // 1.15×10^18. An empty number, as in a line starting with ";", gives 0, which sends
    // collectChunked into the trailer state as if this were the last chunk.
    if (end == 0 || end > 15)
        return 0;
    qint64 value = 0;
    for (qsizetype i = 0; i < end; ++i) {
        const char c = line[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return 0;
        // For example, "1A" gives 1 * 16 + 10 = 26.
        value = value * 16 + digit;
    }
    return value;
}

} // namespace

void HtmlBodyCollector::startBody(TBodyMode mode, qint64 contentLength)
{
    BodyMode = mode;
    ContentLength = contentLength;
    ChunkRemaining = 0;
    Body.clear();
    m_chunkState = ChunkState::SizeLine;
    m_dataEndLeft = 0;
    m_line.clear();
    m_raw.clear();
    m_rawSize = 0;
}

QByteArray HtmlBodyCollector::rawBytes() const
{
    // Only chunked mode differs; otherwise Body already holds the bytes as received.
    if (BodyMode != TBodyMode::Chunked)
        return Body;
    QByteArray all;
    all.reserve(m_rawSize);
    for (const QByteArray& b : m_raw)
        all.append(b);
    return all;
}

qint64 HtmlBodyCollector::heldBytes() const
{
    // In chunked mode the framed copy and the decoded body are both held, so both count.
    return BodyMode == TBodyMode::Chunked ? m_rawSize + Body.size() : Body.size();
}

HtmlBodyCollector::Result HtmlBodyCollector::collect(QByteArray& data)
{
    switch (BodyMode) {
    case TBodyMode::UntilClose:
        // Every byte belongs to the body and this mode never reports Complete; the body ends only
        // when the connection closes.
        Body.append(data);
        data.clear();
        return Result::NeedMore;
    case TBodyMode::ByLength: {
        // Bytes beyond the remaining length stay in data: with 10 expected and 25 present, 10 are
        // taken, 15 remain, and the result is Complete. A ContentLength of 0 takes this branch
        // even with empty data.
        if (data.size() >= ContentLength) {
            Body.append(data.constData(), ContentLength);
            data.remove(0, ContentLength);
            ContentLength = 0;
            return Result::Complete;
        }
        Body.append(data);
        ContentLength -= data.size();
        data.clear();
        return ContentLength == 0 ? Result::Complete : Result::NeedMore;
    }
    case TBodyMode::Chunked: {
        // The block is kept before collectChunked removes the consumed front, so the consumed part
        // can be stored as raw bytes.
        const QByteArray block = data;
        const Result r = collectChunked(data);
        const qsizetype used = block.size() - data.size();
        if (used > 0) {
            // When the whole block was used it is stored as it is instead of as a slice.
            m_raw.append(used == block.size() ? block : block.first(used));
            m_rawSize += used;
        }
        return r;
    }
    case TBodyMode::None:
        break;
    }
    // None mode gives Malformed.
    return Result::Malformed;
}

HtmlBodyCollector::Result HtmlBodyCollector::collectChunked(QByteArray& data)
{
    qsizetype pos = 0;
    const qsizetype size = data.size();
    // The lambda appends up to the next LF to line, which may already hold part of the line from
    // an earlier block. The 4096-byte limit applies to the accumulated line, so a line split over
    // many blocks is still caught. A lone LF ends a line as well as CR LF.
    auto takeLine = [&](QByteArray& line) -> int {  // 1 line complete, 0 need more, -1 too long
        const qsizetype lf = data.indexOf('\n', pos);
        const qsizetype end = lf < 0 ? size : lf;
        line.append(data.constData() + pos, end - pos);
        pos = lf < 0 ? size : lf + 1;
        if (line.size() > kMaxChunkLine)
            return -1;
        if (lf < 0)
            return 0;
        if (line.endsWith('\r'))
            line.chop(1);
        return 1;
    };

    Result result = Result::NeedMore;
    while (pos < size && result == Result::NeedMore) {
        if (m_chunkState == ChunkState::Data) {
            // With 100 bytes left in the chunk and 30 in data, all 30 are taken and 70 wait for
            // the next call.
            const qint64 take = qMin<qint64>(ChunkRemaining, size - pos);
            Body.append(data.constData() + pos, take);
            pos += take;
            ChunkRemaining -= take;
            if (ChunkRemaining == 0) {
                m_chunkState = ChunkState::DataEnd;
                // The CR LF after chunk data is skipped by count, not compared, and may itself be
                // split across blocks.
                m_dataEndLeft = 2;
            }
        } else if (m_chunkState == ChunkState::DataEnd) {
            const qsizetype skip = qMin<qsizetype>(m_dataEndLeft, size - pos);
            pos += skip;
            m_dataEndLeft -= int(skip);
            if (m_dataEndLeft == 0)
                m_chunkState = ChunkState::SizeLine;
        } else {
            // A chunk-size line, or after the last chunk a trailer line; the
            // empty line after the trailers ends the body.
            const int got = takeLine(m_line);
            if (got < 0)
                result = Result::Malformed;
            // An incomplete line keeps its part in m_line for the next call.
            if (got <= 0)
                break;
            if (m_chunkState == ChunkState::SizeLine) {
                ChunkRemaining = chunkSize(m_line);
                // Size 0 marks the last chunk; trailer lines follow until an empty one.
                m_chunkState = ChunkRemaining == 0 ? ChunkState::Trailer : ChunkState::Data;
            } else if (m_line.isEmpty()) {
                result = Result::Complete;
            }
            m_line.clear();
        }
    }
    // Only what was consumed is removed; on Complete the rest is whatever followed the body.
    data.remove(0, pos);
    return result;
}

} // namespace cloakly
