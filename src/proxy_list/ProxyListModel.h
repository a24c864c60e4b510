#pragma once

#include "proxy_list/ProxyRecord.h"
#include "proxy_list/ProxySortOrder.h"

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QList>

#include <array>
#include <functional>

namespace cloakly {

// The rows of the proxy list, one ProxyRecord each, with the selection the
// list commands work on. The list view shows this model and shares its
// selection model, so commands and tests see what the user selected.
class ProxyListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    struct Column {
        const char* caption;
        int width; // pixels
    };
    // The visible columns: the first six fields of a record.
    static constexpr std::array<Column, 6> Columns{{
        {"IP", 100},
        {"Port", 36},
        {"Features", 145},
        {"Domain", 146},
        {"Country", 62},
        {"Speed", 43},
    }};
    // int: the row's ProxyStatus, which is also its icon index.
    static constexpr int StatusRole = Qt::UserRole + 1;

    explicit ProxyListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;

    // What the first column shows as the row's icon; the view sets it (the
    // icons are widgets' business, this model stays QtCore).
    void setStatusDecoration(std::function<QVariant(ProxyStatus)> decoration);

    const QList<ProxyRecord>& records() const { return m_rows; }
    const ProxyRecord& record(int row) const { return m_rows.at(row); }
    ProxyStatus status(int row) const;

    // Appends a row and returns its number. No duplicate test: the loaders
    // call findByAddress first where they need one.
    int append(const ProxyRecord& record);
    // Replaces all rows (loading at start-up); the selection is cleared.
    void setRecords(const QList<ProxyRecord>& records);
    void setRecord(int row, const ProxyRecord& record);
    void setField(int row, int field, const QString& text);
    // What the analyzer writes: icon and Status together, Features, Speed.
    void setStatus(int row, ProxyStatus status, const QString& features, const QString& speed);
    void clear();

    // The first row whose Address equals address ignoring letter case, or -1.
    int findByAddress(QStringView address) const;

    // Reorders all rows; the selection follows its rows. Scrolling the first
    // row into view is left to the view.
    void sortBy(ProxySortOrder order);

    QItemSelectionModel* selectionModel() const { return m_selection; }
    // The focused row when it is selected, else the first selected row, else -1.
    int selectedRow() const;
    // Every selected row, ascending.
    QList<int> selectedRows() const;
    // Selects just this row and focuses it.
    void selectRow(int row);

private:
    void emitRowChanged(int row);

    QList<ProxyRecord> m_rows;
    QItemSelectionModel* m_selection;
    std::function<QVariant(ProxyStatus)> m_decoration;
};

} // namespace cloakly
