#pragma once

#include <QCryptographicHash>
#include <QFile>
#include <QObject>
#include <QString>

namespace cloakly {

class HttpClient;

// Downloads the installer into the user's download folder and checks it before
// anything may use it. The body streams block by block into name + ".part";
// it counts as complete only when its length matches an announced
// Content-Length and its SHA-256 matches a published "name.sha256" (a 404 there
// means none is published). Only then is it renamed to its final name, never
// over an existing file ("name (1).ext" and so on). On any failure the ".part"
// file goes and nothing is left under the final name. The file is never made
// executable.
class InstallerDownload : public QObject {
    Q_OBJECT
public:
    struct Result {
        bool ok = false;
        bool verified = false;  // a published checksum matched
        QString path;           // the final file, when ok
        QString reason;         // why not, when not ok
    };

    // Runs its requests on client, one at a time; the client's signals are
    // only heeded while a download runs.
    explicit InstallerDownload(HttpClient& client, QObject* parent = nullptr);
    ~InstallerDownload() override;

    // Larger downloads are refused: at once when their length is announced.
    qint64 maxBytes;

    // updatesUrl ends with "/"; folder is created when missing. finished
    // follows from the event loop, never from inside start().
    void start(const QString& updatesUrl, const QString& installer, const QString& folder);
    // finished (failed, "Aborted") follows once the client has stopped.
    void abort();
    bool running() const { return m_phase != Phase::Idle; }

    // The final name for installer in folder: the name itself, else "stem (n).ext".
    static QString numberedName(const QString& installer, int n);

Q_SIGNALS:
    // length: the announced Content-Length, -1 when none.
    void progress(qint64 length, qint64 received);
    void finished(const cloakly::InstallerDownload::Result& result);

private:
    enum class Phase { Idle, Installer, Checksum };

    void onDocumentBegin(int status, qint64 length);
    void onDocumentData(const QByteArray& block);
    void onRequestDone(int error);
    void installerDone(int error);
    void checksumDone(int error);
    // Stops the transfer; the failure is reported once the client has ended.
    void failAndStop(const QString& reason);
    void finish(Result result);
    QString renameToFinal(QString& error);

    HttpClient& m_client;
    Phase m_phase = Phase::Idle;
    QString m_updatesUrl;
    QString m_installer;
    QString m_folder;
    QFile m_part;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    int m_status = 0;
    qint64 m_length = -1;
    qint64 m_received = 0;
    QString m_failure;  // set when we stopped the transfer ourselves
};

} // namespace cloakly
