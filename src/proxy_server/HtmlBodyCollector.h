#pragma once

#include <QByteArray>
#include <QList>

namespace cloakly {

// How the end of an HTML body is found.
enum class TBodyMode { None = 0, UntilClose = 1, Chunked = 2, ByLength = 3 };

// Collects the body of one HTML response from the blocks a server sends, apart
// from any socket so it can be tested and measured on its own. The public fields
// are the relay's view of the collection.
class HtmlBodyCollector {
public:
    enum class Result {
        NeedMore,   // the body is not complete yet
        Complete,   // every byte is in Body; data holds what followed
        Malformed,  // the chunked framing cannot be read; pass the response on as it is
    };

    TBodyMode BodyMode = TBodyMode::None;
    qint64 ContentLength = -1;  // body bytes still expected (ByLength)
    qint64 ChunkRemaining = 0;  // bytes left in the current chunk (Chunked)
    QByteArray Body;

    void startBody(TBodyMode mode, qint64 contentLength);
    // Takes the bytes of this body from the front of data.
    Result collect(QByteArray& data);

    // The body bytes as the server sent them (chunk framing included).
    QByteArray rawBytes() const;
    qint64 heldBytes() const;
    // The last chunk has been seen, only its closing line is missing.
    bool lastChunkSeen() const { return m_chunkState == ChunkState::Trailer; }

private:
    enum class ChunkState { SizeLine, Data, DataEnd, Trailer };
    Result collectChunked(QByteArray& data);

    ChunkState m_chunkState = ChunkState::SizeLine;
    int m_dataEndLeft = 0;      // bytes of a chunk's CR LF still to skip
    QByteArray m_line;          // a size or trailer line split across blocks
    QList<QByteArray> m_raw;    // chunked framing as received
    qint64 m_rawSize = 0;
};

} // namespace cloakly
