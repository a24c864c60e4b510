#pragma once

#include <QByteArray>
#include <QString>

namespace cloakly {

// Every file the program stores goes through here: the bytes are written to a
// temporary file beside the target, flushed to disk and renamed over it, so a
// crash or a full disk leaves either the old file or the new one, never half
// of either.
class SafeFileWriter {
public:
    // Returns an empty string on success, else a readable reason; on failure the
    // target keeps its previous contents and no temporary file is left behind.
    static QString write(const QString& path, const QByteArray& contents);

    // Deletes the file when it exists. Returns an empty string on success
    // (a missing file is success).
    static QString remove(const QString& path);
};

} // namespace cloakly
