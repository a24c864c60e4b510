/*
 * Edits one URL list in a modal dialog. The constructor shows a copy of the given rows, with one
 * column for plain lists and two when the list's info has a target key. Add, Remove and Modify
 * change only the tree, and rows() reads it back in order. editList runs the dialog, copies rows()
 * into the UrlLists however the dialog closed, then saves all five lists and reports a failed save
 * through UserPrompts.
 */
#include "filters/ui/TfrmURLList.h"
#include "core/ui/DialogLayout.h"

#include "core/ConfigStore.h"
#include "core/UserPrompts.h"
#include "filters/ui/TfrmAddURL.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cloakly {

namespace {

QTreeWidgetItem* rowItem(const UrlListInfo& info, const UrlLists::Entry& entry)
{
    // The target column is filled only for pair lists, matching the headers set in the
    // constructor.
    QStringList columns{entry.pattern};
    if (info.targetKey)
        columns.append(entry.target);
    return new QTreeWidgetItem(columns);
}

} // namespace

TfrmURLList::TfrmURLList(UrlListKind kind, const QList<UrlLists::Entry>& rows, UserPrompts& prompts,
                         QWidget* parent)
    : QDialog(parent)
    , m_info(UrlLists::info(kind))
    , m_prompts(prompts)
{
    setObjectName(QStringLiteral("TfrmURLList"));
    setWindowTitle(QLatin1String(m_info.title));

    URLList = new QTreeWidget(this);
    URLList->setObjectName(QStringLiteral("URLList"));
    URLList->setRootIsDecorated(false);
    URLList->setSelectionMode(QAbstractItemView::SingleSelection);
    URLList->setAllColumnsShowFocus(true);
    if (m_info.targetKey) {
        URLList->setHeaderLabels({QLatin1String(m_info.patternColumn), QLatin1String(m_info.targetColumn)});
        URLList->setColumnWidth(0, 200);
        URLList->setColumnWidth(1, 200);
    } else {
        URLList->setHeaderLabels({QLatin1String(m_info.patternColumn)});
        URLList->setColumnWidth(0, 400);
    }
    // The widths are the columns' own; the last one does not grow with the window.
    URLList->header()->setStretchLastSection(false);
    URLList->setMinimumSize(420, 260);

    QList<QTreeWidgetItem*> items;
    items.reserve(rows.size());
    for (const UrlLists::Entry& entry : rows)
        items.append(rowItem(m_info, entry));
    URLList->addTopLevelItems(items);

    btnAdd = namedButton(this, "btnAdd", "Add");
    btnRemove = namedButton(this, "btnRemove", "Remove");
    btnModify = namedButton(this, "btnModify", "Modify");
    btnClose = namedButton(this, "btnClose", "Close");
    connect(btnAdd, &QPushButton::clicked, this, &TfrmURLList::btnAddClick);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmURLList::btnRemoveClick);
    connect(btnModify, &QPushButton::clicked, this, &TfrmURLList::btnModifyClick);
    // Close ends with Ok, but editList ignores the result, so the rows are kept just as when the
    // close box is used.
    connect(btnClose, &QPushButton::clicked, this, [this] { done(int(ModalResult::Ok)); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnAdd);
    buttons->addWidget(btnRemove);
    buttons->addWidget(btnModify);
    buttons->addStretch();
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(URLList, 1);
    layout->addLayout(buttons);
}

void TfrmURLList::editList(UrlLists& lists, UrlListKind kind, ConfigStore& store, UserPrompts& prompts,
                           QWidget* parent)
{
    TfrmURLList editor(kind, lists.list(kind), prompts, parent);
    prompts.runModal(editor);
    // Replaces the whole list, so removed rows are gone and the order follows the tree.
    lists.list(kind) = editor.rows();
    // The edit stays in memory either way; the user must learn it was not kept.
    if (!lists.save(store))
        prompts.error(QString(QLatin1String("Could not save the ") % QLatin1String(UrlLists::info(kind).title)
                              % QLatin1String(" to ") % store.path() % QLatin1Char('!')));
}

QList<UrlLists::Entry> TfrmURLList::rows() const
{
    QList<UrlLists::Entry> result;
    result.reserve(URLList->topLevelItemCount());
    for (int i = 0; i < URLList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = URLList->topLevelItem(i);
        // Plain lists get an empty target, as load gives them.
        result.append({item->text(0), m_info.targetKey ? item->text(1) : QString()});
    }
    return result;
}

bool TfrmURLList::askEntry(const UrlLists::Entry& initial, UrlLists::Entry& answer)
{
    answer.pattern = TfrmAddURL::askValue(m_prompts, QLatin1String(m_info.patternPrompt), initial.pattern, this);
    // A plain list has no second question; an empty pattern (cancelled, or only blanks typed)
    // means no entry.
    if (!m_info.targetPrompt)
        return !answer.pattern.isEmpty();
    // Asked even when the first was cancelled: the pair is always asked whole.
    answer.target = TfrmAddURL::askValue(m_prompts, QLatin1String(m_info.targetPrompt), initial.target, this);
    // Example: a pattern typed and the target cancelled leaves an empty target, so this gives
    // false and the caller changes nothing.
    return !answer.pattern.isEmpty() && !answer.target.isEmpty();
}

int TfrmURLList::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = URLList->selectedItems();
    // In single selection at most one item is selected; none gives -1.
    return selected.isEmpty() ? -1 : URLList->indexOfTopLevelItem(selected.first());
}

void TfrmURLList::btnAddClick()
{
    UrlLists::Entry entry;
    // An empty starting entry leaves both dialogs blank; the new row goes at the end.
    if (askEntry({}, entry))
        URLList->addTopLevelItem(rowItem(m_info, entry));
}

void TfrmURLList::btnRemoveClick()
{
    const int row = selectedRow();
    // takeTopLevelItem hands the item back to the caller, so it is deleted here.
    if (row >= 0)
        delete URLList->takeTopLevelItem(row);
}

void TfrmURLList::btnModifyClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    QTreeWidgetItem* item = URLList->topLevelItem(row);
    // The row's current text seeds the dialogs, so answers left as they are keep the row as it
    // was.
    const UrlLists::Entry current{item->text(0), m_info.targetKey ? item->text(1) : QString()};
    UrlLists::Entry entry;
    // A false answer leaves the row untouched, even when one of the answers was typed.
    if (!askEntry(current, entry))
        return;
    item->setText(0, entry.pattern);
    if (m_info.targetKey)
        item->setText(1, entry.target);
}

void TfrmURLList::reject()
{
    // Calls done with Cancel rather than the base reject; editList still copies the rows back.
    done(int(ModalResult::Cancel));
}

void TfrmURLList::showEvent(QShowEvent* event)
{
    // Centred on the desktop, not over the main window.
    if (QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

} // namespace cloakly
