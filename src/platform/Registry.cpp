/*
 * Registry loads registry.ini once, at construction, into a list of keys with cleaned paths. It
 * then appends one Netscape key per Mozilla-family program found on the search path, and every
 * later query scans that list in memory. UserRegistry keeps only a path, reloads registry-user.ini
 * on each call, and writes the file back only after a value is actually removed. Cleaning turns
 * '/' into '\' and drops outer separators, so "/Software/X/" and "Software\X" name the same key.
 */
#include "platform/Registry.h"

#include "platform/KeyFile.h"
#include "platform/SafeFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

namespace cloakly {

namespace {

const QLatin1Char kSep('\\');

// The Mozilla-family programs a desktop may have on PATH.
const char* const kMozillaPrograms[] = {"firefox", "firefox-esr", "iceweasel", "seamonkey", "librewolf"};

// Only outer separators are stripped; two separators in a row inside a path are kept, so such a
// path names a different key.
QString cleanKeyPath(QString path)
{
    path.replace(QLatin1Char('/'), kSep);
    while (path.startsWith(kSep))
        path.remove(0, 1);
    while (path.endsWith(kSep))
        path.chop(1);
    return path;
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The application.ini of a browser program: beside the program once links are
// followed, inside its snap when the program is the snap launcher, or in the
// usual library folders for a launcher script.
QString applicationIniOf(const QString& program, const QString& name)
{
    // Links are resolved first so that a PATH entry that is only a link still leads to the real
    // install folder.
    const QFileInfo real(QFileInfo(program).canonicalFilePath());
    QStringList candidates{real.absolutePath() + QLatin1String("/application.ini")};
    // For the snap launcher two snap folders are tried, e.g. for librewolf both
    // /snap/librewolf/current/usr/lib/librewolf/application.ini and
    // /snap/librewolf/current/usr/lib/firefox/application.ini.
    if (real.fileName() == QLatin1String("snap")) {
        for (const QString& lib : {name, QStringLiteral("firefox")})
            candidates << QStringLiteral("/snap/%1/current/usr/lib/%2/application.ini").arg(name, lib);
    }
    for (const char* lib : {"/usr/lib/", "/usr/lib64/", "/opt/"})
        candidates << QLatin1String(lib) + name + QLatin1String("/application.ini");
    // The first candidate that is a regular file wins, so a file beside the program beats the snap
    // and library folders.
    for (const QString& c : candidates) {
        if (QFileInfo(c).isFile())
            return c;
    }
    return {};
}

// The section of a hive file that holds the key, matched by the cleaned path
// as Registry matches; empty when the key is not there.
QString sectionOf(const KeyFile& file, const QString& path)
{
    const QString clean = cleanKeyPath(path);
    for (const KeyFile::Section& s : file.sections()) {
        // Stored section names are cleaned like the asked path, so "[/Software/X]" matches
        // "Software\X". The name is returned as stored because KeyFile looks sections up by that
        // text, not by the cleaned form.
        if (same(cleanKeyPath(s.name), clean))
            return s.name;
    }
    return {};
}

} // namespace

Registry::Registry(QString folder, QStringList searchPath)
{
    if (folder.isEmpty())
        folder = PlatformDataFolder();
    const KeyFile file = KeyFile::load(QDir(folder).filePath(QStringLiteral("registry.ini")));
    for (const KeyFile::Section& s : file.sections()) {
        // Paths are cleaned once here, so find, keyExists and subKeys compare cleaned paths
        // directly.
        Key key{cleanKeyPath(s.name), {}};
        for (const KeyFile::Value& v : s.values)
            key.values.append({v.name, v.text});
        m_keys.append(key);
    }
    if (searchPath.isEmpty())
        searchPath = qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    addSystemBrowsers(searchPath);
}

void Registry::addSystemBrowsers(const QStringList& searchPath)
{
    // Keyed by the canonical application.ini path, so two program names that resolve to one
    // install add a single key.
    QSet<QString> seen;  // firefox may be a link to firefox-esr
    for (const char* programName : kMozillaPrograms) {
        const QString name = QLatin1String(programName);
        for (const QString& dir : searchPath) {
            const QFileInfo program(QDir(dir).filePath(name));
            if (!program.isFile() || !program.isExecutable())
                continue;
            const QString ini = applicationIniOf(program.absoluteFilePath(), name);
            const QString version = ini.isEmpty() ? QString() : mozillaVersion(ini);
            const QString canonical = QFileInfo(ini).canonicalFilePath();
            // A program whose application.ini gives no version adds no key.
            if (!version.isEmpty() && !seen.contains(canonical)) {
                seen.insert(canonical);
                // For example, firefox with Version 115.6.0esr and Name Firefox gives
                // Software\Netscape\firefox with CurrentVersion "115.6.0esr (Firefox)".
                m_keys.append({QLatin1String("Software\\Netscape\\") + name,
                               {{QStringLiteral("CurrentVersion"), version}}});
            }
            // The break also follows a program with no version, so a later folder on PATH is never
            // tried for that name.
            break;  // the first on PATH is the one that runs
        }
    }
}

QString Registry::mozillaVersion(const QString& applicationIni)
{
    const KeyFile ini = KeyFile::load(applicationIni);
    const QString version = ini.value(QStringLiteral("App"), QStringLiteral("Version")).value_or(QString());
    if (version.isEmpty())
        return {};
    const QString name = ini.value(QStringLiteral("App"), QStringLiteral("Name")).value_or(QString());
    // A missing Name leaves the bare version, e.g. "115.6.0esr".
    return name.isEmpty() ? version : version + QLatin1String(" (") + name + QLatin1Char(')');
}

const Registry::Key* Registry::find(const QString& path) const
{
    const QString clean = cleanKeyPath(path);
    for (const Key& k : m_keys) {
        if (same(k.path, clean))
            return &k;
    }
    return nullptr;
}

bool Registry::keyExists(const QString& path) const
{
    const QString clean = cleanKeyPath(path);
    // A key also exists when only deeper keys are stored: with only "A\B\C" stored, "A\B" exists.
    // The separator in the prefix keeps "A\BC" from counting for "A\B".
    const QString prefix = clean + kSep;
    for (const Key& k : m_keys) {
        if (same(k.path, clean) || k.path.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QStringList Registry::subKeys(const QString& path) const
{
    const QString clean = cleanKeyPath(path);
    // An empty path lists the top-level names, since every key starts with the empty prefix.
    const QString prefix = clean.isEmpty() ? QString() : clean + kSep;
    QStringList names;
    for (const Key& k : m_keys) {
        // A key whose path is just the prefix is skipped. For a deeper key only the first segment
        // after the prefix is taken: listing "Software" with "Software\Netscape\firefox" stored
        // gives "Netscape".
        if (!k.path.startsWith(prefix, Qt::CaseInsensitive) || k.path.size() == prefix.size())
            continue;
        const QString child = k.path.mid(prefix.size()).section(kSep, 0, 0);
        bool known = false;
        // A name already listed in another case is not repeated, so the order is first appearance:
        // file keys, then browser keys.
        for (const QString& n : names)
            known = known || same(n, child);
        if (!known)
            names << child;
    }
    return names;
}

std::optional<QString> Registry::readText(const QString& path, const QString& name) const
{
    if (const Key* k = find(path)) {
        for (const auto& [valueName, text] : k->values) {
            if (same(valueName, name))
                return text;
        }
    }
    return std::nullopt;
}

UserRegistry::UserRegistry(QString folder)
    : m_path(QDir(folder.isEmpty() ? PlatformDataFolder() : folder).filePath(QStringLiteral("registry-user.ini")))
{
}

bool UserRegistry::keyExists(const QString& path) const
{
    const KeyFile file = KeyFile::load(m_path);
    const QString clean = cleanKeyPath(path);
    const QString prefix = clean + kSep;
    for (const KeyFile::Section& s : file.sections()) {
        const QString key = cleanKeyPath(s.name);
        if (same(key, clean) || key.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QList<UserRegistry::Value> UserRegistry::values(const QString& path) const
{
    const KeyFile file = KeyFile::load(m_path);
    // sectionOf returns the stored section name, which KeyFile::section can look up exactly.
    const QString section = sectionOf(file, path);
    QList<Value> values;
    if (const KeyFile::Section* s = section.isEmpty() ? nullptr : file.section(section)) {
        for (const KeyFile::Value& v : s->values)
            values.append({v.name, v.text});
    }
    return values;
}

bool UserRegistry::deleteValue(const QString& path, const QString& name)
{
    // KeyFile::load reads an oversized file as empty: then nothing is found and
    // nothing written, so the file is never replaced by less than it held.
    KeyFile file = KeyFile::load(m_path);
    const QString section = sectionOf(file, path);
    // Nothing is written when the key or the value is absent, so a failed lookup leaves the file
    // untouched.
    if (section.isEmpty() || !file.value(section, name))
        return false;
    file.removeValue(section, name);
    // Written with SafeFileWriter::write rather than KeyFile::store, and serialize still prints
    // the header of an emptied section, so the key stays in place.
    return SafeFileWriter::write(m_path, file.serialize()).isEmpty();
}

} // namespace cloakly
