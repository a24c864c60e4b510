#include "proxy_server/ProxyMonitorModel.h"

#include "proxy_server/TProxyClient.h"

#include <cmath>

namespace cloakly {

namespace {
const char* const kColumns[] = {"ID", "Client", "Sent", "Host", "Recieved", "URL"};
constexpr int kSent = 2;
constexpr int kReceived = 4;
} // namespace

ProxyMonitorModel::ProxyMonitorModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    m_refresh.setInterval(250);
    connect(&m_refresh, &QTimer::timeout, this, [this] { flushCounters(); });
}

QString ProxyMonitorModel::kilobytes(double bytes)
{
    // nearbyint rounds halves to even in the default rounding mode.
    return QString::number(qint64(std::nearbyint(bytes / 1024.0))) + QLatin1String(" Kb");
}

int ProxyMonitorModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProxyMonitorModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 6;
}

QString ProxyMonitorModel::text(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return {};
    const Row& r = m_rows[row];
    switch (column) {
    case 0:
        return r.id;
    case 1:
        return r.clientText;
    case kSent:
        return kilobytes(r.client->SentBytes);
    case 3:
        return r.host;
    case kReceived:
        return kilobytes(r.client->ReceivedBytes);
    case 5:
        return r.url;
    }
    return {};
}

QVariant ProxyMonitorModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid())
        return {};
    return text(index.row(), index.column());
}

QVariant ProxyMonitorModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6)
        return QLatin1String(kColumns[section]);
    return {};
}

int ProxyMonitorModel::indexOf(const TProxyClient& client) const
{
    if (client.MonitorItem < 0)
        return -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].rowId == client.MonitorItem)
            return i;
    }
    return -1;
}

void ProxyMonitorModel::addRow(TProxyClient& client, int id, const QString& clientText)
{
    if (indexOf(client) >= 0)
        return;
    const int row = int(m_rows.size());
    beginInsertRows({}, row, row);
    client.MonitorItem = m_nextRowId++;
    m_rows.append(Row{&client, client.MonitorItem, QString::number(id), clientText, {}, {}});
    endInsertRows();
}

void ProxyMonitorModel::setHost(TProxyClient& client, const QString& host)
{
    const int row = indexOf(client);
    if (row < 0)
        return;
    m_rows[row].host = host;
    Q_EMIT dataChanged(index(row, 3), index(row, 3));
}

void ProxyMonitorModel::setUrl(TProxyClient& client, const QString& url)
{
    const int row = indexOf(client);
    if (row < 0)
        return;
    m_rows[row].url = url;
    Q_EMIT dataChanged(index(row, 5), index(row, 5));
}

void ProxyMonitorModel::countersChanged(TProxyClient&)
{
    m_dirty = true;
    if (!m_refresh.isActive())
        m_refresh.start();
}

void ProxyMonitorModel::flushCounters()
{
    if (!m_dirty || m_rows.isEmpty()) {
        m_refresh.stop();
        return;
    }
    m_dirty = false;
    Q_EMIT dataChanged(index(0, kSent), index(int(m_rows.size()) - 1, kReceived));
}

void ProxyMonitorModel::removeRow(TProxyClient& client)
{
    const int row = indexOf(client);
    if (row < 0)
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
    client.MonitorItem = -1;
}

} // namespace cloakly
