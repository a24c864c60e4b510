#include "proxy_server/BodyDecoder.h"

#include <zlib.h>

namespace cloakly {

namespace {

// A decoded page larger than this is refused, so a small compressed body cannot
// expand without bound in memory.
constexpr qsizetype kMaxDecodedSize = 256 * 1024 * 1024;

std::optional<QByteArray> inflateAll(QByteArrayView input, int windowBits, bool multiMember)
{
    z_stream zs{};
    if (inflateInit2(&zs, windowBits) != Z_OK)
        return std::nullopt;
    QByteArray out;
    out.reserve(qMin<qsizetype>(input.size() * 4 + 1024, kMaxDecodedSize));
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    zs.avail_in = uInt(input.size());
    int rc = Z_OK;
    while (true) {
        if (out.capacity() - out.size() < 16 * 1024)
            out.reserve(out.capacity() * 2);
        const qsizetype before = out.size();
        const qsizetype room = out.capacity() - before;
        out.resize(out.capacity());
        zs.next_out = reinterpret_cast<Bytef*>(out.data() + before);
        zs.avail_out = uInt(room);
        rc = inflate(&zs, Z_NO_FLUSH);
        out.resize(before + (room - qsizetype(zs.avail_out)));
        if (out.size() > kMaxDecodedSize) {
            rc = Z_MEM_ERROR;
            break;
        }
        if (rc == Z_STREAM_END) {
            // Another gzip member may follow; anything else after the end is
            // padding that browsers ignore too.
            if (multiMember && zs.avail_in >= 2 && zs.next_in[0] == 0x1f && zs.next_in[1] == 0x8b) {
                inflateReset(&zs);
                continue;
            }
            break;
        }
        if (rc != Z_OK)
            break;
        if (zs.avail_in == 0 && zs.avail_out != 0) {
            rc = Z_DATA_ERROR;  // input ended before the stream did
            break;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return out;
}

} // namespace

std::optional<QByteArray> DecodeBody(const QByteArray& body, QByteArrayView contentEncoding)
{
    if (contentEncoding.isEmpty() || contentEncoding == "identity")
        return body;
    if (contentEncoding == "gzip")
        return inflateAll(body, 16 + MAX_WBITS, true);
    if (contentEncoding == "deflate") {
        if (auto wrapped = inflateAll(body, MAX_WBITS, false))
            return wrapped;
        return inflateAll(body, -MAX_WBITS, false);
    }
    return std::nullopt;
}

} // namespace cloakly
