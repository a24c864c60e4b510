#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QTimer>

#include <map>

namespace cloakly {

class TProxyClient;

// One row per open browser connection: "ID", "Client", "Sent", "Host",
// "Recieved", "URL". Connections come and go thousands of times a second under
// load; the rows the view sees are published a few times a second from the
// live set, so the list costs the relay nothing per request but a map update.
class ProxyMonitorModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 250;

    explicit ProxyMonitorModel(QObject* parent = nullptr);

    static QString kilobytes(double bytes);  // bytes / 1024 rounded half to even + " Kb"

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Adds the connection's row unless it has one; id is the client count.
    void addRow(TProxyClient& client, int id, const QString& clientText);
    void setHost(TProxyClient& client, const QString& host);
    void setUrl(TProxyClient& client, const QString& url);
    void countersChanged(TProxyClient& client);
    void removeRow(TProxyClient& client);

    // Publishes the live rows now (the refresh timer does this on its own).
    void publish();
    QString text(int row, int column) const;

private:
    struct Live {
        TProxyClient* client;
        QString id, clientText, host, url;
    };
    struct Row {
        QString id, clientText, sent, host, received, url;
    };
    void changed(bool structural);

    std::map<int, Live> m_live;  // by row id: the order rows were added
    QList<Row> m_rows;           // what the view shows
    int m_nextRowId = 1;
    QTimer m_refresh;
    bool m_structural = false;
};

} // namespace cloakly
