/*
 * Downloads an installer in two requests on one shared client: the installer streams into a
 * ".part" file while its SHA-256 is hashed, then the checksum file beside it is fetched and
 * compared. The client's signals drive every step: documentBegin checks the status and announced
 * length, documentData writes and hashes each block, and requestDone ends the phase, with m_phase
 * deciding which phase a signal belongs to. Every ending goes through finish, which removes the
 * ".part" on failure, returns to Idle and emits finished. A download that matched its checksum, or
 * has none published, is renamed to the first free numbered name in the folder.
 */
#include "update/InstallerDownload.h"

#include "net/HttpClient.h"
#include "update/UpdateFiles.h"

#include <QDir>
#include <QMetaObject>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace cloakly {

namespace {

bool isSuccess(int status)
{
    // Any 2xx counts; 199 or 300 do not.
    return status >= 200 && status <= 299;
}

QString mib(qint64 bytes)
{
    // Whole mebibytes, rounded down: 256 * 1024 * 1024 gives "256 MiB", and 1.5 MiB gives "1 MiB".
    return QString::number(bytes / (1024 * 1024)) + QLatin1String(" MiB");
}

// Renames without ever replacing what is there, a dangling link included.
// Returns 0, or the errno of the failure (EEXIST: the name is taken).
int renameNoReplace(const QByteArray& from, const QByteArray& to)
{
    // RENAME_NOREPLACE makes the kernel fail with EEXIST rather than replace the target, in one
    // step.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    // Only these errnos mean the flag itself is unsupported; anything else, EEXIST included, is
    // the real answer.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    // A file system without the flag: a hard link refuses a taken name too.
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    // Any other link failure falls through to the last resort below.
    if (errno == EEXIST)
        return EEXIST;
    // Nor hard links (FAT on a stick): look, then rename; the gap between is
    // the best such a file system offers.
    struct stat st;
    // lstat, not stat, so a dangling symbolic link still counts as taken.
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

InstallerDownload::InstallerDownload(HttpClient& client, QObject* parent)
    : QObject(parent)
    , maxBytes(UpdateFiles::kMaxInstallerBytes)
    , m_client(client)
{
    // The lambda drops the headers argument, which this class has no use for.
    connect(&m_client, &HttpClient::documentBegin, this,
            [this](int status, const QByteArray&, qint64 length) { onDocumentBegin(status, length); });
    connect(&m_client, &HttpClient::documentData, this, &InstallerDownload::onDocumentData);
    connect(&m_client, &HttpClient::requestDone, this, &InstallerDownload::onRequestDone);
}

InstallerDownload::~InstallerDownload()
{
    // Never leave a ".part" behind, whatever ends the download.
    if (running()) {
        // running() is true in both phases; in the checksum phase the ".part" is complete and
        // closed but still named, so it is removed too.
        m_part.close();
        QFile::remove(m_part.fileName());
    }
}

QString InstallerDownload::numberedName(const QString& installer, int n)
{
    // n 0 is the plain name, which the rename loop tries first.
    if (n == 0)
        return installer;
    qsizetype dot = installer.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) {
        // "name.tar.gz" keeps its double suffix together.
        const qsizetype tar = installer.lastIndexOf(QLatin1String(".tar"), dot - 1);
        // Example: "setup.tar.gz" has its last dot at 9, ".tar" is found at 5 and 5 + 4 == 9, so
        // dot moves to 5 and n 2 gives "setup (2).tar.gz".
        if (tar > 0 && tar + 4 == dot)
            dot = tar;
    }
    // A name without a dot, or starting with one, is all stem: "notes" with n 1 gives "notes (1)".
    const QString stem = dot > 0 ? installer.left(dot) : installer;
    const QString suffix = dot > 0 ? installer.mid(dot) : QString();
    return stem + QLatin1String(" (") + QString::number(n) + QLatin1Char(')') + suffix;
}

void InstallerDownload::start(const QString& updatesUrl, const QString& installer, const QString& folder)
{
    // A second start while one runs is ignored, not queued.
    if (running())
        return;
    m_phase = Phase::Installer;
    m_updatesUrl = updatesUrl;
    m_installer = installer;
    m_folder = folder;
    m_failure.clear();
    m_status = 0;
    m_length = -1;
    m_received = 0;
    m_hash.reset();
    // Cleared so that finish removes nothing when no ".part" was ever named, as when the name is
    // refused.
    m_part.setFileName(QString());

    QString problem;
    if (!UpdateFiles::isPlainInstallerName(installer)) {
        problem = QStringLiteral("the installer name is not a plain file name");
    } else if (!QDir().mkpath(folder)) {
        problem = QStringLiteral("the folder ") + folder + QStringLiteral(" could not be created");
    } else {
        m_part.setFileName(QDir(folder).filePath(installer + QLatin1String(".part")));
        // A ".part" of an earlier run is ours to replace; removing a link
        // removes the link, and NewOnly never follows one.
        QFile::remove(m_part.fileName());
        // NewOnly fails if the name reappeared between remove and open, so an existing file is
        // never written into.
        if (!m_part.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            problem = m_part.fileName() + QStringLiteral(" could not be created: ") + m_part.errorString();
    }
    if (!problem.isEmpty()) {
        // Reported from the event loop, as every other ending is.
        QMetaObject::invokeMethod(this, [this, problem] { finish({false, false, {}, problem}); },
                                  Qt::QueuedConnection);
        return;
    }
    m_client.collectBody = false;  // each block goes to the file as it arrives
    // Set on every start, since the checksum phase changes the same client settings.
    m_client.failOnErrorStatus = true;
    m_client.followRedirects = false;
    m_client.get(UpdateFiles::installerUrl(updatesUrl, installer));
}

void InstallerDownload::abort()
{
    if (running())
        failAndStop(QStringLiteral("aborted"));
}

void InstallerDownload::failAndStop(const QString& reason)
{
    // Only the first reason is kept, so a later failure set while the client is aborting does not
    // replace it.
    if (m_failure.isEmpty())
        m_failure = reason;
    // The reason is reported only when the client's requestDone reaches installerDone or
    // checksumDone.
    m_client.abort();
}

void InstallerDownload::onDocumentBegin(int status, qint64 length)
{
    // Recorded before the failure test so checksumDone sees the checksum file's status; the
    // installer phase records it below.
    if (m_phase == Phase::Checksum)
        m_status = status;
    if (m_phase != Phase::Installer || !m_failure.isEmpty())
        return;
    m_status = status;
    m_length = length;
    if (!isSuccess(status)) {
        failAndStop(QStringLiteral("the server answered with status ") + QString::number(status));
        return;
    }
    // An unknown length is -1 and never exceeds the limit; the received-byte check then catches
    // growth.
    if (length > maxBytes) {
        failAndStop(QStringLiteral("the installer would be larger than ") + mib(maxBytes));
        return;
    }
    // Reports 0 of the announced length before any block arrives.
    Q_EMIT progress(m_length, 0);
}

void InstallerDownload::onDocumentData(const QByteArray& block)
{
    if (m_phase != Phase::Installer || !m_failure.isEmpty())
        return;
    // Checked before writing, so the file never passes maxBytes: with 10 bytes left, a 20-byte
    // block is refused whole.
    if (m_received + block.size() > maxBytes) {
        failAndStop(QStringLiteral("the installer grew larger than ") + mib(maxBytes));
        return;
    }
    if (m_part.write(block) != block.size()) {
        failAndStop(m_part.fileName() + QStringLiteral(" could not be written: ") + m_part.errorString());
        return;
    }
    // Hashed only after a full write, so the hash covers exactly the bytes on disk.
    m_hash.addData(block);
    m_received += block.size();
    Q_EMIT progress(m_length, m_received);
}

void InstallerDownload::onRequestDone(int error)
{
    // In Idle a requestDone is dropped, as no download runs.
    if (m_phase == Phase::Installer)
        installerDone(error);
    else if (m_phase == Phase::Checksum)
        checksumDone(error);
}

void InstallerDownload::installerDone(int error)
{
    // Checks in order: a reason set by failAndStop, the length, the client's error, then
    // emptiness; 1000 announced, 600 received and NoError gives "cut short (600 of 1000 bytes)".
    const auto problem = [this, error]() -> QString {
        if (!m_failure.isEmpty())
            return m_failure;
        // The announced length is checked here too, whatever the client made of it.
        if (error == HttpClient::ShortBody || (error == HttpClient::NoError && m_length >= 0 && m_received != m_length))
            return QStringLiteral("the transfer was cut short (%1 of %2 bytes)").arg(m_received).arg(m_length);
        if (error != HttpClient::NoError)
            return m_client.errorText();
        // A zero-byte body passes every other check, so it is refused here.
        if (m_received == 0)
            return QStringLiteral("the server sent an empty file");
        return {};
    };
    QString reason = problem();
    if (reason.isEmpty()) {
        // On disk before it is renamed into sight.
        if (!m_part.flush() || ::fsync(m_part.handle()) != 0)
            reason = m_part.fileName() + QStringLiteral(" could not be written: ") + m_part.errorString();
        // Closed whether or not fsync failed; the file stays named so finish can remove it.
        m_part.close();
    }
    if (!reason.isEmpty()) {
        finish({false, false, {}, reason});
        return;
    }
    // The phase changes before the second get, so that request's signals reach the checksum steps.
    m_phase = Phase::Checksum;
    m_status = 0;
    m_client.collectBody = true;
    // The checksum body is held in memory, so it gets the small version-file cap instead of
    // maxBytes.
    m_client.maxBodyBytes = UpdateFiles::kMaxVersionFileBytes;
    m_client.failOnErrorStatus = false;  // a 404 must be told from other failures
    m_client.get(UpdateFiles::installerUrl(m_updatesUrl, m_installer) + QLatin1String(UpdateFiles::kChecksumSuffix));
}

void InstallerDownload::checksumDone(int error)
{
    bool verified = false;
    QString reason = m_failure;
    // A 404 leaves reason empty and verified false, so the download succeeds unverified.
    if (reason.isEmpty() && m_status == 404) {
        // None published: the length check is all there is.
    } else if (reason.isEmpty() && error != HttpClient::NoError) {
        reason = QStringLiteral("the checksum file could not be read: ") + m_client.errorText();
    } else if (reason.isEmpty() && !isSuccess(m_status)) {
        reason = QStringLiteral("the checksum file could not be read: the server answered with status ")
                 + QString::number(m_status);
    } else if (reason.isEmpty()) {
        // readChecksum returns the raw 32 bytes, the same form as m_hash.result().
        const std::optional<QByteArray> expected = UpdateFiles::readChecksum(m_client.body(), m_installer);
        if (!expected)
            reason = QStringLiteral("the checksum file gives no SHA-256 for ") + m_installer;
        else if (*expected != m_hash.result())
            reason = QStringLiteral("the download does not match its published SHA-256 checksum");
        else
            verified = true;
    }
    QString path;
    // Renaming happens only after a match or a 404; a rename failure fills reason and leaves path
    // empty.
    if (reason.isEmpty())
        path = renameToFinal(reason);
    // ok follows reason alone, so a failed rename makes finish remove the ".part".
    finish({reason.isEmpty(), verified, path, reason});
}

QString InstallerDownload::renameToFinal(QString& error)
{
    // Encoded once; every try renames the same ".part".
    const QByteArray from = QFile::encodeName(m_part.fileName());
    const QDir folder(m_folder);
    // Bounded: a folder holding thousands of copies gets no more.
    for (int n = 0; n < 1000; ++n) {
        const QString target = folder.filePath(numberedName(m_installer, n));
        const int failure = renameNoReplace(from, QFile::encodeName(target));
        if (failure == 0)
            return target;
        // Any error other than a taken name ends the search at once.
        if (failure != EEXIST) {
            error = QStringLiteral("the download could not be renamed to ") + target + QStringLiteral(": ")
                    + QString::fromLocal8Bit(std::strerror(failure));
            return {};
        }
    }
    error = QStringLiteral("no free name for ") + m_installer + QStringLiteral(" in ") + m_folder;
    return {};
}

void InstallerDownload::finish(Result result)
{
    // On success the ".part" has been renamed away, so nothing is removed.
    if (!result.ok) {
        m_part.close();
        if (!m_part.fileName().isEmpty())
            QFile::remove(m_part.fileName());
        m_part.setFileName(QString());
    }
    // Idle before the signal, so a slot of finished may call start again at once.
    m_phase = Phase::Idle;
    Q_EMIT finished(result);
}

} // namespace cloakly
