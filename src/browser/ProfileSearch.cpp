/*
 * Walks a folder tree depth-first to collect Mozilla-family profile folders. Each folder is
 * visited once, and a folder counts when isProfile accepts it. A folder holding prefs.js is tested
 * directly. A profiles.ini met during the walk adds the folders it names, which may lie outside
 * the tree. The optional onFolder callback runs once for each folder entered and can end the walk
 * early; reportEvery builds such a callback that throttles progress display and event processing.
 */
#include "browser/ProfileSearch.h"

#include "browser/NetscapePrefs.h"
#include "core/TextLines.h"

#include <QDir>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>
#include <vector>

namespace cloakly {

namespace {

// Upper limit on the size of prefs.js that isProfile accepts. A larger file is rejected before it
// is read.
constexpr qint64 kMaxPrefsSize = 64 * 1024 * 1024;
constexpr qint64 kMaxProfilesIni = 1024 * 1024;

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// The folders a profiles.ini names ("Path=", relative to it unless "IsRelative=0").
QStringList foldersOfProfilesIni(const QString& folder)
{
    QFile file(folder + QLatin1String("profiles.ini"));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxProfilesIni)
        return {};
    const QByteArray bytes = file.readAll();
    QStringList found;
    QByteArray path;
    bool relative = true;
    // Runs at each section header and after the last line, so each section gives one folder from
    // its last Path= line. For example, "Path=Profiles/a.default" under
    // "/home/u/.mozilla/firefox/" gives "/home/u/.mozilla/firefox/Profiles/a.default".
    auto flush = [&] {
        if (!path.isEmpty())
            found << QDir::cleanPath(relative ? folder + QFile::decodeName(path) : QFile::decodeName(path));
        path.clear();
        relative = true;
    };
    for (const TextLine& line : SplitTextLines(bytes)) {
        const QByteArrayView text = line.text.trimmed();
        if (text.startsWith('[')) {
            flush();
        } else if (text.startsWith("Path=")) {
            path = text.sliced(5).toByteArray();
        } else if (text.startsWith("IsRelative=")) {
            // Only a value of exactly "0" marks the path as absolute. Any other value keeps it
            // relative.
            relative = text.sliced(11) != "0";
        }
    }
    flush();
    return found;
}

} // namespace

std::function<bool(const QString&)> ProfileSearch::reportEvery(int intervalMs,
                                                               std::function<void(const QString&)> show,
                                                               std::function<bool()> keepGoing)
{
    // The timer is shared through a pointer, so every copy of the returned callback uses the same
    // clock. It starts out invalid, so the first folder is always shown.
    auto clock = std::make_shared<QElapsedTimer>();
    return [=](const QString& folder) {
        if (!clock->isValid() || clock->elapsed() >= intervalMs) {
            show(folder);
            QCoreApplication::processEvents();
            clock->start();
        }
        // keepGoing is checked on every call, not only when the folder is shown, so an abort takes
        // effect at the next folder.
        return keepGoing();
    };
}

bool ProfileSearch::isProfile(const QString& folder)
{
    const QString dir = withSlash(folder);
    struct stat st {};
    const QByteArray prefsPath = QFile::encodeName(dir + QLatin1String("prefs.js"));
    // stat follows links and checks type and size before anything is read, so a huge or special
    // prefs.js is rejected cheaply.
    if (::stat(prefsPath.constData(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxPrefsSize)
        return false;
    if (!QFileInfo(dir + QLatin1String("compatibility.ini")).isFile())
        return false;
    QFile prefs(dir + QLatin1String("prefs.js"));
    return prefs.open(QIODevice::ReadOnly) && IsMozillaPrefsFile(prefs.readAll());
}

QStringList ProfileSearch::run(const QString& root)
{
    QStringList profiles;
    QSet<QString> known;
    auto add = [&](const QString& folder) {
        const QString dir = withSlash(folder);
        // Duplicates are dropped by their path text ending in "/". This matters for a folder that
        // has prefs.js and is also named by a profiles.ini.
        if (!known.contains(dir) && isProfile(dir)) {
            known.insert(dir);
            profiles << dir;
        }
    };
    // Each folder once, by device and inode, whatever path leads to it.
    QSet<std::pair<dev_t, ino_t>> entered;
    std::vector<QByteArray> pending{QFile::encodeName(withSlash(QDir::cleanPath(root)))};
    while (!pending.empty()) {
        const QByteArray folder = std::move(pending.back());
        pending.pop_back();
        // O_NOFOLLOW makes a link to a folder fail to open, so such a folder is skipped. This
        // includes a root that is itself a link.
        const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || entered.contains({st.st_dev, st.st_ino})) {
            ::close(fd);
            continue;
        }
        entered.insert({st.st_dev, st.st_ino});
        DIR* dir = ::fdopendir(fd);
        if (!dir) {
            ::close(fd);
            continue;
        }
        const QString name = QFile::decodeName(folder);
        // Returning false ends the whole walk. The profiles found so far are still returned.
        if (onFolder && !onFolder(name)) {
            ::closedir(dir);
            break;
        }
        bool hasPrefs = false;
        bool hasProfilesIni = false;
        std::vector<QByteArray> children;
        while (const dirent* e = ::readdir(dir)) {
            const char* n = e->d_name;
            if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
                continue;
            unsigned char type = e->d_type;
            // Some file systems do not report entry types. fstatat without following links fills
            // in the type, and anything that is neither a folder nor a file is treated as a link
            // and ignored.
            if (type == DT_UNKNOWN) {
                struct stat cst {};
                if (::fstatat(::dirfd(dir), n, &cst, AT_SYMLINK_NOFOLLOW) == 0)
                    type = S_ISDIR(cst.st_mode) ? DT_DIR : S_ISREG(cst.st_mode) ? DT_REG : DT_LNK;
            }
            if (type == DT_DIR) {
                // Mail profiles hold a prefs.js too; they are not browsers.
                if (std::strcmp(n, ".thunderbird") != 0)
                    children.push_back(folder + n + '/');
            } else if (type == DT_REG) {
                hasPrefs |= std::strcmp(n, "prefs.js") == 0;
                hasProfilesIni |= std::strcmp(n, "profiles.ini") == 0;
            }
        }
        ::closedir(dir);
        // hasPrefs only says the name exists. isProfile still decides whether the folder counts.
        if (hasPrefs)
            add(name);
        if (hasProfilesIni) {
            for (const QString& named : foldersOfProfilesIni(name))
                add(named);
        }
        // Reversed so the folders are entered in the order they were listed.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(std::move(*it));
    }
    return profiles;
}

} // namespace cloakly
