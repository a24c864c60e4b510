#include "proxy_server/BodyDecoder.h"

#include <libdeflate.h>

#include <algorithm>
#include <memory>

namespace cloakly {

namespace {

// A decoded page larger than this is refused, so a small compressed body cannot
// expand without bound in memory.
constexpr size_t kMaxDecodedSize = 256 * 1024 * 1024;

// Deflate cannot expand data more than 1032-fold; a size claim beyond that is a lie.
constexpr size_t kMaxDeflateRatio = 1032;

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// One decompressor serves every page: the engine runs on one thread.
libdeflate_decompressor* decompressor()
{
    static std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> instance(libdeflate_alloc_decompressor());
    return instance.get();
}

enum class Format { Gzip, Zlib, Raw };

// Decodes one stream from the front of input into out (appended); reports how
// many input bytes it used. The whole body is at hand, so a one-shot decoder
// (about three times faster than streaming inflate) does the work, retried with
// a larger buffer when the first guess is too small.
bool decodeOne(Format format, const char* input, size_t size, size_t sizeHint, QByteArray& out, size_t& used)
{
    size_t capacity = std::max<size_t>(sizeHint, 4 * size + 1024);
    const qsizetype start = out.size();
    while (capacity <= kMaxDecodedSize) {
        out.resize(start + qsizetype(capacity));
        size_t produced = 0;
        libdeflate_result r = LIBDEFLATE_BAD_DATA;
        switch (format) {
        case Format::Gzip:
            r = libdeflate_gzip_decompress_ex(decompressor(), input, size, out.data() + start, capacity, &used, &produced);
            break;
        case Format::Zlib:
            r = libdeflate_zlib_decompress_ex(decompressor(), input, size, out.data() + start, capacity, &used, &produced);
            break;
        case Format::Raw:
            r = libdeflate_deflate_decompress_ex(decompressor(), input, size, out.data() + start, capacity, &used, &produced);
            break;
        }
        if (r == LIBDEFLATE_SUCCESS) {
            out.resize(start + qsizetype(produced));
            return true;
        }
        if (r != LIBDEFLATE_INSUFFICIENT_SPACE)
            break;
        capacity *= 2;
    }
    out.resize(start);
    return false;
}

std::optional<QByteArray> gunzip(const QByteArray& body)
{
    // The last four bytes give the size of the (last) member: a good first guess,
    // but only a guess. Taken as it stands, four bytes of padding could make a
    // small page allocate (and keep) hundreds of megabytes.
    size_t hint = 0;
    if (body.size() >= 18) {
        const auto* tail = reinterpret_cast<const unsigned char*>(body.constData() + body.size() - 4);
        hint = size_t(tail[0]) | size_t(tail[1]) << 8 | size_t(tail[2]) << 16 | size_t(tail[3]) << 24;
        hint = std::min({hint, size_t(body.size()) * kMaxDeflateRatio, kMaxDecodedSize});
    }
    QByteArray out;
    size_t pos = 0;
    const size_t size = size_t(body.size());
    do {
        size_t used = 0;
        if (!decodeOne(Format::Gzip, body.constData() + pos, size - pos, pos == 0 ? hint : 0, out, used))
            return std::nullopt;
        pos += used;
        if (size_t(out.size()) > kMaxDecodedSize)
            return std::nullopt;
        // Another member may follow; anything else after the end is padding that
        // browsers ignore too.
    } while (size - pos >= 2 && static_cast<unsigned char>(body[qsizetype(pos)]) == 0x1f
             && static_cast<unsigned char>(body[qsizetype(pos) + 1]) == 0x8b);
    // A guess far above the real size would otherwise stay allocated with the page.
    if (out.capacity() > 2 * out.size() + 4096)
        out.squeeze();
    return out;
}

std::optional<QByteArray> inflateWhole(const QByteArray& body, Format format)
{
    QByteArray out;
    size_t used = 0;
    if (!decodeOne(format, body.constData(), size_t(body.size()), 0, out, used))
        return std::nullopt;
    return out;
}

} // namespace

std::optional<QByteArray> DecodeBody(const QByteArray& body, QByteArrayView contentEncoding)
{
    if (contentEncoding.isEmpty() || contentEncoding == "identity")
        return body;
    if (contentEncoding == "gzip")
        return gunzip(body);
    if (contentEncoding == "deflate") {
        // HTTP "deflate" is zlib-wrapped in theory and raw in much of practice.
        if (auto wrapped = inflateWhole(body, Format::Zlib))
            return wrapped;
        return inflateWhole(body, Format::Raw);
    }
    return std::nullopt;
}

} // namespace cloakly
