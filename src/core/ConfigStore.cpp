#include "core/ConfigStore.h"

#include "core/IniFile.h"
#include "net/HexDigit.h"
#include "platform/SafeFileWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace cloakly {

namespace {

// The file's bytes, empty when it does not exist; nullopt when it exists but
// cannot be read, so a write does not replace contents it never saw.
std::optional<QByteArray> readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path) ? std::nullopt : std::optional<QByteArray>(QByteArray());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

std::optional<QByteArray> readValue(const QString& path, const QString& section, const QString& key)
{
    const std::optional<QByteArray> bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    return IniFile::parse(*bytes).value(section.toLatin1(), key.toLatin1());
}

bool syncPath(const QByteArray& name, int flags)
{
    const int fd = ::open(name.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
    ::close(fd);
    return ok;
}

} // namespace

ConfigStore::ConfigStore(QString path)
    : m_path(std::move(path))
{
}

int ConfigStore::toInteger(const QByteArray& text, int def, bool* ok)
{
    if (ok)
        *ok = false;
    QByteArrayView t = QByteArrayView(text).trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t = t.sliced(1);
    }
    bool hex = false;
    if (t.startsWith('$')) {
        hex = true;
        t = t.sliced(1);
    } else if (t.startsWith("0x") || t.startsWith("0X")) {
        hex = true;
        t = t.sliced(2);
    }
    if (t.isEmpty())
        return def;

    // Hex is a 32-bit pattern, so a hand-written $FFFFFFFF reads as -1 as it
    // would in the tools such files come from; decimal must fit an int.
    const qint64 limit = hex ? qint64(0xFFFFFFFF) : (negative ? -qint64(INT_MIN) : qint64(INT_MAX));
    qint64 magnitude = 0;
    for (const char c : t) {
        const int digit = hex ? HexDigitValue(c) : ((c >= '0' && c <= '9') ? c - '0' : -1);
        if (digit < 0)
            return def;
        magnitude = magnitude * (hex ? 16 : 10) + digit;
        if (magnitude > limit)
            return def;
    }
    quint32 bits = quint32(magnitude);
    if (negative)
        bits = 0u - bits;
    if (ok)
        *ok = true;
    return int(bits);
}

QString ConfigStore::readText(const QString& section, const QString& key, const QString& def) const
{
    const std::optional<QByteArray> value = readValue(m_path, section, key);
    return value ? QString::fromLatin1(*value) : def;
}

int ConfigStore::readInteger(const QString& section, const QString& key, int def) const
{
    const std::optional<QByteArray> value = readValue(m_path, section, key);
    return value ? toInteger(*value, def) : def;
}

bool ConfigStore::readBool(const QString& section, const QString& key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

bool ConfigStore::writeText(const QString& section, const QString& key, const QString& value)
{
    return writeAll({Entry{section, key, value}});
}

bool ConfigStore::writeInteger(const QString& section, const QString& key, int value)
{
    return writeText(section, key, QString::number(value));
}

bool ConfigStore::writeBool(const QString& section, const QString& key, bool value)
{
    return writeText(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool ConfigStore::writeAll(const QList<Entry>& entries)
{
    // An entry without a key cannot be stored; it fails the call but the
    // others are still written.
    QList<const Entry*> named;
    for (const Entry& entry : entries) {
        if (!entry.key.trimmed().isEmpty())
            named.append(&entry);
    }
    if (named.isEmpty())
        return named.size() == entries.size();
    const std::optional<QByteArray> bytes = readFile(m_path);
    if (!bytes)
        return false;
    IniFile ini = IniFile::parse(*bytes);
    for (const Entry* entry : named)
        ini.setValue(entry->section.toLatin1(), entry->key.toLatin1(), entry->value.toLatin1());
    return SafeFileWriter::write(m_path, ini.serialize()).isEmpty() && named.size() == entries.size();
}

bool ConfigStore::flush()
{
    // Writes already sync the file and its folder before they return; this
    // repeats it for callers that need the guarantee at a known point.
    const QFileInfo info(m_path);
    if (!info.exists())
        return true;
    const QString real = info.canonicalFilePath();
    return syncPath(QFile::encodeName(real), O_RDONLY)
           && syncPath(QFile::encodeName(QFileInfo(real).absolutePath()), O_RDONLY | O_DIRECTORY);
}

bool DontShowAgain(ConfigStore& store, const QString& key)
{
    return store.readBool(QStringLiteral("Messages Setup"), key, false);
}

void SetDontShowAgain(ConfigStore& store, const QString& key, bool value)
{
    store.writeBool(QStringLiteral("Messages Setup"), key, value);
}

} // namespace cloakly
