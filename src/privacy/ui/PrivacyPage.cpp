/*
 * Builds and runs the privacy cleaner page. A navigation tree picks pages in a stacked widget; an
 * overview page holds the checkbox tree PrivacyExecuteTree; and four group pages have check lists
 * that mirror that tree's leaves. PrivacyExecuteTreeClick copies checks from the tree into the
 * lists and WindowsListClick copies them back, with m_syncing muting the change signals those
 * copies raise. A clear turns each checked row into a step on PrivacyTrackPages. m_clearing stops
 * a second clear or a select-all from starting while processEvents keeps the window responsive.
 */
#include "privacy/ui/PrivacyPage.h"

#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"
#include "core/ui/ShellIcons.h"
#include "privacy/ui/PrivacyTrackPages.h"
#include "privacy/ui/TrackListView.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace cloakly {

namespace {

// One row of the navigation tree: its depth (0 to 2), caption, the object name of the page it
// shows, the header text and which header picture appears.
struct NavNode {
    int depth;
    const char* caption;
    const char* page;
    const char* header;
    int picture;  // 0 privacy, 1 Windows, 2 browser, 3 programs
};

// Listed in the tree's pre-order. PrivacyTreeChange finds the current item's position by walking
// the tree in that order and uses it as an index here, so rows must stay in step with the tree
// built from them.
const NavNode kNavigation[] = {
    {0, "All Tracks", "PrivacyMainSheet", "All Tracks...", 0},
    {1, "Windows", "WindowsSheet", "Windows...", 1},
    {2, "Clipboard", "ClipboardSheet", "Clipboard...", 1},
    {2, "Recycle Bin", "RecycleBinSheet", "Recycle Bin...", 1},
    {2, "Recent Document List", "RecentDocumentListSheet", "Recent Document List...", 1},
    {2, "Run Program History", "RunProgramHistorySheet", "Run Program History...", 1},
    {2, "Find Files History", "FindFilesHistorySheet", "Find Files History...", 1},
    {1, "Internet Explorer", "InternetExplorerSheet", "Internet Explorer...", 2},
    {2, "Cookies", "ExplorerCookiesSheet", "Cookies...", 2},
    {2, "Typed URL", "ExplorerTypedURLSheet", "Typed URL...", 2},
    {2, "URL History", "ExplorerURLHistorySheet", "URL History...", 2},
    {2, "Cache Folder", "ExplorerCacheFolderSheet", "Cache...", 2},
    {1, "Netscape", "NetscapeSheet", "Netscape...", 2},
    {2, "Cookies", "NetscapeCookiesSheet", "Cookies...", 2},
    {2, "Typed URL", "NetscapeTypedURLSheet", "Typed URL...", 2},
    {2, "URL History", "NetscapeURLHistorySheet", "URL History...", 2},
    {2, "Cache Folder", "NetscapeCacheFolderSheet", "Cache...", 2},
    {1, "Programs", "ProgramsSheet", "Programs...", 3},
    {2, "Media Player", "MediaPlayerSheet", "Media Player...", 3},
};

// Parallel to each other and to NavNode::picture: entry i is the label name and icon for picture
// i.
const char* const kPictureNames[] = {"PrivacyImage", "WindowsImage", "BrowserImage", "ProgramsImage"};
const char* const kPictureIcons[] = {"privacy", "monitor", "analyzer", "setup"};

// PrivacyExecuteTree: group captions at 0, 6, 11, 16, their leaves after them.
const char* const kExecuteCaptions[] = {
    "Clean up your tracks in Windows!",
    "Clipboard",
    "Recycle Bin",
    "Recent Program List",
    "Run Program History",
    "Find Files History",
    "Clean up your tracks in Internet Explorer!",
    "Cookies",
    "Typed URLs",
    "URL History",
    "Cache Folder",
    "Clean up your tracks in NetScape!",
    "Cookies",
    "Typed URLs",
    "URL History",
    "Cache Folder",
    "Clean up your tracks in Programs!",
    "Media Player",
};
// Positions in kExecuteCaptions that become top-level group items; every other entry becomes a
// leaf under the latest group before it, so entry 0 must be a group.
constexpr int kGroupNodes[] = {0, 6, 11, 16};

// Shared by the Internet Explorer and Netscape pages; the order of these rows is the row order
// runStep switches on.
QStringList browserRows()
{
    return {QStringLiteral("Delete All Cookie Files!"), QStringLiteral("Delete All Typed URLs!"),
            QStringLiteral("Delete All URL History Contents!"), QStringLiteral("Delete All Cache Folder Contents!")};
}

QStringList browserStatus()
{
    return {QStringLiteral("Clearing Cookie Files!"), QStringLiteral("Clearing Typed URLs!"),
            QStringLiteral("Clearing URL History Contents!"), QStringLiteral("Clearing Cache Folder Contents!")};
}

} // namespace

// One group page. node is the tree position of its group item, so list row r mirrors tree node
// node+1+r, e.g. Netscape's node 11, row 2 ("URL History") is node 13.
struct PrivacyPage::Group {
    int node;                 // its node in PrivacyExecuteTree
    const char* page;
    QString question;
    QStringList status;       // per row
    QListWidget* list = nullptr;
    QPushButton* selectAll = nullptr;
    QFrame* display = nullptr;
    QLabel* label = nullptr;
    QProgressBar* bar = nullptr;
};

// Group items are auto-tristate: checking a group checks all its leaves, and a group with only
// some leaves checked shows partly checked.
void FillPrivacyExecuteTree(QTreeWidget& tree)
{
    tree.setObjectName(QStringLiteral("PrivacyExecuteTree"));
    tree.setHeaderHidden(true);
    QTreeWidgetItem* group = nullptr;
    for (int i = 0; i < int(std::size(kExecuteCaptions)); ++i) {
        const bool isGroup = std::find(std::begin(kGroupNodes), std::end(kGroupNodes), i) != std::end(kGroupNodes);
        auto* item = isGroup ? new QTreeWidgetItem(&tree) : new QTreeWidgetItem(group);
        item->setText(0, QLatin1String(kExecuteCaptions[i]));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable |
                       (isGroup ? Qt::ItemIsAutoTristate : Qt::ItemNeverHasChildren));
        item->setCheckState(0, Qt::Unchecked);
        if (isGroup)
            group = item;
    }
    tree.expandAll();
}

// Counts items in pre-order over two levels. For example, index 6 is the second group and index 7
// its first child. An index past the last item gives null.
QTreeWidgetItem* PrivacyExecuteNode(const QTreeWidget& tree, int index)
{
    int position = 0;
    for (int g = 0; g < tree.topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree.topLevelItem(g);
        if (position++ == index)
            return group;
        for (int c = 0; c < group->childCount(); ++c) {
            if (position++ == index)
                return group->child(c);
        }
    }
    return nullptr;
}

// Every execute-tree position except the group positions 0, 6, 11 and 16, in tree order;
// PrivacyIntegration pairs them with the PrivacyItem keys in this order.
const std::array<int, 14>& PrivacyPage::leafIndexes()
{
    static const std::array<int, 14> leaves{1, 2, 3, 4, 5, 7, 8, 9, 10, 12, 13, 14, 15, 17};
    return leaves;
}

PrivacyPage::PrivacyPage(QWidget& sheet, PrivacyPlaces places, UserPrompts& prompts, QObject* parent)
    : QObject(parent)
    , m_prompts(prompts)
{
    buildNavigation(sheet);
    // Must come after buildNavigation, which creates PrivacyPageControl; the track pages add their
    // pages to it.
    m_tracks = new PrivacyTrackPages(*PrivacyPageControl, std::move(places), prompts, this);
    // Lets the track pages see that a clear is running.
    m_tracks->busy = [this] { return m_clearing; };
    // Each track list's select-all button starts with toggle 0, meaning its next click checks
    // every row.
    for (auto it = m_tracks->selectAllButtons().begin(); it != m_tracks->selectAllButtons().end(); ++it) {
        QPushButton* button = it.key();
        m_toggles.insert(button, 0);
        connect(button, &QPushButton::clicked, this, [this, button] { btnSelectAllPrivacyClick(button); });
    }
    buildMainSheet();

    // The order of this list fixes the m_groups indexes that the btnClear methods use, and each
    // node value must equal a kGroupNodes position.
    m_groups = {
        new Group{0, "WindowsSheet", QStringLiteral("Do you want to clear selected Windows tracks?"),
                  {QStringLiteral("Clearing Clipboard!"), QStringLiteral("Clearing Recycle Bin!"),
                   QStringLiteral("Clearing Recent Document List!"), QStringLiteral("Clearing Run Program History!"),
                   QStringLiteral("Clearing Find Files History!")}},
        new Group{6, "InternetExplorerSheet", QStringLiteral("Do you want to clear selected tracks?"), browserStatus()},
        new Group{11, "NetscapeSheet", QStringLiteral("Do you want to clear selected Netscape tracks?"),
                  browserStatus()},
        new Group{16, "ProgramsSheet", QStringLiteral("Do you want to clear selected Programs tracks?"),
                  {QStringLiteral("Clearing Media Player History!")}},
    };
    buildGroupPage(*m_groups[0], "WindowsSheet", "WindowsList",
                   {QStringLiteral("Clean Clipboard!"), QStringLiteral("Clean Recycle Bin!"),
                    QStringLiteral("Clean All Recent Document List!"), QStringLiteral("Clean Run Program History!"),
                    QStringLiteral("Clean Find Files History!")},
                   "btnSelectAllWindows", "btnClearWindows", "WindowsDisplay", "WindowsLabel", "WindowsProgressBar");
    buildGroupPage(*m_groups[1], "InternetExplorerSheet", "ExplorerList", browserRows(), "btnSelectAllExplorer",
                   "btnClearExplorer", "ExplorerDisplay", "ExplorerLabel", "ExplorerProgressBar");
    buildGroupPage(*m_groups[2], "NetscapeSheet", "NetscapeList", browserRows(), "btnSelectAllNetscape",
                   "btnClearNetscape", "NetscapeDisplay", "NetscapeLabel", "NetscapeProgressBar");
    buildGroupPage(*m_groups[3], "ProgramsSheet", "ProgramsList", {QStringLiteral("Clear Media Player History")},
                   "btnSelectAllPrograms", "btnClearPrograms", "ProgramsDisplay", "ProgramsLabel",
                   "ProgramsProgressBar");
    // Group lists are reachable by name only after buildGroupPage has created them.
    WindowsList = m_groups[0]->list;
    ExplorerList = m_groups[1]->list;
    NetscapeList = m_groups[2]->list;
    ProgramsList = m_groups[3]->list;

    // With no current item, the first showTrackCleaner call selects "All Tracks" and so raises the
    // change that shows the page.
    PrivacyTree->setCurrentItem(nullptr);
    PrivacyPageControl->setCurrentIndex(0);
}

PrivacyPage::~PrivacyPage()
{
    // The Group records are owned here; their widgets belong to their Qt parents.
    qDeleteAll(m_groups);
}

void PrivacyPage::buildNavigation(QWidget& sheet)
{
    // The sheet comes with its own layout; the page fills it.
    auto* body = new QWidget(&sheet);
    auto* layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    addGroupToPage(&sheet, body);
    PrivacyTree = new QTreeWidget(body);
    PrivacyTree->setObjectName(QStringLiteral("PrivacyTree"));
    PrivacyTree->setHeaderHidden(true);
    PrivacyTree->setFixedWidth(190);
    // parents[d] holds the last item placed at depth d, so a row hangs under the latest row one
    // level up. This needs the first row at depth 0 and no row more than one level deeper than the
    // one before it.
    QTreeWidgetItem* parents[3] = {};
    for (const NavNode& n : kNavigation) {
        QTreeWidgetItem* item = n.depth == 0 ? new QTreeWidgetItem(PrivacyTree)
                                             : new QTreeWidgetItem(parents[n.depth - 1]);
        item->setText(0, QLatin1String(n.caption));
        parents[n.depth] = item;
    }
    layout->addWidget(PrivacyTree);

    auto* right = new QVBoxLayout;
    auto* header = new QFrame(body);
    header->setObjectName(QStringLiteral("PrivacyHeader"));
    header->setFrameShape(QFrame::StyledPanel);
    header->setFixedHeight(44);
    auto* headerLayout = new QHBoxLayout(header);
    // Four header pictures; only the first shows at start, and PrivacyTreeChange swaps them.
    for (int i = 0; i < 4; ++i) {
        auto* picture = new QLabel(header);
        picture->setObjectName(QLatin1String(kPictureNames[i]));
        picture->setPixmap(ShellIcons::icon(QLatin1String(kPictureIcons[i])).pixmap(32, 32));
        picture->setFixedSize(32, 32);
        picture->setVisible(i == 0);
        headerLayout->addWidget(picture);
        m_pictures.append(picture);
    }
    PrivacyHeaderLabel = namedLabel(header, "PrivacyHeaderLabel", "All Tracks...");
    QFont bold = PrivacyHeaderLabel->font();
    bold.setBold(true);
    PrivacyHeaderLabel->setFont(bold);
    headerLayout->addWidget(PrivacyHeaderLabel, 1);
    right->addWidget(header);

    PrivacyPageControl = new QStackedWidget(body);
    PrivacyPageControl->setObjectName(QStringLiteral("PrivacyPageControl"));
    right->addWidget(PrivacyPageControl, 1);
    layout->addLayout(right, 1);

    // Picking a navigation item switches the page, header text and picture.
    connect(PrivacyTree, &QTreeWidget::currentItemChanged, this, [this] { PrivacyTreeChange(); });
}

void PrivacyPage::buildMainSheet()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("PrivacyMainSheet"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    PrivacyExecuteTree = new QTreeWidget(page);
    FillPrivacyExecuteTree(*PrivacyExecuteTree);
    layout->addWidget(PrivacyExecuteTree, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* selectAll = namedButton(page, "btnSelectAllPrivacy", "Select All");
    QPushButton* clear = namedButton(page, "btnClearPrivacy", "Clear");
    buttons->addWidget(selectAll);
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    // Inserted at index 0, so the overview page comes first even though the track pages were added
    // before it.
    PrivacyPageControl->insertWidget(0, page);

    m_toggles.insert(selectAll, 0);
    connect(selectAll, &QPushButton::clicked, this, [this, selectAll] { btnSelectAllPrivacyClick(selectAll); });
    connect(clear, &QPushButton::clicked, this, [this] { btnClearPrivacyClick(); });
    // itemChanged fires for every check change, including those this class makes itself; m_syncing
    // filters those out so the copy does not bounce back.
    connect(PrivacyExecuteTree, &QTreeWidget::itemChanged, this, [this] {
        if (!m_syncing)
            PrivacyExecuteTreeClick();
    });
}

void PrivacyPage::buildGroupPage(Group& group, const char* pageName, const char* listName, const QStringList& rows,
                                 const char* selectAllName, const char* clearName, const char* displayName,
                                 const char* labelName, const char* barName)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(pageName));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    group.list = new QListWidget(page);
    group.list->setObjectName(QLatin1String(listName));
    for (const QString& caption : rows) {
        auto* item = new QListWidgetItem(caption, group.list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    layout->addWidget(group.list, 1);

    group.display = new QFrame(page);
    group.display->setObjectName(QLatin1String(displayName));
    group.display->setFrameShape(QFrame::StyledPanel);
    auto* displayLayout = new QVBoxLayout(group.display);
    group.label = namedLabel(group.display, labelName, "...");
    group.bar = new QProgressBar(group.display);
    group.bar->setObjectName(QLatin1String(barName));
    group.bar->setTextVisible(false);
    displayLayout->addWidget(group.label);
    displayLayout->addWidget(group.bar);
    group.display->hide();
    layout->addWidget(group.display);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    group.selectAll = namedButton(page, selectAllName, "Select All");
    QPushButton* clear = namedButton(page, clearName, "Clear");
    buttons->addWidget(group.selectAll);
    buttons->addWidget(clear);
    layout->addLayout(buttons);
    // Group pages are appended after the track pages. showPage finds pages by object name, so
    // their index does not matter.
    PrivacyPageControl->addWidget(page);

    QPushButton* selectAll = group.selectAll;
    m_toggles.insert(selectAll, 0);
    connect(selectAll, &QPushButton::clicked, this, [this, selectAll] { btnSelectAllPrivacyClick(selectAll); });
    // The Group lives on the heap until the destructor, so the pointer captured by the lambda
    // stays valid for the page's lifetime.
    Group* g = &group;
    connect(clear, &QPushButton::clicked, this, [this, g] { runGroupClear(*g); });
    // A check change in any group list copies all four lists into the tree, not only the Windows
    // list.
    connect(group.list, &QListWidget::itemChanged, this, [this] {
        if (!m_syncing)
            WindowsListClick();
    });
}

// --- Selection ------------------------------------------------------------------

QTreeWidgetItem* PrivacyPage::executeNode(int index) const
{
    return PrivacyExecuteNode(*PrivacyExecuteTree, index);
}

bool PrivacyPage::leafChecked(int index) const
{
    // An index with no node reads as unchecked.
    const QTreeWidgetItem* node = executeNode(index);
    return node && node->checkState(0) == Qt::Checked;
}

void PrivacyPage::setLeafChecked(int index, bool checked)
{
    if (QTreeWidgetItem* node = executeNode(index))
        node->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void PrivacyPage::initPrivacyTree()
{
    // Only moves each list's current row to the first; the checks are left as they are.
    m_syncing = true;
    for (Group* g : m_groups)
        g->list->setCurrentRow(0);
    m_syncing = false;
}

void PrivacyPage::PrivacyTreeChange()
{
    QTreeWidgetItem* current = PrivacyTree->currentItem();
    if (!current)
        return;
    int index = 0;
    // Counts the items before the current one in pre-order, the order of kNavigation. For example,
    // "Cookies" under Netscape is position 13, which gives NetscapeCookiesSheet.
    for (QTreeWidgetItemIterator it(PrivacyTree); *it && *it != current; ++it)
        ++index;
    // An item beyond the table changes nothing.
    if (index >= int(std::size(kNavigation)))
        return;
    const NavNode& node = kNavigation[index];
    showPage(QLatin1String(node.page));
    PrivacyHeaderLabel->setText(QLatin1String(node.header));
    for (QLabel* picture : m_pictures)
        picture->hide();
    m_pictures[node.picture]->show();
}

void PrivacyPage::showPage(const QString& name)
{
    // Pages are the stack's direct children. An unknown name leaves the current page showing.
    if (auto* page = PrivacyPageControl->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        PrivacyPageControl->setCurrentWidget(page);
}

void PrivacyPage::PrivacyExecuteTreeClick()
{
    m_syncing = true;
    for (Group* g : m_groups) {
        for (int row = 0; row < g->list->count(); ++row) {
            // Setting a check emits itemChanged; m_syncing keeps that from copying the lists back
            // into the tree.
            g->list->item(row)->setCheckState(leafChecked(g->node + 1 + row) ? Qt::Checked : Qt::Unchecked);
        }
    }
    m_syncing = false;
}

void PrivacyPage::WindowsListClick()
{
    m_syncing = true;
    for (Group* g : m_groups) {
        for (int row = 0; row < g->list->count(); ++row)
            setLeafChecked(g->node + 1 + row, g->list->item(row)->checkState() == Qt::Checked);
    }
    m_syncing = false;
}

void PrivacyPage::setListChecks(QListWidget& list, bool checked)
{
    // Saves the flag and restores it, so this can run inside a section that is already syncing
    // without ending it early.
    const bool wasSyncing = m_syncing;
    m_syncing = true;
    for (int row = 0; row < list.count(); ++row)
        list.item(row)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    m_syncing = wasSyncing;
}

QList<bool> PrivacyPage::listChecks(const QListWidget& list) const
{
    QList<bool> checks;
    for (int row = 0; row < list.count(); ++row)
        checks.append(list.item(row)->checkState() == Qt::Checked);
    return checks;
}

void PrivacyPage::btnSelectAllPrivacyClick(QPushButton* sender)
{
    // While a clear runs, select-all clicks are ignored.
    if (!m_clearing)
        applySelectAll(sender);
}

void PrivacyPage::applySelectAll(QPushButton* sender)
{
    if (!sender || !m_toggles.contains(sender))
        return;
    int& toggle = m_toggles[sender];
    // Toggle 0 means this click checks everything and 1 means it unchecks; each click flips the
    // toggle, and the caption shows what the next click will do.
    const bool check = toggle == 0;
    toggle = check ? 1 : 0;
    sender->setText(check ? QStringLiteral("Unselect All") : QStringLiteral("Select All"));
    if (sender->objectName() == QLatin1String("btnSelectAllPrivacy")) {
        m_syncing = true;
        // Setting each group item checks or unchecks all its leaves through auto-tristate; the
        // lists are then copied from the tree.
        for (int g = 0; g < PrivacyExecuteTree->topLevelItemCount(); ++g)
            PrivacyExecuteTree->topLevelItem(g)->setCheckState(0, check ? Qt::Checked : Qt::Unchecked);
        m_syncing = false;
        PrivacyExecuteTreeClick();
        return;
    }
    for (Group* g : m_groups) {
        if (g->selectAll == sender) {
            // The tree follows on the next click in a group list.
            setListChecks(*g->list, check);
            return;
        }
    }
    // A button that belongs to no group falls through to the track lists; if it is not theirs
    // either, nothing more happens.
    if (TrackListView* list = m_tracks->selectAllButtons().value(sender))
        list->setAllChecked(check);
}

// --- Clearing -------------------------------------------------------------------

bool PrivacyPage::checkAllAndDelete(TrackListView& list, void (PrivacyTrackPages::*refresh)(),
                                    void (PrivacyTrackPages::*del)())
{
    (m_tracks->*refresh)();
    // The refresh runs first, so the list holds the current entries. Resetting the toggle to 0
    // makes applySelectAll always check every row and leaves the button reading "Unselect All". A
    // list without a button is checked directly.
    if (QPushButton* button = m_tracks->selectAllButtonOf(&list)) {
        m_toggles[button] = 0;
        applySelectAll(button);
    } else {
        list.setAllChecked(true);
    }
    (m_tracks->*del)();
    // True when rows remain after the delete, meaning tracks were left.
    return list.rowCount() > 0;
}

bool PrivacyPage::runStep(const Group& group, int row, int& profilesInUse)
{
    using T = PrivacyTrackPages;
    PrivacyTrackPages& t = *m_tracks;
    // Returns whether the Netscape command left tracks; the profiles in use are summed so runGroup
    // warns once.
    auto netscape = [&](T::NetscapeStep step) {
        const NetscapeOutcome outcome = t.clearNetscape(step);
        profilesInUse += outcome.profilesInUse;
        return outcome.leftTracks;
    };
    switch (group.node) {
    case 0:
        switch (row) {
        case 0: return t.clearClipboard();
        case 1: return t.clearRecycleBin();
        case 2:
            return checkAllAndDelete(*t.RecentDocumentList, &T::btnRefreshRecentDocumentListClick,
                                     &T::btnDeleteRecentDocumentListClick);
        case 3:
            return checkAllAndDelete(*t.RunProgramList, &T::btnRefreshRunProgramHistoryClick,
                                     &T::btnDeleteRunProgramHistoryClick);
        case 4:
            return checkAllAndDelete(*t.FindFilesList, &T::btnRefreshFindFilesHistoryClick,
                                     &T::btnDeleteFindFilesHistoryClick);
        }
        break;
    case 6:
        switch (row) {
        case 0:
            return checkAllAndDelete(*t.ExplorerCookieList, &T::btnRefreshExplorerCookiesClick,
                                     &T::btnDeleteExplorerCookiesClick);
        case 1:
            return checkAllAndDelete(*t.ExplorerTypedUrlList, &T::btnRefreshExplorerTypedURLClick,
                                     &T::btnDeleteExplorerTypedURLClick);
        case 2:
            return checkAllAndDelete(*t.ExplorerURLList, &T::btnRefreshExplorerURLHistoryClick,
                                     &T::btnDeleteExplorerURLHistoryClick);
        case 3:
            return checkAllAndDelete(*t.ExplorerCacheList, &T::btnRefreshExplorerCacheClick,
                                     &T::btnDeleteExplorerCacheClick);
        }
        break;
    case 11:
        switch (row) {
        case 0: return netscape(T::NetscapeStep::Cookies);
        case 1:
        // Typed URLs and URL History are one Netscape command, so checking both runs it twice.
        case 2: return netscape(T::NetscapeStep::History);
        case 3: return netscape(T::NetscapeStep::Cache);
        }
        break;
    case 16:
        // The Programs group has a single row, so the row is not looked at.
        return checkAllAndDelete(*t.MediaPlayerList, &T::btnRefreshMediaPlayerClick, &T::btnDeleteMediaPlayerClick);
    }
    return false;
}

int PrivacyPage::runGroup(Group& group, const QList<bool>& rows)
{
    // The bar counts checked rows only, e.g. rows {true, false, true} give a range of 0 to 2 and
    // two steps.
    const int selected = int(rows.count(true));
    group.display->show();
    group.bar->setRange(0, selected);
    group.bar->setValue(0);
    int left = 0;
    int profilesInUse = 0;
    for (int row = 0; row < rows.size(); ++row) {
        if (!rows[row])
            continue;
        group.label->setText(group.status.value(row));
        // Lets the status text paint before a step that may block. Clicks handled here cannot
        // start another clear or a select-all, because callers set m_clearing first.
        QCoreApplication::processEvents();
        if (runStep(group, row, profilesInUse))
            ++left;
        group.bar->setValue(group.bar->value() + 1);
    }
    group.display->hide();
    group.label->setText(QStringLiteral("..."));
    if (profilesInUse > 0)
        m_tracks->warnBrowserRunning(NetscapeOutcome{profilesInUse, true});
    // The number of steps that left something.
    return left;
}

int PrivacyPage::runGroupClear(Group& group)
{
    if (m_clearing)
        return 0;
    // When the wizard exists, no confirmation is asked.
    if (!(wizardExists && wizardExists()) && !m_prompts.confirm(group.question))
        return 0;
    // Later clicks in the lists do not change a clear that has begun.
    const QList<bool> rows = listChecks(*group.list);
    m_clearing = true;
    const int left = runGroup(group, rows);
    // A clear that is refused returns 0 before this point, so m_clearing is set only while a group
    // is running.
    m_clearing = false;
    return left;
}

// Each of these returns the number of steps that left tracks, or 0 when the clear was refused or
// another was running.
int PrivacyPage::btnClearWindowsClick()
{
    return runGroupClear(*m_groups[0]);
}

int PrivacyPage::btnClearExplorerClick()
{
    return runGroupClear(*m_groups[1]);
}

int PrivacyPage::btnClearNetscapeClick()
{
    return runGroupClear(*m_groups[2]);
}

int PrivacyPage::btnClearProgramsClick()
{
    return runGroupClear(*m_groups[3]);
}

int PrivacyPage::btnClearPrivacyClick()
{
    if (m_clearing)
        return 0;
    // With the wizard present, neither the overall question nor any group's question is asked.
    const bool wizard = wizardExists && wizardExists();
    if (!wizard && !m_prompts.confirm(QStringLiteral("Do you want to clear all selected tracks?")))
        return 0;
    // What is cleared is what the tree shows, whatever the group lists were set to.
    PrivacyExecuteTreeClick();
    QList<std::pair<Group*, QList<bool>>> plan;
    for (Group* g : m_groups) {
        // A checked or partly checked group item means at least one leaf is checked; fully
        // unchecked groups are skipped without a question.
        if (executeNode(g->node)->checkState(0) != Qt::Unchecked)
            plan.append({g, listChecks(*g->list)});
    }
    m_clearing = true;
    int left = 0;
    for (auto& [group, rows] : plan) {
        // Each group's page is shown before its own question. Declining that question skips only
        // that group.
        showPage(QLatin1String(group->page));
        QCoreApplication::processEvents();
        if (wizard || m_prompts.confirm(group->question))
            left += runGroup(*group, rows);
    }
    m_clearing = false;
    return left;
}

void PrivacyPage::showTrackCleaner()
{
    // Expands "All Tracks" and selects it only when nothing is current, so a later press keeps the
    // page the user is on.
    QTreeWidgetItem* first = PrivacyTree->topLevelItem(0);
    first->setExpanded(true);
    if (!PrivacyTree->currentItem()) {
        PrivacyTree->setCurrentItem(first);
        PrivacyTree->setFocus();
    }
}

} // namespace cloakly
