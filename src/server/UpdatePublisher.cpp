/*
 * Publishes one version into an updates folder in two phases: first the checks (version text,
 * installer name and size, history size, the folder and the four target names), then the reads and
 * writes. versionHistory builds the history file's bytes on its own, and publish calls it. Every
 * failure returns through failed, so error is set and the other fields stay at their defaults.
 * sha256 and installerBytes are filled only after the installer has been read whole and hashed.
 */
#include "server/UpdatePublisher.h"

#include "platform/SafeFileWriter.h"
#include "update/PublishedFiles.h"
#include "update/VersionNumber.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace cloakly {

namespace {

// A name in the folder that the writer could not replace as a plain file: a
// link would be followed by the writer and refused by the server, a folder
// cannot be replaced.
QString unusableTarget(const QString& path)
{
    // A link is refused even when it points to a regular file, since isSymLink looks at the name
    // itself.
    const QFileInfo info(path);
    if (info.isSymLink())
        return QStringLiteral("%1 is a symbolic link; the server serves only regular files").arg(path);
    // An absent name passes; only an existing name that is not a regular file, such as a folder,
    // is refused.
    if (info.exists() && !info.isFile())
        return QStringLiteral("%1 exists and is not a regular file").arg(path);
    return {};
}

// sha256 stays empty and installerBytes 0.
UpdatePublisher::Published failed(const QString& error)
{
    UpdatePublisher::Published p;
    p.error = error;
    return p;
}

} // namespace

QByteArray UpdatePublisher::versionHistory(const QString& version, const QString& installer, const QByteArray& history)
{
    // The new version and installer come first, above the earlier history. Example: "2.1", "a.exe"
    // and history "1.0\nold.exe" give "2.1\r\na.exe\r\n1.0\r\nold.exe\r\n".
    QByteArray file = version.toLatin1() + "\r\n" + installer.toLatin1() + "\r\n";
    qsizetype i = 0;
    while (i < history.size()) {
        qsizetype j = i;
        // j stops at the first CR or LF, or at the end; the line is the bytes i to j-1.
        while (j < history.size() && history[j] != '\r' && history[j] != '\n')
            ++j;
        file += QByteArrayView(history).sliced(i, j - i);
        file += "\r\n";
        // A CR LF pair is skipped as one break and a lone CR or LF as one. A final break adds no
        // empty line, but "a\n\nb" keeps its empty middle line.
        if (j < history.size())
            j += (history[j] == '\r' && j + 1 < history.size() && history[j + 1] == '\n') ? 2 : 1;
        i = j;
    }
    return file;
}

UpdatePublisher::Published UpdatePublisher::publish(const QString& folder, const QString& versionText,
                                                    const QString& installerPath, const QString& historyPath)
{
    // The text from trimVersionText is what is checked and written; the raw versionText appears
    // only in the message.
    const QString version = trimVersionText(versionText).toString();
    if (!VersionNumber::read(version))
        return failed(QStringLiteral("\"%1\" is not a version (one to four numbers joined by dots)").arg(versionText));

    const QFileInfo installerInfo(installerPath);
    // Only the file name is published; the installer's folder on this machine plays no part in the
    // names written.
    const QString name = installerInfo.fileName();
    if (!PublishedFiles::isPlainInstallerName(name))
        return failed(QStringLiteral("\"%1\" is not a plain installer name (1 to 128 letters, digits, \".\", \"_\", "
                                     "\"+\" and \"-\", not starting with \".\")")
                          .arg(name));
    // An installer with one of these names would be overwritten by the version files written after
    // it.
    if (name == QLatin1String(PublishedFiles::kLastVersion) || name == QLatin1String(PublishedFiles::kVersionHistory))
        return failed(QStringLiteral("The installer may not be named %1").arg(name));
    if (!installerInfo.isFile())
        return failed(QStringLiteral("%1 is not a regular file").arg(installerPath));
    // This first size check uses the file's metadata; the read below compares again against the
    // bytes it actually got.
    if (installerInfo.size() > PublishedFiles::kMaxInstallerBytes)
        return failed(QStringLiteral("%1 is larger than the %2 bytes the program downloads")
                          .arg(installerPath)
                          .arg(PublishedFiles::kMaxInstallerBytes));

    QByteArray history;
    if (!historyPath.isEmpty()) {
        QFile file(historyPath);
        if (!file.open(QIODevice::ReadOnly))
            return failed(QStringLiteral("Cannot read %1: %2").arg(historyPath, file.errorString()));
        // One byte over the limit is enough to make the size check below fail, without reading all
        // of a large file.
        history = file.read(PublishedFiles::kMaxVersionFileBytes + 1);
    }
    const QByteArray historyFile = versionHistory(version, name, history);
    // The limit applies to the whole built file, including the two new lines, so a history that
    // fits on its own can still be refused.
    if (historyFile.size() > PublishedFiles::kMaxVersionFileBytes)
        return failed(QStringLiteral("The version history would be larger than the %1 bytes the program reads")
                          .arg(PublishedFiles::kMaxVersionFileBytes));

    if (!QDir().mkpath(folder))
        return failed(QStringLiteral("Cannot create the folder %1").arg(folder));
    const QString installerTarget = folder + QLatin1Char('/') + name;
    const QString checksumTarget = installerTarget + QLatin1String(PublishedFiles::kChecksumSuffix);
    const QString historyTarget = folder + QLatin1Char('/') + QLatin1String(PublishedFiles::kVersionHistory);
    const QString lastTarget = folder + QLatin1Char('/') + QLatin1String(PublishedFiles::kLastVersion);
    // All four names are checked before anything is written, so a single unusable target refuses
    // the whole publish.
    for (const QString& target : {installerTarget, checksumTarget, historyTarget, lastTarget}) {
        const QString error = unusableTarget(target);
        if (!error.isEmpty())
            return failed(error);
    }

    // Read whole (it is bounded above): the bytes hashed are the bytes written,
    // even if the source changes meanwhile.
    QFile installer(installerPath);
    if (!installer.open(QIODevice::ReadOnly))
        return failed(QStringLiteral("Cannot read %1: %2").arg(installerPath, installer.errorString()));
    // Reading one byte past the limit lets a file that grew or shrank since the QFileInfo above
    // show up as a size mismatch.
    const QByteArray bytes = installer.read(PublishedFiles::kMaxInstallerBytes + 1);
    if (bytes.size() != installerInfo.size())
        return failed(QStringLiteral("%1 changed while it was read").arg(installerPath));
    installer.close();

    Published published;
    // The hash is kept as hex for the caller and turned back into raw bytes for checksumLine.
    published.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    published.installerBytes = bytes.size();
    const QByteArray checksum = PublishedFiles::checksumLine(QByteArray::fromHex(published.sha256), name);

    const QByteArray last = version.toLatin1();
    // The table's order is the writing order. The loop stops at the first failed write, so the
    // files after it are left as they were.
    const std::pair<const QString&, const QByteArray&> writes[] = {
        {installerTarget, bytes},
        {checksumTarget, checksum},
        {historyTarget, historyFile},
        {lastTarget, last},
    };
    for (const auto& [path, contents] : writes) {
        const QString error = SafeFileWriter::write(path, contents);
        if (!error.isEmpty())
            return failed(QStringLiteral("Cannot write %1: %2").arg(path, error));
    }
    return published;
}

} // namespace cloakly
