#include "platform/SafeFileWriter.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <optional>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cloakly {

namespace {

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// A user who links the settings file elsewhere expects the link to keep
// pointing at the data, so the rename replaces the link's target, not the link.
QString resolveTarget(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return info.absoluteFilePath();
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Without this the rename itself may not survive a power loss.
int syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int err = 0;
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        err = errno;  // folders on some file systems cannot be synced; nothing to do there
    ::close(fd);
    return err;
}

} // namespace

QString SafeFileWriter::write(const QString& path, const QByteArray& contents)
{
    static std::atomic<unsigned> counter{0};

    const QString target = resolveTarget(path);
    const QFileInfo info(target);
    const QByteArray targetName = QFile::encodeName(target);
    const QByteArray folder = QFile::encodeName(info.absolutePath());

    // A replaced file keeps its permissions; a new one gets 0644 less the umask.
    std::optional<mode_t> keptMode;
    struct stat st {};
    if (::stat(targetName.constData(), &st) == 0)
        keptMode = st.st_mode & 07777;

    // O_EXCL keeps us off a leftover temporary file of an earlier run that had our pid.
    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tempName = targetName + ".tmp-" + QByteArray::number(::getpid()) + '-'
                   + QByteArray::number(counter.fetch_add(1));
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, keptMode ? 0600 : 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return QStringLiteral("Cannot create a temporary file for %1: %2")
            .arg(QDir::toNativeSeparators(target), errnoText(errno));

    auto fail = [&](const QString& what, int err) {
        if (fd >= 0)
            ::close(fd);
        ::unlink(tempName.constData());
        return QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(target), errnoText(err));
    };

    // Created 0600 so a private file is never readable by others, even briefly.
    if (keptMode && ::fchmod(fd, *keptMode) != 0)
        return fail(QStringLiteral("Cannot set the permissions of"), errno);
    if (!writeAll(fd, contents.constData(), contents.size()))
        return fail(QStringLiteral("Cannot write"), errno);
    if (::fsync(fd) != 0)
        return fail(QStringLiteral("Cannot flush"), errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        return fail(QStringLiteral("Cannot write"), errno);
    if (::rename(tempName.constData(), targetName.constData()) != 0)
        return fail(QStringLiteral("Cannot replace"), errno);

    if (const int err = syncFolder(folder))
        return QStringLiteral("%1 was replaced but its folder could not be flushed: %2")
            .arg(QDir::toNativeSeparators(target), errnoText(err));
    return {};
}

QString SafeFileWriter::remove(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return QStringLiteral("Cannot delete %1: %2").arg(QDir::toNativeSeparators(path), errnoText(errno));
    return {};
}

} // namespace cloakly
