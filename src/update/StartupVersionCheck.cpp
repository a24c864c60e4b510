/*
 * Runs one version check on its own HttpClient: documentBegin records the status, documentEnd
 * reads the body through UpdateFiles::announcedVersion and signals only a newer version, and
 * requestDone clears the running flag whatever the outcome.
 */
#include "update/StartupVersionCheck.h"

#include "net/HttpClient.h"
#include "update/UpdateFiles.h"

namespace cloakly {

StartupVersionCheck::StartupVersionCheck(QString runningVersion, QObject* parent)
    : QObject(parent)
    , m_runningVersion(std::move(runningVersion))
    , m_client(new HttpClient(this))
{
    m_client->setObjectName(QStringLiteral("VersionClient"));
    // The client's agent, Accept and no-cache lines, directly; an error page
    // is never a version, and an endless answer stops at the cap.
    m_client->failOnErrorStatus = true;
    m_client->maxBodyBytes = UpdateFiles::kMaxVersionFileBytes;
    connect(m_client, &HttpClient::documentBegin, this,
            [this](int status, const QByteArray&, qint64) { VersionClientDocBegin(status); });
    connect(m_client, &HttpClient::documentEnd, this, &StartupVersionCheck::VersionClientDocEnd);
    connect(m_client, &HttpClient::requestDone, this, [this](int) { m_running = false; });
}

StartupVersionCheck::~StartupVersionCheck() = default;

void StartupVersionCheck::start(const QString& url)
{
    // m_started never resets, so even a failed check is not repeated on this object.
    if (m_started)
        return;
    m_started = true;
    m_running = true;
    m_status = 0;
    m_client->get(url);
}

void StartupVersionCheck::abort()
{
    m_client->abort();
}

void StartupVersionCheck::VersionClientDocBegin(int status)
{
    m_status = status;
}

void StartupVersionCheck::VersionClientDocEnd()
{
    // A document with a status outside 2xx ends without its body being read.
    if (m_status < 200 || m_status > 299)
        return;
    const std::optional<QString> newer = UpdateFiles::announcedVersion(m_client->body(), m_runningVersion);
    if (newer)
        Q_EMIT newerVersion(*newer);
}

} // namespace cloakly
