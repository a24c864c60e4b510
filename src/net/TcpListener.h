#pragma once

#include <QByteArray>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace cloakly {

class TcpConnection;

// A listening TCP socket. It creates one connection object per accepted client
// through its factory, reports the accept and the close of each, and destroys
// the object after its close has been reported.
class TcpListener : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<TcpConnection*()>;

    explicit TcpListener(QObject* parent = nullptr);
    ~TcpListener() override;

    void setFactory(Factory factory) { m_factory = std::move(factory); }

    // Starts listening on address ("0.0.0.0" for all) and port; returns an empty
    // string on success, else the reason ("Address already in use").
    QString listen(const QByteArray& address, quint16 port);
    bool isListening() const { return m_fd >= 0; }
    quint16 localPort() const;
    // Stops listening; open client connections stay.
    void stopListening();
    // Closes every client connection (their close events follow).
    void closeAllClients();

    int clientCount() const { return int(m_clients.size()); }
    const QSet<TcpConnection*>& clients() const { return m_clients; }

    std::function<void(TcpConnection& client)> onClientConnect;
    std::function<void(TcpConnection& client)> onClientDisconnect;
    std::function<void()> onClosed;

private:
    void onAcceptReady();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Factory m_factory;
    QSet<TcpConnection*> m_clients;
};

} // namespace cloakly
