/*
 * Builds the HTML-modifier group into a setup page: a switch that starts ticked, one unticked
 * checkable row for each entry of the namespace-level HtmlModifierList table, and two labels
 * describing the current row. A user change to the switch or to any row emits settingsChanged.
 * setSettings loads stored values with signals blocked and then emits once, and settings() reads
 * the controls back. The page keeps no copy of the values, so the widgets are their only store.
 */
#include "filters/ui/HtmlModifierPage.h"

#include "core/ui/DialogLayout.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace cloakly {

HtmlModifierPage::HtmlModifierPage(QWidget* page, QObject* parent)
    : QObject(parent)
{
    auto* group = new QGroupBox(QStringLiteral("HTML Source Modifier Settings"), page);
    group->setObjectName(QStringLiteral("HtmlModifierGroup"));
    auto* g = new QVBoxLayout(group);

    cbHtmlModifier = new QCheckBox(QStringLiteral("Enable HTML Source Modifier Engine!"), group);
    cbHtmlModifier->setObjectName(QStringLiteral("cbHtmlModifier"));
    // Set before the toggled connection, so construction emits no settingsChanged.
    cbHtmlModifier->setChecked(true);
    g->addWidget(cbHtmlModifier);

    HtmlModifierList = new QTreeWidget(group);
    HtmlModifierList->setObjectName(QStringLiteral("HtmlModifierList"));
    HtmlModifierList->setHeaderLabels({QStringLiteral("Active / Modifier Name")});
    HtmlModifierList->setRootIsDecorated(false);
    HtmlModifierList->setSelectionMode(QAbstractItemView::SingleSelection);
    HtmlModifierList->header()->setSectionResizeMode(QHeaderView::Stretch);
    QList<QTreeWidgetItem*> items;
    // Qualified with cloakly:: because the member pointer of the same name hides the
    // namespace-level table inside member functions.
    for (const HtmlModifierInfo& info : cloakly::HtmlModifierList) {
        auto* item = new QTreeWidgetItem({QString::fromLatin1(info.name)});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        items.append(item);
    }
    HtmlModifierList->addTopLevelItems(items);
    g->addWidget(HtmlModifierList, 1);

    HtmlInfoHeaderLabel = new QLabel(group);
    HtmlInfoHeaderLabel->setObjectName(QStringLiteral("HtmlInfoHeaderLabel"));
    // A bold copy of the label's own font, so only the weight changes.
    QFont bold = HtmlInfoHeaderLabel->font();
    bold.setBold(true);
    HtmlInfoHeaderLabel->setFont(bold);
    HtmlInfoLabel = new QLabel(group);
    HtmlInfoLabel->setObjectName(QStringLiteral("HtmlInfoLabel"));
    HtmlInfoLabel->setWordWrap(true);
    // Descriptions differ in length; a fixed height keeps the list from jumping.
    HtmlInfoLabel->setMinimumHeight(HtmlInfoLabel->fontMetrics().lineSpacing() * 3);
    HtmlInfoLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    g->addWidget(HtmlInfoHeaderLabel);
    g->addWidget(HtmlInfoLabel);

    connect(cbHtmlModifier, &QCheckBox::toggled, this, [this] {
        cbHtmlModifierClick();
        Q_EMIT settingsChanged();
    });
    connect(HtmlModifierList, &QTreeWidget::currentItemChanged, this, &HtmlModifierPage::HtmlModifierListChange);
    // Fires for any data change on a row, tick or text, so each tick the user flips gives one
    // notice.
    connect(HtmlModifierList, &QTreeWidget::itemChanged, this, [this] { Q_EMIT settingsChanged(); });

    addGroupToPage(page, group);

    // Making the first row current runs HtmlModifierListChange through the connection above, so
    // the labels are filled before the page shows; cbHtmlModifierClick then sets visibility,
    // because the earlier setChecked never reached it.
    HtmlModifierList->setCurrentItem(HtmlModifierList->topLevelItem(0));
    cbHtmlModifierClick();
}

int HtmlModifierPage::rowCount() const
{
    return HtmlModifierList->topLevelItemCount();
}

bool HtmlModifierPage::rowTicked(int row) const
{
    const QTreeWidgetItem* item = HtmlModifierList->topLevelItem(row);
    return item && item->checkState(0) == Qt::Checked;
}

void HtmlModifierPage::setRowTicked(int row, bool ticked)
{
    if (QTreeWidgetItem* item = HtmlModifierList->topLevelItem(row))
        item->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

HtmlModifierSettings HtmlModifierPage::settings() const
{
    HtmlModifierSettings s;
    s.enabled = cbHtmlModifier->isChecked();
    // A row missing from the tree reads as unticked, because rowTicked returns false for a null
    // item.
    for (int row = 0; row < kHtmlModifierCount; ++row)
        s.rows[row] = rowTicked(row);
    return s;
}

void HtmlModifierPage::setSettings(const HtmlModifierSettings& settings)
{
    {
        // One change notice for the whole load rather than eleven.
        const QSignalBlocker blockBox(cbHtmlModifier);
        const QSignalBlocker blockList(HtmlModifierList);
        cbHtmlModifier->setChecked(settings.enabled);
        for (int row = 0; row < kHtmlModifierCount; ++row)
            setRowTicked(row, settings.rows[row]);
    }
    // Needed because the blocked toggled signal did not run it, so visibility would otherwise not
    // follow the loaded switch.
    cbHtmlModifierClick();
    Q_EMIT settingsChanged();
}

void HtmlModifierPage::cbHtmlModifierClick()
{
    const bool on = cbHtmlModifier->isChecked();
    HtmlModifierList->setVisible(on);
    HtmlInfoHeaderLabel->setVisible(on);
    HtmlInfoLabel->setVisible(on);
}

void HtmlModifierPage::HtmlModifierListChange()
{
    const int row = HtmlModifierList->indexOfTopLevelItem(HtmlModifierList->currentItem());
    // With no current row, or an index past the table, both labels are cleared rather than left
    // showing an older description.
    if (row < 0 || row >= kHtmlModifierCount) {
        HtmlInfoHeaderLabel->clear();
        HtmlInfoLabel->clear();
        return;
    }
    const HtmlModifierInfo& info = cloakly::HtmlModifierList[row];
    HtmlInfoHeaderLabel->setText(QString::fromLatin1(info.name) + QStringLiteral(" : "));
    HtmlInfoLabel->setText(QString::fromLatin1(info.description));
}

} // namespace cloakly
