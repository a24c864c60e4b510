/*
 * Table model of ProxyRecord rows together with the selection model the view shares. Every path
 * storing a whole record (append, setRecords, setRecord, and setField through setRecord) passes it
 * through withCanonicalStatus, and setStatus writes the text of a ProxyStatus, so Status always
 * holds proxyStatusText of some status. Edits report the row through dataChanged, bulk replacement
 * resets the model, and sortBy performs a layout change that remaps persistent indexes so the
 * selection follows its rows.
 */
#include "proxy_list/ProxyListModel.h"

#include <algorithm>
#include <numeric>

namespace cloakly {

namespace {

// The icon index is the status number, so Status never holds anything else.
ProxyRecord withCanonicalStatus(ProxyRecord record)
{
    record.Status = proxyStatusText(proxyStatusFromText(record.Status));
    return record;
}

} // namespace

ProxyListModel::ProxyListModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_selection(new QItemSelectionModel(this, this))
{
}

int ProxyListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invalid root has rows or columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ProxyListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(Columns.size());
}

QVariant ProxyListModel::data(const QModelIndex& index, int role) const
{
    // Rejects indexes of other models, out of range or with a parent, so the at() below stays in
    // range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ProxyRecord& record = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return record.field(index.column());
    case Qt::DecorationRole:
        // Only column 0 gets an icon, and only after setStatusDecoration installed a callback; an
        // empty std::function gives none.
        if (index.column() == 0 && m_decoration)
            return m_decoration(proxyStatusFromText(record.Status));
        return {};
    case StatusRole:
        return int(proxyStatusFromText(record.Status));
    default:
        return {};
    }
}

QVariant ProxyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(Columns.size()))
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(Columns[section].caption);
    return {};
}

Qt::ItemFlags ProxyListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Cells are selectable but not editable; changes go through setRecord, setField and setStatus.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

bool ProxyListModel::removeRows(int row, int count, const QModelIndex& parent)
{
    // Fails without signals for a child parent, a negative start, a count of zero or less, or a
    // range past the end; with 5 rows, removeRows(4, 2) returns false.
    if (parent.isValid() || row < 0 || count <= 0 || row + count > m_rows.size())
        return false;
    beginRemoveRows({}, row, row + count - 1);
    m_rows.remove(row, count);
    endRemoveRows();
    return true;
}

void ProxyListModel::setStatusDecoration(std::function<QVariant(ProxyStatus)> decoration)
{
    m_decoration = std::move(decoration);
    // With no rows index(0, 0) is invalid, so nothing is emitted; otherwise all of column 0 is
    // refreshed for DecorationRole only.
    if (!m_rows.isEmpty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

ProxyStatus ProxyListModel::status(int row) const
{
    return proxyStatusFromText(m_rows.at(row).Status);
}

int ProxyListModel::append(const ProxyRecord& record)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_rows.append(withCanonicalStatus(record));
    endInsertRows();
    return row;
}

void ProxyListModel::setRecords(const QList<ProxyRecord>& records)
{
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(records.size());
    for (const ProxyRecord& record : records)
        m_rows.append(withCanonicalStatus(record));
    endResetModel();
}

void ProxyListModel::setRecord(int row, const ProxyRecord& record)
{
    // The row must exist; operator[] does no range check.
    m_rows[row] = withCanonicalStatus(record);
    emitRowChanged(row);
}

void ProxyListModel::setField(int row, int field, const QString& text)
{
    // Works on a copy and goes through setRecord, so a changed Status is canonicalized and the
    // whole row is reported.
    ProxyRecord record = m_rows.at(row);
    record.field(field) = text;
    setRecord(row, record);
}

void ProxyListModel::setStatus(int row, ProxyStatus status, const QString& features, const QString& speed)
{
    // Written in place: proxyStatusText of an enum value already is the canonical text.
    ProxyRecord& record = m_rows[row];
    record.Status = proxyStatusText(status);
    record.Features = features;
    record.Speed = speed;
    emitRowChanged(row);
}

void ProxyListModel::clear()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

int ProxyListModel::findByAddress(QStringView address) const
{
    for (int row = 0; row < m_rows.size(); ++row) {
        // Linear scan; with duplicate addresses only the first row is ever found.
        if (address.compare(m_rows[row].Address, Qt::CaseInsensitive) == 0)
            return row;
    }
    return -1;
}

void ProxyListModel::sortBy(ProxySortOrder order)
{
    // Sorts row numbers, not records: permutation[i] is the old row placed at i, and stable_sort
    // keeps equal rows in their current order.
    std::vector<int> permutation(m_rows.size());
    std::iota(permutation.begin(), permutation.end(), 0);
    std::stable_sort(permutation.begin(), permutation.end(), [this, order](int a, int b) {
        return compareProxies(m_rows[a], m_rows[b], order) < 0;
    });

    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    QList<ProxyRecord> sorted;
    sorted.reserve(m_rows.size());
    // The inverse map. Rows A (Speed 5), B (1), C (3) sorted by speed give permutation {1, 2, 0}
    // and newRow {2, 0, 1}, so a persistent index on A moves from row 0 to row 2.
    std::vector<int> newRow(m_rows.size());
    for (int i = 0; i < int(permutation.size()); ++i) {
        sorted.append(m_rows[permutation[i]]);
        newRow[permutation[i]] = i;
    }
    m_rows = std::move(sorted);
    // Persistent indexes, the selection's among them, are remapped between the two layout signals,
    // after the rows are rearranged.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& old : before)
        after.append(index(newRow[old.row()], old.column()));
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ProxyListModel::selectedRow() const
{
    const QModelIndex current = m_selection->currentIndex();
    if (current.isValid() && m_selection->isSelected(current))
        return current.row();
    const QList<int> rows = selectedRows();
    return rows.isEmpty() ? -1 : rows.first();
}

QList<int> ProxyListModel::selectedRows() const
{
    QList<int> rows;
    // Rows are collected from every range and then sorted and deduplicated, so a row reached
    // through more than one range is listed once.
    for (const QItemSelectionRange& range : m_selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

void ProxyListModel::selectRow(int row)
{
    // The Rows flag widens the selection from column 0 to the whole row.
    m_selection->setCurrentIndex(index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void ProxyListModel::emitRowChanged(int row)
{
    // Spans every column and names no roles, since any field may have changed.
    Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
}

} // namespace cloakly
