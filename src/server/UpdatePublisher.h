#pragma once

#include <QByteArray>
#include <QString>

namespace cloakly {

// Publishes a version into an updates folder: the installer and its ".sha256"
// first, then the version history, then the latest version, each through the
// crash-safe writer. The version files come last, so no client ever reads a
// version whose installer is missing or half-written.
struct UpdatePublisher {
    struct Published {
        // Empty on success. A refusal by the checks has written nothing; a
        // failed write leaves only the files before it in the order above.
        QString error;
        QByteArray sha256;  // the installer's, as hex
        qint64 installerBytes = 0;
    };

    // version must read as a version and the installer's file name must be a
    // plain name; the installer must be a regular file of at most
    // PublishedFiles::kMaxInstallerBytes and the version history at most
    // kMaxVersionFileBytes, since the program refuses anything larger. An
    // empty historyPath publishes no history lines. Every check runs before
    // the first write; a refusal writes nothing.
    static Published publish(const QString& folder, const QString& version, const QString& installerPath,
                             const QString& historyPath = {});

    // The version history file: version, installer name, the history lines
    // (split at CR LF, CR or LF), each line ending with CR LF.
    static QByteArray versionHistory(const QString& version, const QString& installer, const QByteArray& history);
};

} // namespace cloakly
