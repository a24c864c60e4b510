/*
 * Builds the stacked pages of the track cleaner: each page either lists tracks in a TrackListView
 * with Refresh, Delete and Select All buttons, or explains one whole store and offers a single
 * button that clears it. The constructor adds every page to the shared QStackedWidget, and each
 * button click reaches its handler through a member pointer, but only when idle() allows it. Each
 * list page's delete reads the hidden values of the checked rows, removes them from the backing
 * store (URL cache, history file, recent documents list or user registry hive) under a busy
 * cursor, then lists the store again. A non-empty path in PrivacyPlaces takes the place of the
 * platform default. The whole-store clears return a result for the callers that need one, while
 * the button handlers here drop it or only warn from it.
 */
#include "privacy/ui/PrivacyTrackPages.h"

#include "core/UserPrompts.h"
#include "core/ui/DialogLayout.h"
#include "platform/KeyFile.h"
#include "platform/Registry.h"
#include "platform/UrlCache.h"
#include "privacy/HistoryFileTracks.h"
#include "privacy/RecentDocuments.h"
#include "privacy/RecycleBin.h"
#include "privacy/RegistryTracks.h"
#include "privacy/UrlCacheTracks.h"
#include "privacy/ui/TrackListView.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace cloakly {

namespace {

// These names are appended directly to m_places.programDir with no separator, so programDir must
// already end with one.
const QString kUrlHistory = QStringLiteral("URLHistory.txt");
const QString kKeywordHistory = QStringLiteral("KeywordHistory.txt");

// The hourglass for the length of a command.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

// Handed to UrlCacheTracks::list as a callback, and each call runs pending events so the window
// can repaint while the cache is scanned.
void letEventsThrough()
{
    QCoreApplication::processEvents();
}

} // namespace

// The pages enter the stack in the order of these calls, so their index follows it; each also
// carries an object name by which it can be found. The TrackListViews are made without a parent
// here, and addListPage reparents them into their page.
PrivacyTrackPages::PrivacyTrackPages(QStackedWidget& pages, PrivacyPlaces places, UserPrompts& prompts,
                                     QObject* parent)
    : QObject(parent)
    , m_pages(pages)
    , m_places(std::move(places))
    , m_prompts(prompts)
{
    // URL cache lists show three columns; every other list uses the single "Name" column.
    const QStringList cacheColumns{QStringLiteral("Address"), QStringLiteral("Hits"), QStringLiteral("Expires")};
    const QStringList name{QStringLiteral("Name")};
    using P = PrivacyTrackPages;

    addStorePage("ClipboardSheet", "btnClearClipboard", "Clear All Clipboard Contents",
                 QStringLiteral("Empties the clipboard and, where the desktop has one, the selection. "
                                "A clipboard manager keeps its own history, which is out of reach here."),
                 &P::btnClearClipboardClick);
    addStorePage("RecycleBinSheet", "btnClearRecycleBin", "Clear All Recycle Contents",
                 QStringLiteral("Empties the trash of your home folder. Trash folders on other drives are "
                                "not touched."),
                 &P::btnClearRecycleBinClick);
    RecentDocumentList = new TrackListView("RecentDocumentList", name, true, true);
    addListPage("RecentDocumentListSheet", RecentDocumentList, "btnRefreshRecentDocumentList",
                "btnDeleteRecentDocumentList", "btnSelectAllRecenDocumentList", &P::btnRefreshRecentDocumentListClick,
                &P::btnDeleteRecentDocumentListClick);
    RunProgramList = new TrackListView("RunProgramList", name, true, true);
    addListPage("RunProgramHistorySheet", RunProgramList, "btnRefreshRunProgramHistory", "btnDeleteRunProgramHistory",
                "btnSelectAllRunProgramHistory", &P::btnRefreshRunProgramHistoryClick,
                &P::btnDeleteRunProgramHistoryClick);
    FindFilesList = new TrackListView("FindFilesList", name, true, true);
    addListPage("FindFilesHistorySheet", FindFilesList, "btnRefreshFindFilesHistory", "btnDeleteFindFilesHistory",
                "btnSelectAllFindFilesHistory", &P::btnRefreshFindFilesHistoryClick,
                &P::btnDeleteFindFilesHistoryClick);
    ExplorerCookieList = new TrackListView("ExplorerCookieList", cacheColumns, true, true);
    addListPage("ExplorerCookiesSheet", ExplorerCookieList, "btnRefreshExplorerCookies", "btnDeleteExplorerCookies",
                "btnSelectAllExplorerCookies", &P::btnRefreshExplorerCookiesClick, &P::btnDeleteExplorerCookiesClick);
    ExplorerTypedUrlList = new TrackListView("ExplorerTypedUrlList", name, true, true);
    addListPage("ExplorerTypedURLSheet", ExplorerTypedUrlList, "btnRefreshExplorerTypedURL",
                "btnDeleteExplorerTypedURL", "btnSelectAllExplorerTypedURL", &P::btnRefreshExplorerTypedURLClick,
                &P::btnDeleteExplorerTypedURLClick);
    ExplorerURLList = new TrackListView("ExplorerURLList", cacheColumns, true, true);
    addListPage("ExplorerURLHistorySheet", ExplorerURLList, "btnRefreshExplorerURLHistory",
                "btnDeleteExplorerURLHistory", "btnSelectAllExplorerURLHistory", &P::btnRefreshExplorerURLHistoryClick,
                &P::btnDeleteExplorerURLHistoryClick);
    ExplorerCacheList = new TrackListView("ExplorerCacheList", cacheColumns, true, true);
    addListPage("ExplorerCacheFolderSheet", ExplorerCacheList, "btnRefreshExplorerCache", "btnDeleteExplorerCache",
                "btnSelectAllExplorerCache", &P::btnRefreshExplorerCacheClick, &P::btnDeleteExplorerCacheClick);
    // Shared ending for the four browser sheets; the Typed URL and URL History sheets below add a
    // sentence after it.
    const QString browser = QStringLiteral(" of every Firefox profile found, except those a running browser holds.");
    addStorePage("NetscapeCookiesSheet", "btnDeleteAllNetscapeCookies", "Clear All Netscape Cookie Contents",
                 QStringLiteral("Deletes the cookie files") + browser, &P::btnDeleteAllNetscapeCookiesClick);
    // The Typed URL and URL History sheets call the same handler, so either button runs
    // NetscapeStep::History and clears both the typed addresses and the visited pages.
    addStorePage("NetscapeTypedURLSheet", "btnDaleteAllNetscapeURLHistory",
                 "Clear All Netscape Typed URL History Contents",
                 QStringLiteral("Clears the typed addresses and the visited pages") + browser +
                     QStringLiteral(" Bookmarks are kept."),
                 &P::btnDeleteAllNetscapeURLHistoryClick);
    addStorePage("NetscapeURLHistorySheet", "btnDeleteAllNetscapeURLHistory",
                 "Clear All Netscape URL History Contents",
                 QStringLiteral("Clears the visited pages and the typed addresses") + browser +
                     QStringLiteral(" Bookmarks are kept."),
                 &P::btnDeleteAllNetscapeURLHistoryClick);
    addStorePage("NetscapeCacheFolderSheet", "btnDeleteAllNetscapeCache", "Clear All Netscape Cache Contents",
                 QStringLiteral("Empties the cache folders") + browser, &P::btnDeleteAllNetscapeCacheClick);
    MediaPlayerList = new TrackListView("MediaPlayerList", name, false, false);
    addListPage("MediaPlayerSheet", MediaPlayerList, "btnRefreshMediaPlayer", "btnDeleteMediaPlayer",
                "btnSelectAllMediaPlayer", &P::btnRefreshMediaPlayerClick, &P::btnDeleteMediaPlayerClick);
}

// The list takes stretch factor 1 so it gets all spare height, and the leading stretch pushes the
// three buttons to the right.
void PrivacyTrackPages::addListPage(const char* pageName, TrackListView* list, const char* refresh, const char* del,
                                    const char* selectAll, void (PrivacyTrackPages::*onRefresh)(),
                                    void (PrivacyTrackPages::*onDelete)())
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(pageName));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    list->setParent(page);
    layout->addWidget(list, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* refreshButton = namedButton(page, refresh, "Refresh");
    QPushButton* deleteButton = namedButton(page, del, "Delete");
    QPushButton* selectButton = namedButton(page, selectAll, "Select All");
    for (QPushButton* b : {refreshButton, deleteButton, selectButton})
        buttons->addWidget(b);
    layout->addLayout(buttons);
    // Refresh and Delete run their handler by member pointer only while idle() holds, so a click
    // that arrives during a running command does nothing.
    connect(refreshButton, &QPushButton::clicked, this, [this, onRefresh] {
        if (idle())
            (this->*onRefresh)();
    });
    connect(deleteButton, &QPushButton::clicked, this, [this, onDelete] {
        if (idle())
            (this->*onDelete)();
    });
    // Select All is not connected here; the map from its button to the list lets another handler
    // find which list to check.
    m_selectAll.insert(selectButton, list);
    m_pages.addWidget(page);
}

// The description is set as plain text, so markup characters in it are shown literally rather than
// read as rich text.
void PrivacyTrackPages::addStorePage(const char* pageName, const char* button, const char* caption,
                                     const QString& about, void (PrivacyTrackPages::*handler)())
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(pageName));
    auto* layout = new QVBoxLayout(page);
    auto* text = new QLabel(about, page);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* row = new QHBoxLayout;
    QPushButton* b = namedButton(page, button, caption);
    row->addWidget(b);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    connect(b, &QPushButton::clicked, this, [this, handler] {
        if (idle())
            (this->*handler)();
    });
    m_pages.addWidget(page);
}

QString PrivacyTrackPages::platformFolder() const
{
    // An empty platformFolder in the places falls back to PlatformDataFolder().
    return m_places.platformFolder.isEmpty() ? PlatformDataFolder() : m_places.platformFolder;
}

// --- The URL cache ------------------------------------------------------------

namespace {

void refreshCacheList(TrackListView& list, UrlCacheTracks::Kind kind, const QString& folder)
{
    // The rows are emptied before the scan because letEventsThrough lets the list repaint during
    // it, and stale rows would otherwise stay on screen.
    BusyCursor busy;
    list.setRows({});
    UrlCache cache(folder);
    list.setRows(UrlCacheTracks::list(kind, cache, letEventsThrough));
    list.showCurrentRow();
}

// Cache rows are identified by hidden column 1, unlike the history, recent documents and registry
// lists, which use column 0.
void deleteCacheRows(TrackListView& list, UrlCacheTracks::Kind kind, const QString& folder)
{
    {
        // The inner block ends the busy cursor and closes the cache before refreshCacheList opens
        // a new one and re-reads what is left.
        BusyCursor busy;
        UrlCache cache(folder);
        UrlCacheTracks::remove(kind, cache, list.checkedHidden(1));
    }
    refreshCacheList(list, kind, folder);
}

} // namespace

void PrivacyTrackPages::btnRefreshExplorerCookiesClick()
{
    refreshCacheList(*ExplorerCookieList, UrlCacheTracks::Kind::Cookies, platformFolder());
}

void PrivacyTrackPages::btnDeleteExplorerCookiesClick()
{
    deleteCacheRows(*ExplorerCookieList, UrlCacheTracks::Kind::Cookies, platformFolder());
}

void PrivacyTrackPages::btnRefreshExplorerURLHistoryClick()
{
    refreshCacheList(*ExplorerURLList, UrlCacheTracks::Kind::History, platformFolder());
}

void PrivacyTrackPages::btnDeleteExplorerURLHistoryClick()
{
    deleteCacheRows(*ExplorerURLList, UrlCacheTracks::Kind::History, platformFolder());
}

void PrivacyTrackPages::btnRefreshExplorerCacheClick()
{
    refreshCacheList(*ExplorerCacheList, UrlCacheTracks::Kind::Cache, platformFolder());
}

void PrivacyTrackPages::btnDeleteExplorerCacheClick()
{
    deleteCacheRows(*ExplorerCacheList, UrlCacheTracks::Kind::Cache, platformFolder());
}

// --- The program's own histories ----------------------------------------------

namespace {

// The whole history file is read again on each refresh, so the rows always reflect the file as it
// stands.
void refreshHistoryList(TrackListView& list, const QString& path)
{
    BusyCursor busy;
    list.setRows(HistoryFileTracks::list(path));
    list.showCurrentRow();
}

// Removal works on the hidden column 0 of the checked rows, and the list is re-read from the file
// afterwards instead of having rows dropped locally.
void deleteHistoryRows(TrackListView& list, const QString& path)
{
    {
        BusyCursor busy;
        HistoryFileTracks::remove(path, list.checkedHidden(0));
    }
    refreshHistoryList(list, path);
}

} // namespace

void PrivacyTrackPages::btnRefreshExplorerTypedURLClick()
{
    refreshHistoryList(*ExplorerTypedUrlList, m_places.programDir + kUrlHistory);
}

void PrivacyTrackPages::btnDeleteExplorerTypedURLClick()
{
    deleteHistoryRows(*ExplorerTypedUrlList, m_places.programDir + kUrlHistory);
}

void PrivacyTrackPages::btnRefreshFindFilesHistoryClick()
{
    refreshHistoryList(*FindFilesList, m_places.programDir + kKeywordHistory);
}

void PrivacyTrackPages::btnDeleteFindFilesHistoryClick()
{
    deleteHistoryRows(*FindFilesList, m_places.programDir + kKeywordHistory);
}

// --- Recent documents -----------------------------------------------------------

void PrivacyTrackPages::btnRefreshRecentDocumentListClick()
{
    // An empty recentList in the places means the platform's own list file.
    const QString path = m_places.recentList.isEmpty() ? RecentDocuments::listFile() : m_places.recentList;
    QList<TrackRow> rows;
    // Each entry's caption is the visible text and its href is the first hidden value, which
    // checkedHidden(0) returns on delete; for example, a checked row built from entry e hands
    // e.href to RecentDocuments::remove.
    for (const RecentDocuments::Entry& e : RecentDocuments::read(path))
        rows.append(TrackRow{e.caption, {}, {e.href}, {}});
    RecentDocumentList->setRows(rows);
    // Sorted as a click on "Name" would sort it.
    RecentDocumentList->ExplorerCookieListColumnClick(1);
}

void PrivacyTrackPages::btnDeleteRecentDocumentListClick()
{
    {
        BusyCursor busy;
        // The same path rule as the refresh, so the delete and the re-read below work on the same
        // file.
        const QString path = m_places.recentList.isEmpty() ? RecentDocuments::listFile() : m_places.recentList;
        RecentDocuments::remove(RecentDocumentList->checkedHidden(0), path);
    }
    // The refresh runs after the block, so the busy cursor is already restored while the list is
    // re-read.
    btnRefreshRecentDocumentListClick();
}

// --- The registry's user hive ---------------------------------------------------

namespace {

void refreshRegistryList(TrackListView& list, RegistryTracks::Kind kind, const QString& folder)
{
    BusyCursor busy;
    // The hive is opened for this one call and closed when the function returns.
    UserRegistry hive(folder);
    list.setRows(RegistryTracks::list(kind, hive));
    list.showCurrentRow();
}

void deleteRegistryRows(TrackListView& list, RegistryTracks::Kind kind, const QString& folder)
{
    {
        BusyCursor busy;
        // The hive is closed at the end of this block, before refreshRegistryList opens it again
        // to list what remains.
        UserRegistry hive(folder);
        RegistryTracks::remove(kind, hive, list.checkedHidden(0));
    }
    refreshRegistryList(list, kind, folder);
}

} // namespace

void PrivacyTrackPages::btnRefreshRunProgramHistoryClick()
{
    refreshRegistryList(*RunProgramList, RegistryTracks::Kind::RunProgram, platformFolder());
}

void PrivacyTrackPages::btnDeleteRunProgramHistoryClick()
{
    deleteRegistryRows(*RunProgramList, RegistryTracks::Kind::RunProgram, platformFolder());
}

void PrivacyTrackPages::btnRefreshMediaPlayerClick()
{
    refreshRegistryList(*MediaPlayerList, RegistryTracks::Kind::MediaPlayer, platformFolder());
}

void PrivacyTrackPages::btnDeleteMediaPlayerClick()
{
    deleteRegistryRows(*MediaPlayerList, RegistryTracks::Kind::MediaPlayer, platformFolder());
}

// --- Whole stores ---------------------------------------------------------------

bool PrivacyTrackPages::clearClipboard()
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The main clipboard is always cleared; the selection is cleared only on systems that support
    // one. The function always returns false.
    clipboard->clear(QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->clear(QClipboard::Selection);
    return false;
}

bool PrivacyTrackPages::clearRecycleBin()
{
    BusyCursor busy;
    // The result is the negation of RecycleBin::empty's own result; an empty trash path in the
    // places means the default trash folder.
    return !RecycleBin::empty(m_places.trash.isEmpty() ? RecycleBin::trashFolder() : m_places.trash);
}

NetscapeOutcome PrivacyTrackPages::clearNetscape(NetscapeStep step)
{
    BusyCursor busy;
    // profileDirs is optional: when it is not set, no profile folders are passed, so only
    // cacheHome goes with them.
    NetscapeTracks tracks(m_places.profileDirs ? m_places.profileDirs() : QStringList(), m_places.cacheHome);
    switch (step) {
    case NetscapeStep::Cookies:
        return tracks.deleteCookies();
    case NetscapeStep::History:
        return tracks.clearHistory();
    case NetscapeStep::Cache:
        return tracks.clearCache();
    }
    // Reached only for a step value outside the three cases, and then it returns a
    // default-constructed outcome.
    return {};
}

void PrivacyTrackPages::warnBrowserRunning(const NetscapeOutcome& outcome)
{
    // The warning appears only when at least one profile was held by a running browser; otherwise
    // nothing is shown.
    if (outcome.profilesInUse > 0) {
        m_prompts.warning(QStringLiteral("Browser tracks could not be cleared while the browser is running!|"
                                         "Please close all browser windows and try again!"));
    }
}

void PrivacyTrackPages::btnClearClipboardClick()
{
    // The clipboard and trash buttons drop the result; only the browser buttons use theirs, and
    // only to decide whether to warn.
    clearClipboard();
}

void PrivacyTrackPages::btnClearRecycleBinClick()
{
    clearRecycleBin();
}

void PrivacyTrackPages::btnDeleteAllNetscapeCookiesClick()
{
    warnBrowserRunning(clearNetscape(NetscapeStep::Cookies));
}

void PrivacyTrackPages::btnDeleteAllNetscapeURLHistoryClick()
{
    warnBrowserRunning(clearNetscape(NetscapeStep::History));
}

void PrivacyTrackPages::btnDeleteAllNetscapeCacheClick()
{
    warnBrowserRunning(clearNetscape(NetscapeStep::Cache));
}

} // namespace cloakly
