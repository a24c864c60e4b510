/*
 * Builds the access-rules controls into a settings page and keeps an AccessRules object in step
 * with them. The radio buttons set the rules' mode and show the list and its buttons only in the
 * specific-addresses mode. Add opens a menu whose two entries run the single-address or range
 * dialog, while Remove and Modify act on the one selected row. Every change goes to the rules
 * first and is then shown by rebuilding the whole list with refreshList.
 */
#include "proxy_server/ui/AccessRulesPage.h"

#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"
#include "proxy_server/AccessRules.h"
#include "proxy_server/ui/TIPEdit.h"
#include "proxy_server/ui/TfrmAddIPRange.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cloakly {

namespace {

QRadioButton* radio(QWidget* parent, const char* name, const char* caption)
{
    auto* button = new QRadioButton(QLatin1String(caption), parent);
    button->setObjectName(QLatin1String(name));
    return button;
}

} // namespace

AccessRulesPage::AccessRulesPage(QWidget* page, AccessRules& rules, UserPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_page(page)
    , m_rules(rules)
    , m_prompts(prompts)
{
    auto* group = new QGroupBox(QStringLiteral("Proxy Access Rules Settings"), page);
    group->setObjectName(QStringLiteral("AccessRulesGroup"));
    auto* g = new QVBoxLayout(group);

    // Siblings in one group box, so the three exclude each other.
    cbNoAccessRules = radio(group, "cbNoAccessRules", "Disable Access Rules!");
    cbLimitAccessOnlyThisPC = radio(group, "cbLimitAccessOnlyThisPC", "Limit access to only this PC!");
    cbLimitAccessOnlyTheseIP =
        radio(group, "cbLimitAccessOnlyTheseIP", "Allow access to the specific IP addressess!");
    // Checked before the toggled connections exist, so no handler runs here; the call at the end
    // of the constructor applies this mode.
    cbNoAccessRules->setChecked(true);
    for (QRadioButton* b : {cbNoAccessRules, cbLimitAccessOnlyThisPC, cbLimitAccessOnlyTheseIP}) {
        g->addWidget(b);
        // Switching fires toggled on the button turning off and on the one turning on; the handler
        // reads all three buttons each time, so each call matches the buttons as they then are.
        connect(b, &QRadioButton::toggled, this, &AccessRulesPage::cbNoAccessRulesClick);
    }

    AccessRulesList = new QTreeWidget(group);
    AccessRulesList->setObjectName(QStringLiteral("AccessRulesList"));
    AccessRulesList->setHeaderLabels({QStringLiteral("IP (From)"), QStringLiteral("IP (To)")});
    AccessRulesList->setRootIsDecorated(false);
    AccessRulesList->setSelectionMode(QAbstractItemView::SingleSelection);
    AccessRulesList->header()->setSectionResizeMode(QHeaderView::Stretch);

    btnAccessAdd = namedButton(group, "btnAccessAdd", "Add");
    btnAccessRemove = namedButton(group, "btnAccessRemove", "Remove");
    btnAccessModify = namedButton(group, "btnAccessModify", "Modify");

    // A child of the Add button but not set as its menu; btnAccessAddClick pops it up itself.
    AddAccessIPMenu = new QMenu(btnAccessAdd);
    AddAccessIPMenu->setObjectName(QStringLiteral("AddAccessIPMenu"));
    miAddAccessIP = AddAccessIPMenu->addAction(QStringLiteral("Add IP"));
    miAddAccessIP->setObjectName(QStringLiteral("miAddAccessIP"));
    miAddAccessIPRange = AddAccessIPMenu->addAction(QStringLiteral("Add IP Range"));
    miAddAccessIPRange->setObjectName(QStringLiteral("miAddAccessIPRange"));

    connect(btnAccessAdd, &QPushButton::clicked, this, &AccessRulesPage::btnAccessAddClick);
    connect(btnAccessRemove, &QPushButton::clicked, this, &AccessRulesPage::btnAccessRemoveClick);
    connect(btnAccessModify, &QPushButton::clicked, this, &AccessRulesPage::btnAccessModifyClick);
    connect(miAddAccessIP, &QAction::triggered, this, &AccessRulesPage::miAddAccessIPClick);
    connect(miAddAccessIPRange, &QAction::triggered, this, &AccessRulesPage::miAddAccessIPRangeClick);

    auto* commands = new QVBoxLayout;
    commands->addWidget(btnAccessAdd);
    commands->addWidget(btnAccessRemove);
    commands->addWidget(btnAccessModify);
    commands->addStretch();
    auto* listRow = new QHBoxLayout;
    listRow->addWidget(AccessRulesList, 1);
    listRow->addLayout(commands);
    g->addLayout(listRow, 1);

    addGroupToPage(page, group);

    // The mode handler runs once so the rules get the initial mode and the list stays hidden until
    // the third button is chosen.
    refreshList();
    cbNoAccessRulesClick();
}

void AccessRulesPage::loadRules(const QString& path)
{
    m_rules.load(path);
    refreshList();
}

QString AccessRulesPage::saveRules(const QString& path) const
{
    return m_rules.save(path);
}

void AccessRulesPage::refreshList()
{
    // Taken before clear drops it. The same row number is selected afterwards: removing row 0 of
    // three selects what was row 1, while -1 or a number past the new end gives a null item and no
    // selection.
    const int selected = selectedRow();
    AccessRulesList->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(m_rules.rows().size());
    for (const AccessRule& rule : m_rules.rows())
        items.append(new QTreeWidgetItem({rule.from, rule.to}));
    AccessRulesList->addTopLevelItems(items);
    if (QTreeWidgetItem* item = AccessRulesList->topLevelItem(selected)) {
        AccessRulesList->setCurrentItem(item);
        item->setSelected(true);
    }
}

int AccessRulesPage::selectedRow() const
{
    const QList<QTreeWidgetItem*> selected = AccessRulesList->selectedItems();
    return selected.isEmpty() ? -1 : AccessRulesList->indexOfTopLevelItem(selected.first());
}

void AccessRulesPage::btnAccessAddClick()
{
    // Centred on the button.
    const QPoint centre = btnAccessAdd->mapToGlobal(btnAccessAdd->rect().center());
    // The popup's top-left moves up and left by half its size hint: a 120×50 menu over a button
    // centred at (400, 300) opens at (340, 275).
    const QSize size = AddAccessIPMenu->sizeHint();
    AddAccessIPMenu->popup(centre - QPoint(size.width() / 2, size.height() / 2));
}

bool AccessRulesPage::askAddress(const QString& from, const QString& to, QString& address, QString& name)
{
    TfrmAddIP dialog(m_prompts, m_lookup, m_page->window());
    // A null from means a new entry, so the address field keeps the dialog's own value; the name
    // field is always set, to empty for a new entry.
    if (!from.isNull())
        dialog.IPEdit->setAddress(from);
    dialog.MachineNameEdit->setText(to);
    if (m_prompts.runModal(dialog) != int(ModalResult::Ok))
        return false;
    address = dialog.IPEdit->address();
    name = dialog.MachineNameEdit->text();
    // An accepted dialog still yields false for an address AccessRules will not store, and the
    // caller then changes nothing.
    return AccessRules::isStorableAddress(address);
}

bool AccessRulesPage::askRange(const QString& from, const QString& to, QString& first, QString& last)
{
    TfrmAddIPRange dialog(m_page->window());
    // Both ends are filled only when editing.
    if (!from.isNull()) {
        dialog.IPFrom->setAddress(from);
        dialog.IPTo->setAddress(to);
    }
    if (m_prompts.runModal(dialog) != int(ModalResult::Ok))
        return false;
    first = dialog.IPFrom->address();
    last = dialog.IPTo->address();
    // The order of the two ends is the user's to choose.
    return AccessRules::isStorableAddress(first) && AccessRules::isStorableAddress(last);
}

void AccessRulesPage::miAddAccessIPClick()
{
    QString address;
    QString name;
    if (!askAddress(QString(), QString(), address, name))
        return;
    // A single address keeps its name in the rule's second field.
    m_rules.append({address, name});
    refreshList();
}

void AccessRulesPage::miAddAccessIPRangeClick()
{
    QString first;
    QString last;
    if (!askRange(QString(), QString(), first, last))
        return;
    m_rules.append({first, last});
    refreshList();
}

void AccessRulesPage::btnAccessRemoveClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    m_rules.removeAt(row);
    refreshList();
}

void AccessRulesPage::btnAccessModifyClick()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // The stored row prefills the dialog while changed collects the answer; whether the row is a
    // range picks the dialog.
    const AccessRule rule = m_rules.rows().at(row);
    AccessRule changed;
    const bool ok = rule.isRange() ? askRange(rule.from, rule.to, changed.from, changed.to)
                                   : askAddress(rule.from, rule.to, changed.from, changed.to);
    if (!ok)
        return;
    // Reached only after an accepted, storable answer; a cancel keeps the old row.
    m_rules.replace(row, changed);
    refreshList();
}

void AccessRulesPage::cbNoAccessRulesClick()
{
    // With neither of the first two checked the third must be, so OnlyTheseIP is the fallback.
    AccessMode mode = AccessMode::OnlyTheseIP;
    if (cbNoAccessRules->isChecked())
        mode = AccessMode::NoRules;
    else if (cbLimitAccessOnlyThisPC->isChecked())
        mode = AccessMode::OnlyThisPC;
    m_rules.setMode(mode);
    // The rules stay in every mode; they are only out of sight.
    const bool listShown = mode == AccessMode::OnlyTheseIP;
    for (QWidget* w : std::initializer_list<QWidget*>{AccessRulesList, btnAccessAdd, btnAccessRemove, btnAccessModify})
        w->setVisible(listShown);
}

} // namespace cloakly
