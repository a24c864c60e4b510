#pragma once

#include "proxy_list/ProxyAddressParser.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace cloakly {

class THttpGetter;

// One harvest of proxies from the web: the first page (a custom URL, or a web
// search's result page) and then each queued URL, one crawl after another.
// Every page is reduced to text and searched for host:port pairs on the
// acceptable ports; each distinct pair is kept once. The window shows the
// state below and passes the two posted messages back in.
class ProxyExtraction : public QObject {
    Q_OBJECT
public:
    static constexpr int kNextStageMessage = 0x7F0;
    static constexpr int kFinishedMessage = 0x7F1;

    struct Settings {
        QString acceptablePorts;
        int downloads = 10;  // MaxExtractorCountEdit
        int maximum = 500;   // MaximumExtractionEdit
    };

    explicit ProxyExtraction(THttpGetter& crawler, QObject* parent = nullptr);

    std::function<Settings()> settings = [] { return Settings{}; };
    std::function<void(int message)> postMessage;
    std::function<void()> changed;                     // title, counters or bar moved
    std::function<void()> ended;                       // the run is over (before its results load)
    std::function<void(const QString& text)> warning;  // a run that could not download anything

    // False when the crawler refused the URL (it said why): the title reads
    // "WEB Extracting Aborted!".
    bool startCustom(const QString& url);
    bool startSearch(const QString& keyword);
    void cancel();
    // Message 0x7F0.
    void nextStage();
    // Message 0x7F1: the pairs found, at most the maximum.
    QList<HostAndPort> results() const;

    bool running() const { return m_running; }
    QString title() const { return m_title; }
    int pagesScanned() const { return m_pages; }
    int proxiesFound() const { return int(m_found.size()); }
    int barMaximum() const { return m_barMax; }
    int barValue() const { return m_barValue; }
    const QStringList& urlQueue() const { return m_urlQueue; }
    QString foundText() const;
    bool searchMode() const { return m_searchMode; }
    bool queueRunning() const { return m_queueRunning; }

    // The reference URL with "http://" in front unless it has a scheme.
    static QString withScheme(const QString& url);

private:
    bool begin(const QString& title, const QString& url, bool search);
    void configure(int depth, bool reportAll);
    void pageReceived(const QByteArray& body);
    void linkFound(const QString& url, const QString& type);
    void crawlerStopped();
    void queueUrl(const QString& url);
    void complete();
    void setTitle(const QString& title);

    THttpGetter& m_crawler;
    QStringList m_urlQueue;
    QSet<QString> m_queued;  // lower case
    QStringList m_found;     // "host:port", distinct, in discovery order
    QSet<QString> m_foundKeys;
    QString m_startUrl;
    QString m_title = QStringLiteral("Extracting Proxies From The WEB!");
    bool m_searchMode = false;
    bool m_queueRunning = false;
    bool m_running = false;
    bool m_cancelled = false;
    bool m_limitReached = false;
    int m_pages = 0;
    int m_barMax = 0;
    int m_barValue = 0;
};

} // namespace cloakly
