#pragma once

#include "privacy/TrackRow.h"

#include <QList>
#include <QTreeWidget>

namespace cloakly {

// A track list: read-only rows with check boxes and whole-row selection, each
// row keeping its hidden values beside the visible columns. A click on a column
// header sorts by that column (again: reversed) when the list is sortable.
class TrackListView : public QTreeWidget {
    Q_OBJECT
public:
    TrackListView(const char* name, const QStringList& headers, bool sortable, bool multiSelect,
                  QWidget* parent = nullptr);

    void setRows(const QList<TrackRow>& rows);
    int rowCount() const { return topLevelItemCount(); }
    TrackRow row(int index) const;
    bool isChecked(int index) const;
    void setChecked(int index, bool checked);
    void setAllChecked(bool checked);
    // The hidden value at hiddenIndex of every checked row, in list order.
    QStringList checkedHidden(int hiddenIndex) const;

    int sortKey() const { return m_sortKey; }
    // The shared header-click rule: the same column reverses, another sorts ascending.
    void ExplorerCookieListColumnClick(int column);  // column counted from 1
    // Focus on the selected row, or the first row when none is selected.
    void showCurrentRow();

private:
    void sortRows();

    QList<TrackRow> m_rows;  // parallel to the items, in item order
    bool m_sortable;
    int m_sortKey = 0;
};

} // namespace cloakly
