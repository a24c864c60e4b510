#include "acquisition/THyperParse.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace cloakly {

namespace {

struct Entity {
    std::string_view name;  // between "&" and ";"
    unsigned char code;
};

// The Latin-1 names, in code order from 160.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// All 100 names sorted byte-wise for a binary search.
constexpr auto kEntities = [] {
    std::array<Entity, 100> table{};
    table[0] = {"quot", 34};
    table[1] = {"amp", 38};
    table[2] = {"lt", 60};
    table[3] = {"gt", 62};
    for (std::size_t i = 0; i < kLatin1Names.size(); ++i)
        table[4 + i] = {kLatin1Names[i], static_cast<unsigned char>(160 + i)};
    std::ranges::sort(table, {}, &Entity::name);
    return table;
}();
static_assert(std::ranges::adjacent_find(kEntities, {}, &Entity::name) == kEntities.end());
constexpr std::size_t kLongestName = 6;

int entityCode(std::string_view name)
{
    if (name.empty() || name.size() > kLongestName)
        return -1;
    const auto it = std::ranges::lower_bound(kEntities, name, {}, &Entity::name);
    return it != kEntities.end() && it->name == name ? it->code : -1;
}

int digitValue(char c, int base)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (base == 16) {
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
    }
    return -1;
}

// The byte value of the reference from "&" at begin to its terminator at term,
// or -1 when it stays as it is.
int referenceValue(const char* begin, const char* term)
{
    if (term - begin >= 2 && begin[1] == '#') {
        const char* digits = begin + 2;
        const std::ptrdiff_t count = term - digits;
        if (count < 1 || count > 3)
            return -1;
        int base = 10;
        if (*digits == 'x' || *digits == 'X') {
            base = 16;
            ++digits;
            if (digits == term)
                return -1;
        }
        int value = 0;
        for (const char* p = digits; p != term; ++p) {
            const int d = digitValue(*p, base);
            if (d < 0)
                return -1;
            value = value * base + d;
        }
        return value <= 255 ? value : -1;
    }
    // Names are compared with their ";": "&nbsp " is not a reference.
    if (*term != ';')
        return -1;
    return entityCode(std::string_view(begin + 1, std::size_t(term - begin - 1)));
}

// Decodes [begin, end) in place, left to right; returns the new end. Every byte
// is looked at a bounded number of times, whatever runs of "&" or "&#" come in.
// A decoded "&", ";" or blank is output, never read again as part of a reference.
char* decodeInPlace(char* begin, char* end)
{
    char* r = static_cast<char*>(std::memchr(begin, '&', std::size_t(end - begin)));
    if (!r)
        return end;
    char* w = r;
    auto keep = [&w](const char* from, const char* to) {
        if (w != from)
            std::memmove(w, from, std::size_t(to - from));
        w += to - from;
    };
    while (r < end) {
        if (*r != '&') {
            char* amp = static_cast<char*>(std::memchr(r, '&', std::size_t(end - r)));
            char* stop = amp ? amp : end;
            keep(r, stop);
            r = stop;
            continue;
        }
        char* t = r + 1;
        while (t < end && *t != ';' && *t != ' ' && *t != '&')
            ++t;
        if (t == end) {  // no terminator: not a reference
            keep(r, end);
            break;
        }
        if (*t == '&') {  // a further "&" starts the reference anew
            keep(r, t);
            r = t;
            continue;
        }
        const int value = referenceValue(r, t);
        if (value < 0)
            keep(r, t + 1);
        else
            *w++ = (value < 32 || value == 160) ? ' ' : static_cast<char>(value);
        r = t + 1;
    }
    return w;
}

// What a byte does inside a text run.
enum : unsigned char { kCopy, kEndsText, kDropped };

constexpr auto kTextClass = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 0x20; ++c)
        table[c] = kDropped;  // control characters never enter a piece
    table['<'] = kEndsText;
    table['>'] = kEndsText;
    return table;
}();

} // namespace

QByteArray THyperParse::text(QByteArrayView body)
{
    const auto* in = reinterpret_cast<const unsigned char*>(body.data());
    const qsizetype size = body.size();

    // Every text run but the last ends at a "<" or ">" that is not output, so the
    // runs with their blanks never exceed the body by more than the last blank.
    QByteArray out(size + 1, Qt::Uninitialized);
    char* const base = out.data();
    char* w = base;

    qsizetype i = 0;
    while (i < size) {
        const unsigned char c = in[i];
        if (c == '<') {  // markup up to the next ">"; a "<" inside it changes nothing
            const void* close = std::memchr(in + i + 1, '>', std::size_t(size - i - 1));
            if (!close)
                break;
            i = static_cast<const unsigned char*>(close) - in + 1;
            continue;
        }
        // Outside any piece: a ">" ends nothing, and codes below 0x15 start nothing.
        if (c == '>' || c < 0x15) {
            ++i;
            continue;
        }
        // A text run starts; its first byte is kept only when above "!", so the
        // blank (or "!") after a tag is dropped.
        char* const runStart = w;
        if (c > '!')
            *w++ = static_cast<char>(c);
        for (++i; i < size; ++i) {
            const unsigned char k = kTextClass[in[i]];
            if (k == kCopy)
                *w++ = static_cast<char>(in[i]);
            else if (k == kEndsText)
                break;
        }
        w = decodeInPlace(runStart, w);
        *w++ = ' ';
    }
    out.truncate(w - base);
    return out;
}

QByteArray THyperParse::decodeReferences(QByteArrayView piece)
{
    QByteArray out = piece.toByteArray();
    if (out.isEmpty())
        return out;
    char* const begin = out.data();
    out.truncate(decodeInPlace(begin, begin + out.size()) - begin);
    return out;
}

} // namespace cloakly
