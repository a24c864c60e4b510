#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

namespace cloakly {

// The folder of published update files. Each request opens its file anew, so
// a maker may replace files while the server runs (a download under way keeps
// the file it opened).
class UpdateFolder {
public:
    explicit UpdateFolder(QString path);

    const QString& path() const { return m_path; }

    struct File {
        std::unique_ptr<QFile> file;  // open for reading, unbuffered
        qint64 size = 0;
        QByteArray contentType;
    };

    // The regular file of that name directly in the folder. Empty when the name
    // is not plain, or names nothing, a symbolic link, a folder or anything else
    // that is not a regular file, or one that cannot be read.
    std::optional<File> open(const QString& name) const;

    // "text/plain" for ".txt" and ".sha256", else "application/octet-stream".
    static QByteArray contentType(QStringView name);

private:
    QString m_path;
};

} // namespace cloakly
