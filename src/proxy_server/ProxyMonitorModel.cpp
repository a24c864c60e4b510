/*
 * Keeps the live connections in m_live, keyed by an increasing row id so the map's order is the
 * order they were added, and turns them into display rows only in publish. Every change goes
 * through changed, which records whether rows came or went and starts the single-shot timer if it
 * is idle. Many changes within 250 ms therefore lead to a single publish. publish reads each
 * client's byte counters at that moment, resets the model after a structural change, and otherwise
 * signals that every cell changed.
 */
#include "proxy_server/ProxyMonitorModel.h"

#include "proxy_server/TProxyClient.h"

#include <cmath>

namespace cloakly {

namespace {
const char* const kColumns[] = {"ID", "Client", "Sent", "Host", "Recieved", "URL"};
} // namespace

ProxyMonitorModel::ProxyMonitorModel(QObject* parent)
    : QAbstractTableModel(parent)
{
    // The timer is single-shot and is not restarted while active, so the first change in a quiet
    // spell fixes when publish runs and a steady stream of changes cannot put it off.
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] { publish(); });
}

// For example, 1536 bytes is 1.5 and rounds to "2 Kb"; 2560 bytes is 2.5 and also rounds to "2
// Kb".
QString ProxyMonitorModel::kilobytes(double bytes)
{
    // nearbyint rounds halves to even in the default rounding mode.
    return QString::number(qint64(std::nearbyint(bytes / 1024.0))) + QLatin1String(" Kb");
}

int ProxyMonitorModel::rowCount(const QModelIndex& parent) const
{
    // Counts come from m_rows, the published list, so the view sees them change only at publish.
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
    const QString* columns[] = {&r.id, &r.clientText, &r.sent, &r.host, &r.received, &r.url};
    // The column picks one of six fields through the pointer array; any other column gives an
    // empty string.
    return (column >= 0 && column < 6) ? *columns[column] : QString();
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

void ProxyMonitorModel::changed(bool structural)
{
    // A pending structural change stays set until publish clears it, even if later changes are not
    // structural.
    m_structural = m_structural || structural;
    if (!m_refresh.isActive())
        m_refresh.start();
}

void ProxyMonitorModel::addRow(TProxyClient& client, int id, const QString& clientText)
{
    // A client whose MonitorItem is still live keeps its row; -1 or an id no longer in the map
    // gets a new one.
    if (client.MonitorItem >= 0 && m_live.count(client.MonitorItem))
        return;
    client.MonitorItem = m_nextRowId++;
    // host and url start empty and are filled later by setHost and setUrl.
    m_live.emplace(client.MonitorItem, Live{&client, QString::number(id), clientText, {}, {}});
    changed(true);
}

void ProxyMonitorModel::setHost(TProxyClient& client, const QString& host)
{
    // A client without a live row, such as one with MonitorItem -1 after removeRow, is ignored.
    const auto it = m_live.find(client.MonitorItem);
    if (it == m_live.end())
        return;
    it->second.host = host;
    changed(false);
}

void ProxyMonitorModel::setUrl(TProxyClient& client, const QString& url)
{
    const auto it = m_live.find(client.MonitorItem);
    if (it == m_live.end())
        return;
    it->second.url = url;
    changed(false);
}

void ProxyMonitorModel::countersChanged(TProxyClient&)
{
    changed(false);
}

void ProxyMonitorModel::removeRow(TProxyClient& client)
{
    if (m_live.erase(client.MonitorItem) > 0)
        changed(true);
    // MonitorItem is reset even when nothing was erased, so later setHost and setUrl calls find
    // nothing.
    client.MonitorItem = -1;
}

void ProxyMonitorModel::publish()
{
    // Stopping the timer means a direct call also takes the place of a pending refresh.
    m_refresh.stop();
    QList<Row> rows;
    rows.reserve(qsizetype(m_live.size()));
    for (const auto& [rowId, live] : m_live) {
        rows.append(Row{live.id, live.clientText, kilobytes(live.client->SentBytes), live.host,
                        kilobytes(live.client->ReceivedBytes), live.url});
    }
    // A change in size also needs a reset, since dataChanged cannot add or remove rows.
    if (m_structural || rows.size() != m_rows.size()) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    } else if (!rows.isEmpty()) {
        m_rows = std::move(rows);
        // Counters may change in any row, so the whole table from (0, 0) to the last row's column
        // 5 is marked changed.
        Q_EMIT dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 5));
    }
    m_structural = false;
}

} // namespace cloakly
