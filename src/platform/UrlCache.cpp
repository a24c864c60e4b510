/*
 * Keeps the URL cache as a key file of numbered sections, each holding an encoded source plus a
 * type, a hit count and two times. Every call reloads the file through loadFile, and every change
 * rewrites the whole file through KeyFile::store, so the only state kept between calls is the
 * enumeration snapshot. first() parses everything into m_snapshot and next() walks it. add() and
 * remove() find sections by their decoded source, so the name of a section carries no meaning.
 */
#include "platform/UrlCache.h"

#include "platform/KeyFile.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QUrl>

namespace cloakly {

namespace {

// This is the ceiling for a file that is read at all; anything larger counts as damaged and is
// neither listed nor rewritten.
constexpr qint64 kMaxFileSize = 4 * 1024 * 1024;
// Years 1 to 9999: beyond them a stored number is damage, not a time.
constexpr qint64 kMinSeconds = -62135596800;
constexpr qint64 kMaxSeconds = 253402300799;

const QString kSource = QStringLiteral("Source");
const QString kType = QStringLiteral("Type");
const QString kHits = QStringLiteral("Hits");
const QString kModified = QStringLiteral("Modified");
const QString kExpires = QStringLiteral("Expires");

// Line breaks, "=", "[", "%" and spaces are encoded; the usual URL punctuation
// stays readable.
QString encodeSource(const QString& source)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(source, ":/@?&+,;!$'()*"));
}

// Inverse of encodeSource; text without escapes comes back unchanged.
QString decodeSource(const QString& stored)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toUtf8()));
}

// A missing key becomes an empty string, which fails the number parse and yields an invalid time,
// the same as damaged text.
QDateTime decodeTime(const std::optional<QString>& stored)
{
    bool ok = false;
    const qint64 seconds = stored.value_or(QString()).toLongLong(&ok);
    if (!ok || seconds < kMinSeconds || seconds > kMaxSeconds)
        return {};
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

quint32 decodeNumber(const std::optional<QString>& stored)
{
    bool ok = false;
    // Base 0 accepts both the "0x"-prefixed hex that add() writes for Type and the plain decimal
    // of Hits; for example "0x00100000" reads as kCookieCacheEntry.
    const quint32 value = stored.value_or(QString()).toUInt(&ok, 0);
    return ok ? value : 0;
}

// nullopt when the file is there but cannot be trusted to be rewritten (too
// large, unreadable): a change must not replace it with a near-empty one.
std::optional<KeyFile> loadFile(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return KeyFile();
    if (file.size() > kMaxFileSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the limit catches a file that grew after the size check.
    const QByteArray bytes = file.read(kMaxFileSize + 1);
    if (bytes.size() > kMaxFileSize)
        return std::nullopt;
    return KeyFile::parse(bytes);
}

QString sourceOf(const KeyFile& file, const KeyFile::Section& s)
{
    return decodeSource(file.value(s.name, kSource).value_or(QString()));
}

} // namespace

UrlCache::UrlCache(QString folder)
    : m_path(QDir(folder.isEmpty() ? PlatformDataFolder() : folder).filePath(QStringLiteral("urlcache.ini")))
{
}

std::optional<UrlCache::Entry> UrlCache::first()
{
    m_snapshot.clear();
    m_next = 0;
    // An unreadable or oversized file enumerates as empty rather than failing.
    const KeyFile file = loadFile(m_path).value_or(KeyFile());
    QSet<QString> seen;  // a hand-edited file may name a source twice: the first one counts
    for (const KeyFile::Section& s : file.sections()) {
        Entry e;
        e.source = sourceOf(file, s);
        if (e.source.isEmpty() || seen.contains(e.source))
            continue;
        seen.insert(e.source);
        e.type = decodeNumber(file.value(s.name, kType));
        e.hits = decodeNumber(file.value(s.name, kHits));
        e.modified = decodeTime(file.value(s.name, kModified));
        e.expires = decodeTime(file.value(s.name, kExpires));
        m_snapshot.append(e);
    }
    return next();
}

std::optional<UrlCache::Entry> UrlCache::next()
{
    if (m_next >= m_snapshot.size())
        return std::nullopt;
    return m_snapshot.at(m_next++);
}

bool UrlCache::remove(const QString& source)
{
    std::optional<KeyFile> file = loadFile(m_path);
    if (!file || source.isEmpty())
        return false;
    QStringList sections;
    for (const KeyFile::Section& s : file->sections()) {
        // Every section with this source is removed, including the duplicates that first() hides
        // behind the first one.
        if (sourceOf(*file, s) == source)
            sections << s.name;
    }
    if (sections.isEmpty())
        return false;
    for (const QString& name : sections)
        file->removeSection(name);
    return file->store(m_path);
}

bool UrlCache::add(const Entry& entry)
{
    std::optional<KeyFile> file = loadFile(m_path);
    if (!file || entry.source.isEmpty())
        return false;
    QString section;
    for (const KeyFile::Section& s : file->sections()) {
        if (sourceOf(*file, s) == entry.source) {
            section = s.name;
            break;
        }
    }
    if (section.isEmpty()) {
        // A new section is named by counting upward from the section count plus one until a name
        // is free; with sections "1" and "3", "3" is taken and "4" is used.
        for (qsizetype n = file->sections().size() + 1; section.isEmpty(); ++n) {
            if (!file->section(QString::number(n)))
                section = QString::number(n);
        }
    }
    file->setValue(section, kSource, encodeSource(entry.source));
    file->setValue(section, kType, QStringLiteral("0x%1").arg(entry.type, 8, 16, QLatin1Char('0')));
    file->setValue(section, kHits, QString::number(entry.hits));
    // An invalid time removes the key, so an updated entry loses a time it no longer has instead
    // of keeping the old one.
    const auto setTime = [&](const QString& name, const QDateTime& time) {
        if (time.isValid())
            file->setValue(section, name, QString::number(time.toSecsSinceEpoch()));
        else
            file->removeValue(section, name);
    };
    setTime(kModified, entry.modified);
    setTime(kExpires, entry.expires);
    return file->store(m_path);
}

} // namespace cloakly
