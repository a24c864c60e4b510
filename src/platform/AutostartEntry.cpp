/*
 * Manages the log-on autostart entry: folder() derives its directory from the environment,
 * matchingFiles() finds entries whose names match kFileName in any case, create() writes a fresh
 * entry through SafeFileWriter and remove() deletes every match. Failures are returned as text,
 * empty on success.
 */
#include "platform/AutostartEntry.h"

#include "platform/SafeFileWriter.h"

#include <QDir>
#include <QFileInfo>

namespace cloakly {

namespace {

QStringList matchingFiles()
{
    const QDir dir(AutostartEntry::folder());
    QStringList found;
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : names) {
        // Case is ignored, so an entry whose name differs only in capitals is still found and
        // removed.
        if (name.compare(QLatin1String(AutostartEntry::kFileName), Qt::CaseInsensitive) == 0)
            found << dir.filePath(name);
    }
    return found;
}

// Desktop entry values escape backslashes; paths with blanks are quoted.
QString quoted(const QString& path)
{
    QString escaped = path;
    // Backslashes are doubled before quotes are escaped, so the backslash added for a quote is not
    // doubled again: a"b becomes "a\"b".
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

QString AutostartEntry::folder()
{
    // The XDG base directory rule: an unset or empty XDG_CONFIG_HOME falls back to ~/.config.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QLatin1String("/.config");
    return base + QLatin1String("/autostart");
}

bool AutostartEntry::exists()
{
    return !matchingFiles().isEmpty();
}

QString AutostartEntry::create(const QString& executable, const QString& workingDir)
{
    // mkpath() creates missing parent folders and also succeeds when the folder already exists.
    if (!QDir().mkpath(folder()))
        return QStringLiteral("Cannot create %1").arg(folder());
    const QString text = QLatin1String("[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=Cloakly\n"
                                       "Comment=Anonymous web surfing\n"
                                       "Exec=")
                         + quoted(executable) + QLatin1String("\nPath=") + workingDir
                         + QLatin1String("\nTerminal=false\n");
    return SafeFileWriter::write(QDir(folder()).filePath(QLatin1String(kFileName)), text.toUtf8());
}

QString AutostartEntry::remove()
{
    // The first failure is returned at once; matches after it stay in place.
    for (const QString& path : matchingFiles()) {
        const QString error = SafeFileWriter::remove(path);
        if (!error.isEmpty())
            return error;
    }
    return {};
}

} // namespace cloakly
