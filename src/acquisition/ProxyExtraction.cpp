/*
 * Runs a proxy hunt on top of a crawler: a first crawl of a start URL (a typed address or a
 * search-engine query), then a second stage that crawls each queued link one after another.
 * Crawler callbacks feed pageReceived, which pulls host:port pairs from the page text, filters
 * them by acceptable ports and drops case-insensitive duplicates, while linkFound fills the URL
 * queue during the first crawl only. When the crawler stops with URLs still queued,
 * kNextStageMessage is posted and nextStage must be called to go on; with an empty queue, complete
 * ends the run. m_running, set by begin, gates every callback.
 */
#include "acquisition/ProxyExtraction.h"

#include "acquisition/THttpGetter.h"
#include "acquisition/THyperParse.h"
#include "core/Endpoints.h"

#include <QUrl>

namespace cloakly {

ProxyExtraction::ProxyExtraction(THttpGetter& crawler, QObject* parent)
    : QObject(parent)
    , m_crawler(crawler)
{
    // Callbacks are installed once for the object's life; only the page body is used.
    m_crawler.OnPageReceived = [this](const QString&, const QString&, const QByteArray&, const QByteArray& body) {
        pageReceived(body);
    };
    m_crawler.OnLinkFound = [this](THttpGetter::LinkFound& link) { linkFound(link.UrlFound, link.TypeLink); };
    // Any stop of the crawler, including one caused by cancel, reaches crawlerStopped.
    m_crawler.OnWorking = [this](bool working) {
        if (!working)
            crawlerStopped();
    };
}

QString ProxyExtraction::withScheme(const QString& url)
{
    // An https address keeps its own scheme.
    if (url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return url;
    return QStringLiteral("http://") + url;
}

QString ProxyExtraction::foundText() const
{
    QString text;
    // Every pair ends with CRLF, the last one too.
    for (const QString& pair : m_found)
        text += pair + QLatin1String("\r\n");
    return text;
}

void ProxyExtraction::setTitle(const QString& title)
{
    m_title = title;
    if (changed)
        changed();
}

void ProxyExtraction::configure(int depth, bool reportAll)
{
    m_crawler.DepthSearchLevel = depth;
    // At least one download, even when the setting is 0 or negative.
    m_crawler.ConcurrentDownloads = std::max(1, settings().downloads);
    m_crawler.LinkScan = THttpGetter::scanInitialSite;
    m_crawler.LinkReport = reportAll ? THttpGetter::reportAllLinks : THttpGetter::reportCurrentSiteLinks;
}

// Refuses while a run is going and leaves it untouched; otherwise resets all per-run state,
// including the dedup sets.
bool ProxyExtraction::begin(const QString& title, const QString& url, bool search)
{
    if (m_running)
        return false;
    m_urlQueue.clear();
    m_queued.clear();
    m_found.clear();
    m_foundKeys.clear();
    m_pages = 0;
    m_barMax = 0;
    m_barValue = 0;
    m_searchMode = search;
    m_queueRunning = false;
    m_cancelled = false;
    m_limitReached = false;
    m_running = true;
    m_startUrl = url;
    setTitle(title);
    return true;
}

bool ProxyExtraction::startCustom(const QString& url)
{
    if (!begin(QStringLiteral("Scanning URL"), withScheme(url.trimmed()), false))
        return false;
    configure(1, false);
    m_crawler.StartingUrl = url.trimmed().isEmpty() ? QString() : m_startUrl;
    // On failure m_running is reset so a later start is accepted; complete is not called, so
    // neither ended nor postMessage fires.
    if (!m_crawler.Start()) {
        m_running = false;
        setTitle(QStringLiteral("WEB Extracting Aborted!"));
        return false;
    }
    return true;
}

bool ProxyExtraction::startSearch(const QString& keyword)
{
    QString phrase = keyword;
    // "anonymous proxy" becomes "anonymous+proxy"; the '+' is excluded from the percent-encoding
    // that follows, so it stays.
    phrase.replace(QLatin1Char(' '), QLatin1Char('+'));
    // "#", "&" or "%" in a keyword would otherwise cut or bend the query.
    phrase = QString::fromLatin1(QUrl::toPercentEncoding(phrase, "+"));
    const QUrl engine(Endpoints::searchEngineUrl());
    QUrl search;
    search.setScheme(engine.scheme().isEmpty() ? QStringLiteral("http") : engine.scheme());
    search.setHost(engine.host());
    search.setPort(engine.port());
    // The phrase is wrapped in encoded quotes, giving "…/search?q=%22anonymous+proxy%22".
    const QString url = search.toString() + QStringLiteral("/search?q=%22") + phrase + QStringLiteral("%22");
    if (!begin(QStringLiteral("Searching Google"), url, true))
        return false;
    const QString lower = phrase.toLower();
    // Tested on the encoded phrase; the proxy list URL is queued before any crawled link, so it is
    // crawled first in the second stage.
    if (lower.contains(QLatin1String("anonymous")) && lower.contains(QLatin1String("proxy")))
        queueUrl(Endpoints::proxyListUrl());
    configure(1, true);
    m_crawler.StartingUrl = url;
    if (!m_crawler.Start()) {
        m_running = false;
        setTitle(QStringLiteral("WEB Extracting Aborted!"));
        return false;
    }
    return true;
}

void ProxyExtraction::queueUrl(const QString& url)
{
    // Lowercased key: URLs differing only in case are queued once per run.
    const QString key = url.toLower();
    if (m_queued.contains(key))
        return;
    m_queued.insert(key);
    m_urlQueue.append(url);
}

void ProxyExtraction::linkFound(const QString& url, const QString& type)
{
    // While the second stage runs, found links are ignored, so the queue only grows from the first
    // crawl.
    if (m_queueRunning || (type != QLatin1String("htm") && type != QLatin1String("txt")))
        return;
    if (!m_searchMode) {
        queueUrl(url);
        return;
    }
    // The engine's links to similar pages name a result site after "q=related:".
    static const QLatin1String kRelated("q=related:");
    const QUrl link(url);
    const QString engineHost = QUrl(Endpoints::searchEngineUrl()).host();
    const qsizetype at = url.indexOf(kRelated);
    if (engineHost.isEmpty() || !link.host().contains(engineHost) || at < 0)
        return;
    QString target = url.mid(at + kRelated.size());
    const qsizetype amp = target.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        target.truncate(amp);
    target = QUrl::fromPercentEncoding(target.toLatin1());
    if (!target.isEmpty())
        queueUrl(withScheme(target));
}

void ProxyExtraction::pageReceived(const QByteArray& page)
{
    if (!m_running)
        return;
    ++m_pages;
    QByteArray body = page;
    body.replace('\n', ' ');
    body.replace('\r', ' ');
    const QByteArray text = THyperParse::text(body);
    const Settings s = settings();
    const QStringList pairs = filterPagePairs(findProxiesInText(QByteArrayView(text)), s.acceptablePorts);
    for (const QString& pair : pairs) {
        const QString key = pair.toLower();
        if (m_foundKeys.contains(key))
            continue;  // a pair on many pages is one proxy
        m_foundKeys.insert(key);
        m_found.append(pair);
    }
    if (changed)
        changed();
    // Checked after every page; m_limitReached makes cancel fire once. A maximum of 0 or less
    // means no limit.
    if (!m_limitReached && s.maximum > 0 && proxiesFound() >= s.maximum) {
        m_limitReached = true;
        cancel();
    }
}

void ProxyExtraction::cancel()
{
    if (!m_running)
        return;
    // With the queue emptied, crawlerStopped goes straight to complete instead of posting a next
    // stage.
    m_cancelled = true;
    m_urlQueue.clear();
    setTitle(m_limitReached ? QStringLiteral("Extraction Limit Reached! Finishing...")
                            : QStringLiteral("Extraction Canceled..."));
    if (m_crawler.working())
        m_crawler.Stop();
}

void ProxyExtraction::crawlerStopped()
{
    if (!m_running)
        return;
    // The next stage is not started here; nextStage runs it once the posted message comes back.
    if (!m_urlQueue.isEmpty()) {
        if (postMessage)
            postMessage(kNextStageMessage);
        return;
    }
    complete();
}

void ProxyExtraction::nextStage()
{
    if (!m_running || m_crawler.working())
        return;
    // Queued URLs the crawler refuses are skipped without a word.
    const auto quiet = m_crawler.showMessage;
    m_crawler.showMessage = nullptr;
    while (!m_urlQueue.isEmpty()) {
        configure(m_searchMode ? 3 : 1, false);
        m_queueRunning = true;
        m_crawler.StartingUrl = m_urlQueue.first();
        // The bar range is fixed when the stage first starts. With 5 queued, the first start shows
        // 0 of 5 and the next 1 of 5.
        if (m_barMax == 0) {
            m_barMax = int(m_urlQueue.size());
            m_title = m_searchMode ? QStringLiteral("Extracting From Result Pages")
                                   : QStringLiteral("Extracting From URL Links");
        }
        m_barValue = m_barMax - int(m_urlQueue.size());
        m_urlQueue.removeFirst();
        if (changed)
            changed();
        // A refused URL loops on to the next one; on success the stage waits for the next
        // crawlerStopped.
        if (m_crawler.Start()) {
            m_crawler.showMessage = quiet;
            return;
        }
    }
    m_crawler.showMessage = quiet;
    complete();
}

void ProxyExtraction::complete()
{
    m_running = false;
    // No page and no cancel: the run counts as aborted and also raises the warning.
    const bool nothing = m_pages == 0 && !m_cancelled;
    setTitle(nothing ? QStringLiteral("WEB Extracting Aborted!") : QStringLiteral("WEB Extracting Completed!"));
    if (ended)
        ended();
    // Posted first: the results belong to this run, whatever starts while the warning is up.
    if (postMessage)
        postMessage(kFinishedMessage);
    if (nothing && warning)
        warning(QStringLiteral("No page could be downloaded from ") + m_startUrl);
}

QList<HostAndPort> ProxyExtraction::results() const
{
    QList<HostAndPort> pairs;
    const int maximum = settings().maximum;
    for (const QString& line : m_found) {
        // A single page can push m_found past the maximum, so the cap is applied again here.
        if (maximum > 0 && pairs.size() >= maximum)
            break;
        QString bare = line;
        // Blanks are removed before splitting and again from each part.
        bare.remove(QLatin1Char(' '));
        HostAndPort p = splitHostPort(bare);
        p.host.remove(QLatin1Char(' '));
        p.port.remove(QLatin1Char(' '));
        pairs.append(p);
    }
    return pairs;
}

} // namespace cloakly
