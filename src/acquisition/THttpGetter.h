#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>

namespace cloakly {

class HttpClient;

// The web crawler behind the proxy extractor: from a starting URL it downloads
// pages, ConcurrentDownloads at a time, hands each page to its owner, finds and
// reports the links in it and follows page links within a scope and a depth.
// Downloads run on HttpClient slots in the one event loop; a freed slot takes
// the next URL at once, and a 200 ms tick enforces each download's deadline.
class THttpGetter : public QObject {
    Q_OBJECT
public:
    enum TLinkScan { scanAllLinks, scanInitialSite, scanInitialPath };
    enum TLinkReport { reportAllLinks, reportCurrentSiteLinks, reportCurrentPathLinks };

    // A page body is read up to this much; the rest is not waited for.
    static constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;
    static constexpr int kTickMs = 200;

    explicit THttpGetter(QObject* parent = nullptr);
    ~THttpGetter() override;

    QString StartingUrl;
    int DepthSearchLevel = 2;  // values below 1 are ignored
    int ConcurrentDownloads = 5;
    TLinkScan LinkScan = scanAllLinks;
    TLinkReport LinkReport = reportAllLinks;
    int TimeOut = 300;  // seconds per download
    int Retries = 3;
    QString Agent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.0; Windows NT; DigExt)");
    int HttpPort = 80;
    int MaxQueueSize = 5000;
    // Links remembered in one crawl; past this, new links are neither reported
    // nor followed, so a site of endless distinct links cannot exhaust memory.
    int MaxVisited = 100000;
    // The system's LAN proxy when one is switched on; empty: direct.
    QString proxyHost;
    quint16 proxyPort = 0;

    struct LinkFound {
        QString UrlFound;
        QString TypeLink;
        QString FromUrl;
        QString HostName;
        QString UrlPath;
        QString UrlPathWithFile;
        QString ExtraInfos;
        QString WriteToFile;
        char HrefOrSrc = ' ';
        int CountArea = 0;
        bool FollowIfHtmlLink = true;
    };
    std::function<void(const QString& text)> showMessage;
    std::function<void(const QString& hostName, const QString& url, const QByteArray& head, const QByteArray& body)>
        OnPageReceived;
    std::function<void(LinkFound& link)> OnLinkFound;
    std::function<void(const QString& url, uint errorCode, const QString& errorMsg)> OnError;
    std::function<void(bool working)> OnWorking;

    // Validates and queues StartingUrl; false (after its message) when it cannot start.
    bool Start();
    // Cancels the downloads and ends the crawl; OnWorking(false) follows from the event loop.
    void Stop();
    bool working() const { return m_working; }

private:
    struct Entry {
        QString url;
        QString referer;
        int level = 1;
        int attempt = 0;
    };
    struct Slot {
        std::unique_ptr<HttpClient> client;
        Entry entry;
        bool busy = false;
        qint64 deadline = 0;
        int status = 0;
        bool text = false;       // a text answer: its body is kept
        bool abandoned = false;  // not text, or out of scope: no page, no retry
        bool truncated = false;  // the body reached kMaxPageBytes
        QByteArray head;
        QByteArray body;
    };

    void fill();
    void startSlot(Slot& slot, const Entry& entry);
    void onDocBegin(Slot& slot, int status, const QByteArray& header);
    void onDocData(Slot& slot, const QByteArray& chunk);
    void onLocation(Slot& slot, const QString& url);
    void onDone(Slot& slot, int error);
    void fail(const Entry& entry, uint code, const QString& message);
    void retryOrFail(const Entry& entry, uint code, const QString& message);
    void processPage(const Entry& entry, const QString& finalUrl, const QByteArray& head, const QByteArray& body);
    void tick();
    void checkOver();
    bool inScanScope(const QUrl& link) const;

    std::vector<std::unique_ptr<Slot>> m_slots;
    std::deque<Entry> m_queue;
    QSet<QString> m_visited;
    QTimer m_tick;
    QElapsedTimer m_clock;
    QUrl m_start;
    QString m_startHost;  // "host:port" of the crawl's site
    bool m_working = false;
    bool m_stopping = false;
    bool m_overPosted = false;
    quint64 m_crawl = 0;  // counts crawls, so a finish posted for an old one is ignored
};

} // namespace cloakly
