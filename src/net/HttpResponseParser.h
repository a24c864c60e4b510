#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace cloakly {

// Reads one HTTP/1.x response from a byte stream, in whatever pieces it
// arrives: the head (status line to blank line, bounded), then the body framed
// by Content-Length, by chunked transfer coding, or by the end of the stream.
// Interim 1xx heads are skipped; 204 and 304 have no body. No socket, no timer:
// the caller feeds bytes and says when the stream has ended.
class HttpResponseParser {
public:
    // Interim heads count towards the same budget, so an endless run of 1xx
    // heads is bounded too.
    static constexpr qsizetype kMaxHeaderBytes = 64 * 1024;
    // A chunk-size line (extensions included) or one trailer line.
    static constexpr qsizetype kMaxChunkLine = 4096;

    enum class Framing { None, Length, Chunked, UntilClose };
    enum class Status { NeedMore, Complete, Failed };
    enum class Error {
        None,
        NoResponse,      // the stream ended before its first byte
        NotHttp,         // does not start with "HTTP/"
        BadHeader,       // a malformed status line or Content-Length
        TruncatedHeader, // the stream ended inside the head
        HeaderTooLarge,  // no blank line within kMaxHeaderBytes
        BadChunk,        // a malformed chunk-size line, chunk end or trailer
        TooLarge,        // the body passed maxBodyBytes
        ShortBody,       // the stream ended before the body did
    };

    struct Result {
        Status status = Status::NeedMore;
        bool headerReady = false;  // this call completed the (final) head
        QByteArray body;           // the body bytes this call decoded, in order
        qsizetype consumed = 0;    // input bytes taken; what follows belongs to no response
    };

    // maxBodyBytes < 0: no limit; otherwise bytes up to the limit are delivered
    // and the next one fails with TooLarge. headOnly: the response ends with its
    // head (the answer to CONNECT, which is followed by the tunnel's bytes).
    explicit HttpResponseParser(qint64 maxBodyBytes = -1, bool headOnly = false);

    Result feed(QByteArrayView bytes);
    // The stream has ended: completes a body framed by the close, fails the rest.
    Result finish();

    Status status() const;
    Error error() const { return m_error; }
    static const char* errorText(Error error);

    bool headerDone() const { return m_headerDone; }
    // 0 until the final head is complete.
    int statusCode() const { return m_headerDone ? m_status : 0; }
    // The final head with its status line and blank line, as received.
    QByteArray header() const { return m_headerDone ? m_head : QByteArray(); }
    // The first value of a field, trimmed; empty when absent.
    QByteArray headerValue(QByteArrayView name) const;
    Framing framing() const { return m_framing; }
    // Content-Length when it frames the body, else -1.
    qint64 contentLength() const { return m_framing == Framing::Length ? m_contentLength : -1; }
    qint64 bodyBytes() const { return m_bodyBytes; }

private:
    enum class Phase { Head, LengthBody, CloseBody, ChunkSize, ChunkData, ChunkDataEnd, Trailer, Done, Failed };

    qsizetype takeHead(QByteArrayView bytes, Result& result);
    bool parseHead();
    qsizetype takeChunked(QByteArrayView bytes, Result& result);
    // Hands body bytes on, up to the limit; false once it was passed.
    bool deliver(QByteArrayView bytes, Result& result);
    // Adds to m_line up to its end; 1 complete (m_line without the line end),
    // 0 more needed, -1 too long.
    int takeLine(QByteArrayView bytes, qsizetype& pos);
    void fail(Error error);

    const qint64 m_maxBody;
    const bool m_headOnly;
    Phase m_phase = Phase::Head;
    Error m_error = Error::None;
    QByteArray m_head;
    qsizetype m_scan = 0;         // where the search for the blank line resumes
    qsizetype m_interimBytes = 0; // heads of 1xx responses already skipped
    bool m_headerDone = false;
    int m_status = 0;
    Framing m_framing = Framing::None;
    qint64 m_contentLength = -1;
    qint64 m_remaining = 0;       // of the Content-Length body or of the current chunk
    qint64 m_bodyBytes = 0;
    QByteArray m_line;
    qsizetype m_trailerBytes = 0;
};

} // namespace cloakly
