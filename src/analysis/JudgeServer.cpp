#include "analysis/JudgeServer.h"

#include "analysis/JudgePage.h"

namespace cloakly {

JudgeServer::JudgeServer(QObject* parent)
    : QObject(parent)
{
    // Every worker of a run (up to 500) may be waiting on the judge at once; at
    // the default cap the judge would drop working proxies' requests.
    m_server.maxConnections = kMaxConnections;
    m_server.onGetDocument = [this](THttpClient& client) { return HttpServerGetDocument(client); };
    connect(&m_server, &HttpServer::serverStarted, this, &JudgeServer::HttpServerServerStarted);
}

QString JudgeServer::start()
{
    stop();
    resetStarted();
    QStringList failures;
    for (const QString& text : std::as_const(ports)) {
        bool ok = false;
        const quint16 port = text.toUShort(&ok);
        // "0" asks the system for a free port (tests): the answer names the real one.
        const QString error = ok ? m_server.listen(address, port) : QStringLiteral("Invalid port");
        if (error.isEmpty()) {
            m_lastError.clear();
            return QString::number(m_server.port());
        }
        failures << QStringLiteral("%1: %2").arg(text, error);
    }
    m_lastError = failures.isEmpty() ? QStringLiteral("No port to listen on") : failures.join(QStringLiteral("; "));
    return {};
}

void JudgeServer::stop()
{
    m_server.stop();
}

QByteArray JudgeServer::HttpServerGetDocument(THttpClient& client)
{
    return JudgePage(client.version, client.headerLines);
}

void JudgeServer::HttpServerServerStarted()
{
    ServerStarted = true;
}

} // namespace cloakly
