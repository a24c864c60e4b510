#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QTimer>

namespace cloakly {

class TProxyClient;

// One row per open browser connection: "ID", "Client", "Sent", "Host",
// "Recieved", "URL". Byte counts live on the connection; the Kb columns are
// refreshed a few times a second rather than on every block, so a fast
// transfer does not repaint the list thousands of times a second.
class ProxyMonitorModel : public QAbstractTableModel {
    Q_OBJECT
public:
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

    QString text(int row, int column) const;

private:
    struct Row {
        TProxyClient* client;
        int rowId;
        QString id, clientText, host, url;
    };
    int indexOf(const TProxyClient& client) const;
    void flushCounters();

    QList<Row> m_rows;
    int m_nextRowId = 1;
    QTimer m_refresh;
    bool m_dirty = false;
};

} // namespace cloakly
