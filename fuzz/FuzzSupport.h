#pragma once

// Shared by the fuzz targets: checks that stay on in every build type, and a
// guard that turns an exception into a named crash.

#include <QByteArray>
#include <QList>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>

// A broken invariant is a finding: print it and abort so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                                    \
    do {                                                                                    \
        if (!(cond)) {                                                                      \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                   \
        }                                                                                   \
    } while (0)

namespace cloakly::fuzz {

// None of the code under test promises to throw, so an exception out of it is a
// fault: report which call threw, then abort.
template <typename F>
decltype(auto) guarded(const char* what, F&& f)
{
    try {
        return std::forward<F>(f)();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s threw: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s threw a non-standard exception\n", what);
    }
    std::abort();
}

// The stream cut into pieces of the given sizes, repeated; whole when there are none.
inline QList<QByteArray> pieces(const QByteArray& stream, const QList<int>& cuts)
{
    if (cuts.isEmpty())
        return stream.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{stream};
    QList<QByteArray> out;
    for (qsizetype pos = 0, i = 0; pos < stream.size(); ++i) {
        const int n = cuts[i % cuts.size()];
        out.append(stream.mid(pos, n));
        pos += n;
    }
    return out;
}

inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

} // namespace cloakly::fuzz
