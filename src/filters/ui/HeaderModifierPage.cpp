/*
 * Builds the header-modifier group into a setup page and keeps a HeaderModifiers object in step
 * with it. The engine checkbox writes the modifiers' switch, each row's tick writes that row's
 * flag, and both start from the modifiers' current values. Selecting a row fills the description
 * labels. The "Edit List" button shows only while the engine is on and the selected row is 2 to 6,
 * and its click passes the row number to onEditList, which the owner wires up.
 */
#include "filters/ui/HeaderModifierPage.h"

#include "core/ui/DialogLayout.h"
#include "filters/HeaderModifiers.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cloakly {

namespace {

// Rows whose rule consults a URL list, so "Edit List" has something to open.
bool rowHasList(int row)
{
    // Row -1 (nothing selected) gives false, so the button hides and a click does nothing; rows 2
    // and 6 give true, row 7 gives false.
    return row >= 2 && row <= 6;
}

} // namespace

HeaderModifierPage::HeaderModifierPage(QWidget* page, HeaderModifiers& modifiers, QObject* parent)
    : QObject(parent)
    , m_modifiers(modifiers)
{
    auto* group = new QGroupBox(QStringLiteral("HTTP Header Modifier Settings"), page);
    group->setObjectName(QStringLiteral("HttpHeaderModifierGroup"));
    auto* g = new QVBoxLayout(group);

    cbHttpHeaderModifier = new QCheckBox(QStringLiteral("Enable HTTP Modifier Engine!"), group);
    cbHttpHeaderModifier->setObjectName(QStringLiteral("cbHttpHeaderModifier"));
    // Set before the toggled connection below, so this first value does not run
    // cbHttpHeaderModifierClick; the call at the end of the constructor does that instead.
    cbHttpHeaderModifier->setChecked(m_modifiers.enabled());
    g->addWidget(cbHttpHeaderModifier);

    HeaderModifierList = new QTreeWidget(group);
    HeaderModifierList->setObjectName(QStringLiteral("HeaderModifierList"));
    HeaderModifierList->setHeaderLabels({QStringLiteral("Active / Modifier Name"), QStringLiteral("Modifier Type")});
    HeaderModifierList->setRootIsDecorated(false);
    HeaderModifierList->setSelectionMode(QAbstractItemView::SingleSelection);
    HeaderModifierList->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    HeaderModifierList->header()->setStretchLastSection(false);
    QList<QTreeWidgetItem*> items;
    items.reserve(kHeaderModifierCount);
    // Rows follow kHeaderModifiers by index, so row n here is the same row n the modifiers take in
    // rowTicked and setRowTicked.
    for (int row = 0; row < kHeaderModifierCount; ++row) {
        const HeaderModifierInfo& info = kHeaderModifiers[std::size_t(row)];
        auto* item = new QTreeWidgetItem({QString::fromLatin1(info.name), QString::fromLatin1(info.type)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, m_modifiers.rowTicked(row) ? Qt::Checked : Qt::Unchecked);
        items.append(item);
    }
    // The items join the tree before itemChanged is connected, so their first ticks are not
    // written back into the modifiers.
    HeaderModifierList->addTopLevelItems(items);
    g->addWidget(HeaderModifierList, 1);

    HttpHeaderInfoHeaderLabel = new QLabel(group);
    HttpHeaderInfoHeaderLabel->setObjectName(QStringLiteral("HttpHeaderInfoHeaderLabel"));
    HttpHeaderInfoLabel = new QLabel(group);
    HttpHeaderInfoLabel->setObjectName(QStringLiteral("HttpHeaderInfoLabel"));
    HttpHeaderInfoLabel->setWordWrap(true);
    btnHeaderButton = new QPushButton(QStringLiteral("Edit List"), group);
    btnHeaderButton->setObjectName(QStringLiteral("btnHeaderButton"));

    auto* info = new QHBoxLayout;
    info->addWidget(HttpHeaderInfoHeaderLabel, 0, Qt::AlignTop);
    info->addWidget(HttpHeaderInfoLabel, 1, Qt::AlignTop);
    info->addWidget(btnHeaderButton, 0, Qt::AlignTop);
    g->addLayout(info);

    addGroupToPage(page, group);

    connect(cbHttpHeaderModifier, &QCheckBox::toggled, this, &HeaderModifierPage::cbHttpHeaderModifierClick);
    connect(HeaderModifierList, &QTreeWidget::currentItemChanged, this,
            &HeaderModifierPage::HeaderModifierListChange);
    // Any change to column 0 of a row, including a tick set through setRowTicked, copies that
    // row's tick into the modifiers; changes in column 1 are ignored.
    connect(HeaderModifierList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (column == 0)
            m_modifiers.setRowTicked(HeaderModifierList->indexOfTopLevelItem(item),
                                     item->checkState(0) == Qt::Checked);
    });
    connect(btnHeaderButton, &QPushButton::clicked, this, &HeaderModifierPage::btnHeaderButtonClick);

    // Sets the first visibility and hides the edit button, since no row is current yet and
    // selectedRow returns -1.
    cbHttpHeaderModifierClick();
}

int HeaderModifierPage::rowCount() const
{
    return HeaderModifierList->topLevelItemCount();
}

bool HeaderModifierPage::rowTicked(int row) const
{
    const QTreeWidgetItem* item = HeaderModifierList->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void HeaderModifierPage::setRowTicked(int row, bool ticked)
{
    if (QTreeWidgetItem* item = HeaderModifierList->topLevelItem(row))
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

int HeaderModifierPage::selectedRow() const
{
    // A null current item gives -1 from indexOfTopLevelItem.
    return HeaderModifierList->indexOfTopLevelItem(HeaderModifierList->currentItem());
}

void HeaderModifierPage::cbHttpHeaderModifierClick()
{
    const bool on = cbHttpHeaderModifier->isChecked();
    // Because the switch is written here and not only on user clicks, calling this after settings
    // are loaded pushes the checkbox state into the modifiers.
    m_modifiers.setEnabled(on);
    HeaderModifierList->setVisible(on);
    HttpHeaderInfoHeaderLabel->setVisible(on);
    HttpHeaderInfoLabel->setVisible(on);
    updateEditButton();
}

void HeaderModifierPage::HeaderModifierListChange()
{
    const int row = selectedRow();
    // With no selection the labels keep their previous text; only the button is updated.
    if (row >= 0) {
        const HeaderModifierInfo& info = kHeaderModifiers[std::size_t(row)];
        HttpHeaderInfoHeaderLabel->setText(QString::fromLatin1(info.name) + QStringLiteral(" : "));
        HttpHeaderInfoLabel->setText(QString::fromLatin1(info.description));
    }
    updateEditButton();
}

void HeaderModifierPage::btnHeaderButtonClick()
{
    const int row = selectedRow();
    // The callback is optional; when it is unset the click does nothing.
    if (rowHasList(row) && onEditList)
        onEditList(row);
}

void HeaderModifierPage::updateEditButton()
{
    btnHeaderButton->setVisible(cbHttpHeaderModifier->isChecked() && rowHasList(selectedRow()));
}

} // namespace cloakly
