// The desktop's recent-documents list as any file may hold it: reading never
// fails loudly, and removing one bookmark removes exactly that one.

#include "FuzzSupport.h"

#include "privacy/RecentDocuments.h"

#include <QFile>
#include <QTemporaryDir>

using namespace cloakly;
using cloakly::fuzz::guarded;

namespace {

// Writes the input as the whole file, cutting off what the previous run left; if it cannot be
// opened the run aborts, because no check below would then mean anything.
QString writeList(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(bytes);
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Static, so one directory serves every run and each input overwrites the same file in it.
    static QTemporaryDir dir;
    const QByteArray bytes = cloakly::fuzz::bytes(data, size);
    const QString path = writeList(dir.filePath(QStringLiteral("recently-used.xbel")), bytes);

    const QList<RecentDocuments::Entry> rows = guarded("read", [&] { return RecentDocuments::read(path); });
    if (rows.isEmpty())
        return 0;
    const QString gone = rows.first().href;
    // A non-empty string from remove is read as failure.
    const QString failure = guarded("remove", [&] { return RecentDocuments::remove({gone}, path); });
    const QList<RecentDocuments::Entry> left = RecentDocuments::read(path);
    // After a failure the file must still hold as many entries as before.
    if (!failure.isEmpty()) {
        FUZZ_CHECK(left.size() == rows.size());
        return 0;
    }
    // Every entry with the removed href goes, not only the first, and the rest keep their order,
    // href and caption.
    QList<RecentDocuments::Entry> expected;
    for (const RecentDocuments::Entry& e : rows) {
        if (e.href != gone)
            expected.append(e);
    }
    FUZZ_CHECK(left.size() == expected.size());
    for (qsizetype i = 0; i < left.size(); ++i)
        FUZZ_CHECK(left[i].href == expected[i].href && left[i].caption == expected[i].caption);
    return 0;
}
