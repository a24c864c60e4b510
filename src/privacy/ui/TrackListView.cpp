/*
 * Shows track rows in a QTreeWidget and keeps m_rows, a copy of the TrackRow data, in the same
 * order as the tree items, so an index means the same row for both. setRows rebuilds both and
 * re-applies any active sort; sortRows reorders the items and m_rows together; every index-based
 * accessor relies on that pairing. The sort key is the 1-based column number, and its sign flips
 * on a second click of the same column.
 */
#include "privacy/ui/TrackListView.h"

#include <QHeaderView>

#include <algorithm>
#include <numeric>

namespace cloakly {

TrackListView::TrackListView(const char* name, const QStringList& headers, bool sortable, bool multiSelect,
                             QWidget* parent)
    : QTreeWidget(parent)
    , m_sortable(sortable)
{
    setObjectName(QLatin1String(name));
    setHeaderLabels(headers);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(multiSelect ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    // Non-sortable lists get headers that ignore clicks, and no sort handler is connected.
    header()->setSectionsClickable(sortable);
    header()->setStretchLastSection(true);
    if (headers.size() > 1) {
        // Room for the address, with the hit count and the time in view.
        header()->resizeSection(0, 190);
        header()->resizeSection(1, 40);
    }
    if (sortable) {
        connect(header(), &QHeaderView::sectionClicked, this,
                [this](int section) { ExplorerCookieListColumnClick(section + 1); });
    }
}

void TrackListView::setRows(const QList<TrackRow>& rows)
{
    // Repainting is paused while every item is replaced, then turned back on once the whole list
    // is built.
    setUpdatesEnabled(false);
    clear();
    m_rows = rows;
    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const TrackRow& r : rows) {
        auto* item = new QTreeWidgetItem(QStringList{r.caption} + r.columns);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
        // Every new row starts unchecked; check marks from the previous contents are lost.
        item->setCheckState(0, Qt::Unchecked);
        items.append(item);
    }
    addTopLevelItems(items);
    // A sort chosen earlier survives a refresh: new rows are put into the same order before the
    // list is shown.
    if (m_sortKey != 0)
        sortRows();
    setUpdatesEnabled(true);
}

TrackRow TrackListView::row(int index) const
{
    // QList::value gives a default TrackRow for an index outside the list instead of failing.
    return m_rows.value(index);
}

bool TrackListView::isChecked(int index) const
{
    const QTreeWidgetItem* item = topLevelItem(index);
    return item && item->checkState(0) == Qt::Checked;
}

void TrackListView::setChecked(int index, bool checked)
{
    if (QTreeWidgetItem* item = topLevelItem(index))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void TrackListView::setAllChecked(bool checked)
{
    for (int i = 0; i < rowCount(); ++i)
        setChecked(i, checked);
}

QStringList TrackListView::checkedHidden(int hiddenIndex) const
{
    QStringList values;
    for (int i = 0; i < rowCount(); ++i) {
        // Rows whose hidden list is too short for hiddenIndex are skipped, not filled with an
        // empty value.
        if (isChecked(i) && hiddenIndex < m_rows[i].hidden.size())
            values.append(m_rows[i].hidden[hiddenIndex]);
    }
    return values;
}

void TrackListView::ExplorerCookieListColumnClick(int column)
{
    // Also guards direct calls from other code, not just header clicks.
    if (!m_sortable)
        return;
    // Clicking column 2 gives key 2; clicking it again gives -2; clicking column 3 then gives 3.
    m_sortKey = std::abs(m_sortKey) == column ? -m_sortKey : column;
    sortRows();
}

void TrackListView::sortRows()
{
    const int count = topLevelItemCount();
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    // The stable sort keeps rows that compare equal in their current order.
    std::stable_sort(order.begin(), order.end(),
                     [this](int a, int b) { return CompareTrackRows(m_rows[a], m_rows[b], m_sortKey) < 0; });
    // Items move with their check state and selection; the rows follow them.
    QList<QTreeWidgetItem*> items;
    items.reserve(count);
    // Taking items from the back and prepending each one leaves `items` in the original order, so
    // items[i] still pairs with m_rows[i].
    for (int i = count - 1; i >= 0; --i)
        items.prepend(takeTopLevelItem(i));
    QList<QTreeWidgetItem*> sorted;
    QList<TrackRow> rows;
    for (int i : order) {
        sorted.append(items[i]);
        rows.append(m_rows[i]);
    }
    m_rows = rows;
    addTopLevelItems(sorted);
}

void TrackListView::showCurrentRow()
{
    // Focus is only taken when the list is on screen.
    if (isVisible())
        setFocus();
    const QList<QTreeWidgetItem*> selected = selectedItems();
    QTreeWidgetItem* item = selected.isEmpty() ? topLevelItem(0) : selected.first();
    if (!item)
        return;
    setCurrentItem(item);
    item->setSelected(true);
    scrollToItem(item);
}

} // namespace cloakly
