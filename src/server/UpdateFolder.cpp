#include "server/UpdateFolder.h"

#include "update/PublishedFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cloakly {

UpdateFolder::UpdateFolder(QString path)
    : m_path(std::move(path))
{
}

std::optional<UpdateFolder::File> UpdateFolder::open(const QString& name) const
{
    if (!PublishedFiles::isPlainInstallerName(name))
        return std::nullopt;
    const QByteArray path = QFile::encodeName(m_path + QLatin1Char('/') + name);
    // The name has no "/", so O_NOFOLLOW covers the one component that could be
    // a link; O_NONBLOCK keeps a FIFO put there from stalling the event loop.
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    // The checks are made on what was opened, so nothing can be swapped in between.
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    File opened;
    opened.file = std::make_unique<QFile>();
    if (!opened.file->open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    opened.size = qint64(st.st_size);
    opened.contentType = contentType(name);
    return opened;
}

QByteArray UpdateFolder::contentType(QStringView name)
{
    if (name.endsWith(u".txt") || name.endsWith(QLatin1String(PublishedFiles::kChecksumSuffix)))
        return "text/plain";
    return "application/octet-stream";
}

} // namespace cloakly
