#pragma once

#include <QObject>
#include <QString>

namespace cloakly {

class HttpClient;

// The quiet check at start-up: one GET of the latest version text, which
// speaks (newerVersion) only when the server names a version above the running
// one. Failures of every kind (no answer, an error status, an unreadable or
// oversized document, an abort) end it silently.
class StartupVersionCheck : public QObject {
    Q_OBJECT
public:
    explicit StartupVersionCheck(QString runningVersion, QObject* parent = nullptr);
    ~StartupVersionCheck() override;

    // Asks url once per run; later calls do nothing.
    void start(const QString& url);
    // Ends a running check without a word; nothing when none runs.
    void abort();
    bool running() const { return m_running; }

    HttpClient& VersionClient() { return *m_client; }

Q_SIGNALS:
    // From the event loop, after the document has ended.
    void newerVersion(const QString& text);

private:
    void VersionClientDocBegin(int status);
    void VersionClientDocEnd();

    QString m_runningVersion;
    HttpClient* m_client = nullptr;
    int m_status = 0;
    bool m_started = false;
    bool m_running = false;
};

} // namespace cloakly
