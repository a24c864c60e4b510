#pragma once

#include "acquisition/ProxyDefiner.h"

#include <QAbstractTableModel>
#include <QList>

namespace cloakly {

// Rows of IP, Port, Domain and Country: the list of "Load Proxy List" and of
// the wizard. Appending one row at a time stays cheap for 100,000 rows.
class DefinedProxyModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct Column {
        const char* caption;
        int width;  // pixels
    };
    static constexpr Column Columns[4] = {{"IP", 110}, {"Port", 50}, {"Domain", 190}, {"Country", 80}};

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    const QList<DefinedProxy>& rows() const { return m_rows; }
    const DefinedProxy& row(int r) const { return m_rows.at(r); }
    int append(const DefinedProxy& row);
    void setRow(int r, const DefinedProxy& row);
    void setRows(const QList<DefinedProxy>& rows);
    // Removes these rows (any order, duplicates allowed).
    void removeRowList(QList<int> rows);

private:
    QList<DefinedProxy> m_rows;
};

} // namespace cloakly
