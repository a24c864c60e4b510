#pragma once

#include "net/HttpServer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

namespace cloakly {

// The analyzer's own judge: a web server that answers every GET with
// JudgePage, so a request sent through a proxy shows which header lines the
// proxy added.
class JudgeServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 1024;

    explicit JudgeServer(QObject* parent = nullptr);

    // Tried in this order by start(); the first that listens is used ("0": any
    // free port).
    QStringList ports{QStringLiteral("80"), QStringLiteral("8080"), QStringLiteral("3128")};
    QByteArray address = "0.0.0.0";

    // Set once the server has started (from the event loop); the analyzer stops
    // the server at the end of a run only when it is set.
    bool ServerStarted = false;

    // The port text that listens, or empty text when none does (lastError()
    // says why). Clears ServerStarted.
    QString start();
    void stop();
    void resetStarted() { ServerStarted = false; }
    QString lastError() const { return m_lastError; }
    HttpServer& server() { return m_server; }

    QByteArray HttpServerGetDocument(THttpClient& client);
    void HttpServerServerStarted();

private:
    HttpServer m_server;
    QString m_lastError;
};

} // namespace cloakly
