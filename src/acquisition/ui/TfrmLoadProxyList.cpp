/*
 * A dialog that resolves the Hosts and Ports candidates into DefinedProxy rows before loading, or
 * that edits a favorites list. On first show it schedules define, which starts a ProxyDefiner.
 * Each defined row is appended to the model and the view scrolls down at most once per 30 ms
 * burst, while progress updates the floating panel's counters. The buttons stay disabled until
 * endDefine. Load closes with ModalResult::Ok, and the caller then reads rows().
 */
#include "acquisition/ui/TfrmLoadProxyList.h"

#include "acquisition/DefinedProxyModel.h"
#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace cloakly {

TfrmLoadProxyList::TfrmLoadProxyList(NameResolver& resolver, const DefinerSettings& settings, UserPrompts& prompts,
                                     QWidget* parent)
    : QDialog(parent)
    , m_resolver(resolver)
    , m_settings(settings)
    , m_prompts(prompts)
{
    setObjectName(QStringLiteral("TfrmLoadProxyList"));
    setWindowTitle(QStringLiteral("Load Proxy List"));
    resize(460, 360);

    m_model = new DefinedProxyModel(this);
    LoadProxyList = new QTreeView(this);
    LoadProxyList->setObjectName(QStringLiteral("LoadProxyList"));
    LoadProxyList->setModel(m_model);
    LoadProxyList->setRootIsDecorated(false);
    LoadProxyList->setUniformRowHeights(true);
    LoadProxyList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LoadProxyList->setSelectionBehavior(QAbstractItemView::SelectRows);
    LoadProxyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The widths of the four columns come from the model's column table.
    for (int c = 0; c < 4; ++c)
        LoadProxyList->header()->resizeSection(c, DefinedProxyModel::Columns[c].width);

    ButtonPanel = new QWidget(this);
    ButtonPanel->setObjectName(QStringLiteral("ButtonPanel"));
    auto* buttons = new QHBoxLayout(ButtonPanel);
    buttons->setContentsMargins(0, 0, 0, 0);
    btnRemove = namedButton(ButtonPanel, "btnRemove", "Remove");
    btnLoad = namedButton(ButtonPanel, "btnLoad", "Load!");
    btnCancel = namedButton(ButtonPanel, "btnCancel", "Cancel");
    btnLoad->setDefault(true);
    buttons->addWidget(btnRemove);
    buttons->addStretch();
    buttons->addWidget(btnLoad);
    buttons->addWidget(btnCancel);
    connect(btnRemove, &QPushButton::clicked, this, &TfrmLoadProxyList::btnRemoveClick);
    // Load ends the dialog with ModalResult::Ok rather than QDialog::Accepted, matching what
    // runModal callers compare against.
    connect(btnLoad, &QPushButton::clicked, this, [this] { done(int(ModalResult::Ok)); });
    connect(btnCancel, &QPushButton::clicked, this, &TfrmLoadProxyList::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(LoadProxyList, 1);
    layout->addWidget(ButtonPanel);

    // Floats over the list while resolving.
    ProxyLoad_Panel = new QFrame(this);
    ProxyLoad_Panel->setObjectName(QStringLiteral("ProxyLoad_Panel"));
    ProxyLoad_Panel->setFrameShape(QFrame::StyledPanel);
    ProxyLoad_Panel->setAutoFillBackground(true);
    auto* panel = new QGridLayout(ProxyLoad_Panel);
    ProxyLoad_Label = namedLabel(ProxyLoad_Panel, "ProxyLoad_Label", "Defining Proxy List!");
    QFont bold = ProxyLoad_Label->font();
    bold.setBold(true);
    ProxyLoad_Label->setFont(bold);
    DNSLoadBar = new QProgressBar(ProxyLoad_Panel);
    DNSLoadBar->setObjectName(QStringLiteral("DNSLoadBar"));
    TotalProxyDisplay = namedLabel(ProxyLoad_Panel, "TotalProxyDisplay", "0");
    DefinedProxyDisplay = namedLabel(ProxyLoad_Panel, "DefinedProxyDisplay", "0");
    btnCancelDefine = namedButton(ProxyLoad_Panel, "btnCancelDefine", "Cancel");
    panel->addWidget(ProxyLoad_Label, 0, 0, 1, 5);
    panel->addWidget(DNSLoadBar, 1, 0, 1, 5);
    panel->addWidget(new QLabel(QStringLiteral(" Total Proxy:"), ProxyLoad_Panel), 2, 0);
    panel->addWidget(TotalProxyDisplay, 2, 1);
    panel->addWidget(new QLabel(QStringLiteral(" Defined Proxy:"), ProxyLoad_Panel), 2, 2);
    panel->addWidget(DefinedProxyDisplay, 2, 3);
    panel->addWidget(btnCancelDefine, 2, 4);
    ProxyLoad_Panel->hide();
    connect(btnCancelDefine, &QPushButton::clicked, this, &TfrmLoadProxyList::btnCancelDefineClick);

    // Coalesces scrolling: the single-shot timer restarts only when idle, so a burst of appended
    // rows causes one scroll 30 ms later.
    m_scroll = new QTimer(this);
    m_scroll->setSingleShot(true);
    m_scroll->setInterval(30);
    connect(m_scroll, &QTimer::timeout, LoadProxyList, &QTreeView::scrollToBottom);
}

TfrmLoadProxyList::~TfrmLoadProxyList()
{
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

void TfrmLoadProxyList::useForFavorites(const QList<DefinedProxy>& rows)
{
    setWindowTitle(QStringLiteral("Organize Favorites"));
    btnLoad->setText(QStringLiteral("Ok"));
    // With Hosts empty, define ends at once and leaves these rows for removal only.
    Hosts.clear();
    Ports.clear();
    m_model->setRows(rows);
}

const QList<DefinedProxy>& TfrmLoadProxyList::rows() const
{
    return m_model->rows();
}

bool TfrmLoadProxyList::resolving() const
{
    return m_definer && m_definer->running();
}

void TfrmLoadProxyList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The panel is recentred on every show, but define is scheduled only on the first.
    centrePanel();
    if (m_activated)
        return;
    m_activated = true;
    raise();
    activateWindow();
    // After the showing, so the dialog is drawn before the first lookup.
    QTimer::singleShot(0, this, &TfrmLoadProxyList::define);
}

void TfrmLoadProxyList::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    centrePanel();
}

void TfrmLoadProxyList::centrePanel()
{
    ProxyLoad_Panel->adjustSize();
    const QRect list = LoadProxyList->geometry();
    // The panel width is the list width minus 20, capped at 360. For example, a 300-wide list
    // gives 280, and a 500-wide list gives 360.
    ProxyLoad_Panel->resize(std::min(list.width() - 20, 360), ProxyLoad_Panel->sizeHint().height());
    ProxyLoad_Panel->move(list.center() - ProxyLoad_Panel->rect().center());
    ProxyLoad_Panel->raise();
}

void TfrmLoadProxyList::define()
{
    ProxyLoad_Label->setText(QStringLiteral("Defining Proxy List!"));
    // The bar's range is the number of hosts, and showCounters advances it by the collected count.
    DNSLoadBar->setRange(0, int(Hosts.size()));
    DNSLoadBar->setValue(0);
    ButtonPanel->setEnabled(false);
    ProxyLoad_Panel->show();
    centrePanel();
    // With nothing to resolve, no cursor or definer is created and the step ends straight away.
    if (Hosts.isEmpty())
        return endDefine();
    QApplication::setOverrideCursor(Qt::BusyCursor);
    m_cursorSet = true;

    // A new definer replaces any earlier one.
    m_definer = std::make_unique<ProxyDefiner>(m_resolver, m_settings);
    connect(m_definer.get(), &ProxyDefiner::rowDefined, this, [this](const DefinedProxy& row) {
        m_model->append(row);
        if (!m_scroll->isActive())
            m_scroll->start();
    });
    connect(m_definer.get(), &ProxyDefiner::progress, this, &TfrmLoadProxyList::showCounters);
    // Queued, so endDefine runs after the definer's finished emission has returned rather than
    // inside it.
    connect(m_definer.get(), &ProxyDefiner::finished, this, &TfrmLoadProxyList::endDefine, Qt::QueuedConnection);
    m_definer->start(Hosts, Ports);
}

void TfrmLoadProxyList::showCounters()
{
    DNSLoadBar->setValue(m_definer->collected());
    TotalProxyDisplay->setText(m_definer->totalText());
    DefinedProxyDisplay->setText(QString::number(m_definer->defined()));
}

void TfrmLoadProxyList::endDefine()
{
    if (m_definer)
        m_definer->cancel();  // nothing left in flight
    ProxyLoad_Panel->hide();
    ButtonPanel->setEnabled(true);
    // m_defineEnded is set even when resolving was cancelled.
    m_defineEnded = true;
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    LoadProxyList->scrollToBottom();
}

void TfrmLoadProxyList::btnCancelDefineClick()
{
    if (resolving())
        m_definer->cancel();
}

void TfrmLoadProxyList::btnRemoveClick()
{
    QList<int> selected;
    // Gathers the selected rows; with none selected, no question is asked.
    for (const QModelIndex& index : LoadProxyList->selectionModel()->selectedRows())
        selected << index.row();
    if (selected.isEmpty())
        return;
    const QString question = selected.size() == 1
                                 ? QStringLiteral("Do you want to remove selected proxy from favorites?")
                                 : QStringLiteral("Do you want to remove selected proxies from favorites?");
    if (!m_prompts.confirm(question))
        return;
    m_model->removeRowList(selected);
}

// Both Cancel and Escape come here, so a running lookup is stopped before the dialog closes with
// ModalResult::Cancel.
void TfrmLoadProxyList::reject()
{
    if (resolving())
        m_definer->cancel();
    done(int(ModalResult::Cancel));
}

} // namespace cloakly
