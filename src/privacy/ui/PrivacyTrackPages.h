#pragma once

#include "privacy/NetscapeTracks.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QPushButton;
class QStackedWidget;
class QWidget;

namespace cloakly {

class TrackListView;
class UserPrompts;

// Where the tracks are read from; tests point every entry into a temporary home.
struct PrivacyPlaces {
    QString programDir;      // URLHistory.txt and KeywordHistory.txt, ending in "/"
    QString trash;           // empty: the home trash
    QString recentList;      // empty: the desktop's recently-used.xbel
    QString platformFolder;  // the URL cache and the registry's user hive; empty: their default
    QString cacheHome;       // empty: $XDG_CACHE_HOME or ~/.cache
    std::function<QStringList()> profileDirs;  // the stored browser profile folders
};

// The privacy pages that show one kind of track: the eight track lists with
// their Refresh, Delete and Select All buttons, and the pages whose one button
// clears a whole store. The handlers keep the program's names; each step the
// group clears run reports whether it left tracks behind.
class PrivacyTrackPages : public QObject {
    Q_OBJECT
public:
    PrivacyTrackPages(QStackedWidget& pages, PrivacyPlaces places, UserPrompts& prompts, QObject* parent = nullptr);

    TrackListView* ExplorerCookieList = nullptr;
    TrackListView* ExplorerURLList = nullptr;
    TrackListView* ExplorerCacheList = nullptr;
    TrackListView* ExplorerTypedUrlList = nullptr;
    TrackListView* RecentDocumentList = nullptr;
    TrackListView* RunProgramList = nullptr;
    TrackListView* FindFilesList = nullptr;
    TrackListView* MediaPlayerList = nullptr;

    // Each list page's "Select All" button with the list it acts on.
    const QHash<QPushButton*, TrackListView*>& selectAllButtons() const { return m_selectAll; }
    QPushButton* selectAllButtonOf(TrackListView* list) const { return m_selectAll.key(list); }
    // Asked before every command: while a clear runs, the page's commands do nothing.
    std::function<bool()> busy;

    void btnRefreshExplorerCookiesClick();
    void btnDeleteExplorerCookiesClick();
    void btnRefreshExplorerURLHistoryClick();
    void btnDeleteExplorerURLHistoryClick();
    void btnRefreshExplorerCacheClick();
    void btnDeleteExplorerCacheClick();
    void btnRefreshExplorerTypedURLClick();
    void btnDeleteExplorerTypedURLClick();
    void btnRefreshRecentDocumentListClick();
    void btnDeleteRecentDocumentListClick();
    void btnRefreshRunProgramHistoryClick();
    void btnDeleteRunProgramHistoryClick();
    void btnRefreshFindFilesHistoryClick();
    void btnDeleteFindFilesHistoryClick();
    void btnRefreshMediaPlayerClick();
    void btnDeleteMediaPlayerClick();

    // The whole-store buttons act at once, without a question.
    void btnClearClipboardClick();
    void btnClearRecycleBinClick();
    void btnDeleteAllNetscapeCookiesClick();
    void btnDeleteAllNetscapeURLHistoryClick();
    void btnDeleteAllNetscapeCacheClick();

    // The steps as the group clears run them: true when tracks were left behind.
    bool clearClipboard();
    bool clearRecycleBin();
    enum class NetscapeStep { Cookies, History, Cache };
    NetscapeOutcome clearNetscape(NetscapeStep step);
    // The one warning after a command that met a profile a running browser holds.
    void warnBrowserRunning(const NetscapeOutcome& outcome);

private:
    bool idle() const { return !busy || !busy(); }
    void addListPage(const char* page, TrackListView* list, const char* refresh, const char* del,
                     const char* selectAll, void (PrivacyTrackPages::*onRefresh)(),
                     void (PrivacyTrackPages::*onDelete)());
    void addStorePage(const char* page, const char* button, const char* caption, const QString& about,
                      void (PrivacyTrackPages::*handler)());
    QString platformFolder() const;

    QStackedWidget& m_pages;
    PrivacyPlaces m_places;
    UserPrompts& m_prompts;
    QHash<QPushButton*, TrackListView*> m_selectAll;
};

} // namespace cloakly
