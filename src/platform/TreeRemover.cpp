#include "platform/TreeRemover.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cloakly {

namespace {

bool removeContentsAt(int dirFd);

// Removes the entry name inside the open folder dirFd, never following a link.
bool removeEntryAt(int dirFd, const char* name)
{
    struct stat st{};
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return unlinkat(dirFd, name, 0) == 0;
    // O_NOFOLLOW: a folder swapped for a link meanwhile is not entered.
    const int child = openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (child < 0)
        return false;
    const bool empty = removeContentsAt(child);
    close(child);
    return empty && unlinkat(dirFd, name, AT_REMOVEDIR) == 0;
}

bool removeContentsAt(int dirFd)
{
    const int walkFd = dup(dirFd);
    if (walkFd < 0)
        return false;
    DIR* dir = fdopendir(walkFd);
    if (!dir) {
        close(walkFd);
        return false;
    }
    bool all = true;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        if (!removeEntryAt(dirFd, entry->d_name))
            all = false;  // the walk goes on; this folder stays
    }
    closedir(dir);
    return all;
}

} // namespace

bool TreeRemover::isRealFolder(const QString& folder)
{
    struct stat st{};
    return lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TreeRemover::removeContents(const QString& folder)
{
    const int fd = open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool empty = removeContentsAt(fd);
    close(fd);
    return empty;
}

bool TreeRemover::removeTree(const QString& path)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int parent = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return false;
    // An absolute path needs no parent folder; openat ignores dirFd then.
    const bool gone = removeEntryAt(parent, encoded.constData());
    close(parent);
    return gone;
}

} // namespace cloakly
