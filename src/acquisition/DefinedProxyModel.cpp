/*
 * A flat Qt table model over a list of DefinedProxy rows, showing ip, port, domain and country as
 * display text in four columns. Each change is wrapped in the matching Qt notification so attached
 * views stay in step: append inserts at the end, setRow replaces one row and signals dataChanged,
 * setRows resets the whole model, and removeRowList deletes a set of indices one at a time through
 * removeRows.
 */
#include "acquisition/DefinedProxyModel.h"

#include <algorithm>

namespace cloakly {

int DefinedProxyModel::rowCount(const QModelIndex& parent) const
{
    // Only the invisible root has children, so a valid parent gets none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DefinedProxyModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 4;
}

QVariant DefinedProxyModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const DefinedProxy& r = m_rows.at(index.row());
    switch (index.column()) {
    case 0: return r.ip;
    case 1: return r.port;
    case 2: return r.domain;
    case 3: return r.country;
    default: return {};
    }
}

QVariant DefinedProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= 4)
        return {};
    return QLatin1String(Columns[section].caption);
}

bool DefinedProxyModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Bad requests change nothing: with 4 rows, row 3 and count 2 fails because 3 + 2 > 4.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

int DefinedProxyModel::append(const DefinedProxy& row)
{
    // The old size is the new row's index, returned so the caller can address it.
    const int r = int(m_rows.size());
    beginInsertRows({}, r, r);
    m_rows.append(row);
    endInsertRows();
    return r;
}

void DefinedProxyModel::setRow(int r, const DefinedProxy& row)
{
    if (r < 0 || r >= m_rows.size())
        return;
    m_rows[r] = row;
    Q_EMIT dataChanged(index(r, 0), index(r, 3));
}

void DefinedProxyModel::setRows(const QList<DefinedProxy>& rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

void DefinedProxyModel::removeRowList(QList<int> rows)
{
    // Going from the highest index down keeps lower ones pointing at the same rows: {1, 3, 3}
    // sorts to {3, 3, 1}, unique leaves {3, 1}, and removing 3 first leaves 1 unchanged. Indices
    // out of range are refused by removeRows.
    std::sort(rows.begin(), rows.end(), std::greater<>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int r : rows)
        removeRows(r, 1);
}

} // namespace cloakly
