// Page text for the proxy extractor: the reduction of a whole page and the
// decoding of references in one text run.
//
// Input: a page body, bytes in a single-byte code page. Both entry points are
// compared with a plain byte-at-a-time reading of the same rules, which has no
// in-place rewriting or skipping ahead to get wrong.

#include "FuzzSupport.h"

#include "acquisition/THyperParse.h"

using namespace cloakly;
using cloakly::fuzz::guarded;

namespace {

QByteArray text(QByteArrayView body)
{
    return guarded("THyperParse::text", [&] { return THyperParse::text(body); });
}

QByteArray decode(QByteArrayView piece)
{
    return guarded("THyperParse::decodeReferences", [&] { return THyperParse::decodeReferences(piece); });
}

bool allDigits(QByteArrayView s, int base)
{
    for (const char c : s) {
        const bool digit = (c >= '0' && c <= '9')
            || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
        if (!digit)
            return false;
    }
    return !s.isEmpty();
}

// The value of a numeric reference "&#...;" (terminator included), or -1.
int numericValue(QByteArrayView ref)
{
    QByteArrayView digits = ref.sliced(2, ref.size() - 3);
    if (digits.isEmpty() || digits.size() > 3)
        return -1;
    int base = 10;
    if (digits.front() == 'x' || digits.front() == 'X') {
        base = 16;
        digits = digits.sliced(1);
    }
    if (!allDigits(digits, base))
        return -1;
    const int value = digits.toInt(nullptr, base);
    return value <= 255 ? value : -1;
}

QByteArray modelDecode(QByteArrayView s)
{
    QByteArray out;
    qsizetype i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        qsizetype j = i + 1;
        while (j < s.size() && s[j] != ';' && s[j] != ' ' && s[j] != '&')
            ++j;
        if (j == s.size() || s[j] == '&') {
            out += s.sliced(i, j - i);
            i = j;
            continue;
        }
        const QByteArrayView ref = s.sliced(i, j - i + 1);
        i = j + 1;
        if (ref.size() >= 3 && ref[1] == '#') {
            const int v = numericValue(ref);
            if (v < 0)
                out += ref;
            else
                out += (v < 32 || v == 160) ? ' ' : char(v);
        } else if (ref.back() == ';') {
            // The name table is the unit tests' business; here only that a lone
            // reference becomes one byte or stays whole.
            const QByteArray alone = decode(ref);
            FUZZ_CHECK(alone.size() == 1 || alone == ref);
            out += alone;
        } else {
            out += ref;  // a name ended by a blank is no reference
        }
    }
    return out;
}

QByteArray modelText(QByteArrayView body, qsizetype* textPieces)
{
    enum { None, Markup, Text } piece = None;
    bool inMarkup = false;
    QByteArray current;
    QByteArray out;
    auto endPiece = [&] {
        if (piece == Text) {
            out += modelDecode(current);
            out += ' ';
            ++*textPieces;
        }
        piece = None;
        current.clear();
    };
    for (const char ch : body) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '<') {
            if (!inMarkup) {
                endPiece();
                piece = Markup;
                inMarkup = true;
            }
        } else if (c == '>') {
            endPiece();
            inMarkup = false;
        } else if (piece == None && !inMarkup && c >= 0x15) {
            piece = Text;
            if (c > '!')
                current += ch;
        } else if (piece != None && c >= 32) {
            current += ch;
        }
    }
    endPiece();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = fuzz::bytes(data, size);

    const QByteArray decoded = decode(body);
    FUZZ_CHECK(decoded.size() <= body.size());
    FUZZ_CHECK(decoded == modelDecode(body));

    const QByteArray page = text(body);
    qsizetype pieces = 0;
    FUZZ_CHECK(page == modelText(body, &pieces));
    // Every run but the last ends at a "<" or ">" that is dropped, which pays
    // for its blank: never more than one byte over the body.
    FUZZ_CHECK(page.size() <= body.size() + pieces);
    FUZZ_CHECK(page.size() <= body.size() + 1);
    FUZZ_CHECK(page.isEmpty() || page.back() == ' ');
    for (const char c : page)
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
    return 0;
}
