/*
 * Crawls the web from one starting URL on a fixed set of HttpClient slots, all in one event loop.
 * Start checks the URL, builds the slots, queues the first page and calls fill, which gives queued
 * entries to idle slots. Each client's events go to onDocBegin, onDocData and onLocation, then to
 * onDone, which turns the outcome into a page, a retry or a failure and refills the slots.
 * processPage hands the page to its owner, reports the links it finds and queues page links that
 * are in scope and not too deep. m_visited is shared by the start URL, redirects and links, so
 * each URL is queued at most once per crawl, and checkOver posts the end once no slot is busy.
 */
#include "acquisition/THttpGetter.h"

#include "acquisition/LinkFinder.h"
#include "net/HttpClient.h"

namespace cloakly {

namespace {

// Only http and https pass; the scheme is compared in lower case.
bool isHttp(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

// A site is a host and its port: another port of the same host is another server.
QString siteOf(const QUrl& url)
{
    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    return url.host() + QLatin1Char(':') + QString::number(url.port(https ? 443 : 80));
}

} // namespace

THttpGetter::THttpGetter(QObject* parent)
    : QObject(parent)
{
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &THttpGetter::tick);
    m_clock.start();
}

THttpGetter::~THttpGetter() = default;

bool THttpGetter::Start()
{
    if (m_working)
        return false;  // one crawl at a time; the owner starts the next once this one is over
    const QString text = StartingUrl.trimmed();
    if (text.isEmpty()) {
        if (showMessage)
            showMessage(QStringLiteral("Please Specify The URL!"));
        return false;
    }
    // Strict parsing plus a required host turns away inputs such as "a.com" that QUrl would read
    // as a bare path.
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !isHttp(url)) {
        if (showMessage)
            showMessage(QStringLiteral("Wrong URL : ") + StartingUrl);
        return false;
    }
    if (url.port(url.scheme().toLower() == QLatin1String("https") ? 443 : 80) == 80 && HttpPort != 80)
        url.setPort(HttpPort);

    // A new crawl number, so a finish posted for an earlier crawl and the checks in processPage
    // can tell the crawls apart.
    ++m_crawl;
    m_stopping = false;
    m_overPosted = false;
    m_queue.clear();
    m_visited.clear();
    m_start = url;
    m_startHost = siteOf(url);
    m_slots.clear();
    // There is at least one slot even when ConcurrentDownloads is 0 or negative.
    const int count = std::max(1, ConcurrentDownloads);
    for (int i = 0; i < count; ++i) {
        auto slot = std::make_unique<Slot>();
        slot->client = std::make_unique<HttpClient>();
        // The lambdas hold raw Slot pointers; each Slot lives in its own unique_ptr, so its
        // address stays put while the vector grows.
        Slot* s = slot.get();
        HttpClient* c = s->client.get();
        c->followRedirects = true;
        c->collectBody = false;  // taken from the document data, bounded
        c->connectTimeoutMs = 0; // the crawl's own deadline holds
        c->idleTimeoutMs = 0;
        connect(c, &HttpClient::documentBegin, this,
                [this, s](int status, const QByteArray& header, qint64) { onDocBegin(*s, status, header); });
        connect(c, &HttpClient::documentData, this, [this, s](const QByteArray& chunk) { onDocData(*s, chunk); });
        connect(c, &HttpClient::locationChanged, this, [this, s](const QString& to) { onLocation(*s, to); });
        connect(c, &HttpClient::requestDone, this, [this, s](int error) { onDone(*s, error); });
        m_slots.push_back(std::move(slot));
    }
    const QString first = url.toString();
    // The start URL is marked visited, so a page that links back to it does not queue it again.
    m_visited.insert(first);
    // Level 1 with an empty referer is how onLocation recognises the starting page.
    m_queue.push_back({first, QString(), 1, 0});
    m_working = true;
    m_tick.start();
    if (OnWorking)
        OnWorking(true);
    fill();
    return true;
}

void THttpGetter::Stop()
{
    if (!m_working)
        return;
    // m_stopping is set before the aborts, so the aborted downloads are not processed as pages and
    // retryOrFail queues nothing.
    m_stopping = true;
    m_queue.clear();
    for (auto& slot : m_slots) {
        if (slot->busy) {
            slot->abandoned = true;
            slot->client->abort();
        }
    }
    // If no slot was busy, the finish is posted here; otherwise the last onDone gets there through
    // fill.
    checkOver();
}

void THttpGetter::fill()
{
    for (auto& slot : m_slots) {
        if (m_stopping || m_queue.empty())
            break;
        if (slot->busy)
            continue;
        const Entry entry = m_queue.front();
        m_queue.pop_front();
        startSlot(*slot, entry);
    }
    checkOver();
}

void THttpGetter::startSlot(Slot& slot, const Entry& entry)
{
    slot.entry = entry;
    slot.busy = true;
    slot.status = 0;
    slot.text = false;
    slot.abandoned = false;
    slot.truncated = false;
    slot.head.clear();
    slot.body.clear();
    // Measured on the crawl's clock with at least 1 s: TimeOut 300 at elapsed 5000 ms gives a
    // deadline of 305000 ms.
    slot.deadline = m_clock.elapsed() + qint64(std::max(1, TimeOut)) * 1000;
    HttpClient& c = *slot.client;
    // Agent, referer and proxy are read again at each download, so changes made between downloads
    // take effect on the next one.
    c.agent = Agent.toLatin1();
    c.referer = QUrl(entry.referer).toEncoded();
    c.noCache = true;
    c.proxyHost = proxyHost;
    c.proxyPort = proxyPort;
    c.get(entry.url);
}

void THttpGetter::onDocBegin(Slot& slot, int status, const QByteArray& header)
{
    slot.status = status;
    slot.head = header;
    // Any Content-Type holding "text/" counts, for example "text/html; charset=…".
    slot.text = slot.client->responseHeaderValue("Content-Type").toLower().contains("text/");
    if (!slot.text) {
        // Not a page: dropped at once, no page event, no retry.
        slot.abandoned = true;
        slot.client->abort();
    } else if (status != 200) {
        slot.client->abort();  // the status decides; the body is not needed
    }
}

void THttpGetter::onDocData(Slot& slot, const QByteArray& chunk)
{
    if (!slot.text || slot.status != 200 || slot.truncated)
        return;
    // For example, with 100 bytes of room left, only the first 100 bytes of a 1000-byte chunk are
    // kept, and the download is then cut off.
    const qint64 room = kMaxPageBytes - slot.body.size();
    slot.body.append(chunk.first(std::min<qint64>(room, chunk.size())));
    if (slot.body.size() >= kMaxPageBytes) {
        // Endless or huge: what came is the page.
        slot.truncated = true;
        slot.client->abort();
    }
}

void THttpGetter::onLocation(Slot& slot, const QString& to)
{
    const QUrl target(to);
    // A page reached by a redirect counts as visited: "/" moving to a linked
    // "/index.htm" must not fetch it twice.
    if (m_visited.contains(target.toString())) {
        slot.abandoned = true;
        slot.client->abort();
        return;
    }
    m_visited.insert(target.toString());
    // The starting page's redirect target becomes the site, so scanInitialSite follows a move to
    // another host. The scope check is skipped for it.
    if (slot.entry.level == 1 && slot.entry.referer.isEmpty() && slot.entry.url == m_start.toString()) {
        // The starting page moved: its new host is the crawl's site.
        m_startHost = siteOf(target);
        return;
    }
    // The failure is reported here. Because the slot is abandoned, onDone reports nothing more for
    // it.
    if (!inScanScope(target)) {
        slot.abandoned = true;
        slot.client->abort();
        fail(slot.entry, 0, QStringLiteral("Redirected out of the scanned site: ") + to);
    }
}

void THttpGetter::onDone(Slot& slot, int error)
{
    // A done report for a slot that is already free is ignored.
    if (!slot.busy)
        return;
    slot.busy = false;
    const Entry entry = slot.entry;
    const QString finalUrl = slot.client->location();
    const int status = slot.status;
    const bool abandoned = slot.abandoned;
    const bool truncated = slot.truncated;
    QByteArray head = std::move(slot.head);
    QByteArray body = std::move(slot.body);
    slot.head.clear();
    slot.body.clear();

    if (!abandoned && !m_stopping) {
        // A page cut short is still what arrived of it.
        if (status == 200 && (error == HttpClient::NoError || truncated || error == HttpClient::ShortBody)) {
            processPage(entry, finalUrl, head, body);
        } else if (status == 0) {
            if (error == HttpClient::TooManyRedirects || error == HttpClient::BadUrl)
                fail(entry, 0, slot.client->errorText());
            else
                retryOrFail(entry, 0, slot.client->errorText());  // no answer: the connection failed
        } else if ((status >= 201 && status <= 299) || (status >= 500 && status <= 599)) {
            retryOrFail(entry, uint(status), QStringLiteral("HTTP ") + QString::number(status));
        } else {
            fail(entry, uint(status), QStringLiteral("HTTP ") + QString::number(status));
        }
    }
    // Refilling also runs checkOver, which is how the crawl notices it has run dry.
    if (m_working)
        fill();
}

void THttpGetter::fail(const Entry& entry, uint code, const QString& message)
{
    if (OnError)
        OnError(entry.url, code, message);
}

void THttpGetter::retryOrFail(const Entry& entry, uint code, const QString& message)
{
    // With Retries 3, a URL is downloaded at most four times. Each retry goes to the back of the
    // queue.
    if (entry.attempt < Retries && !m_stopping) {
        Entry again = entry;
        ++again.attempt;
        m_queue.push_back(again);
        return;
    }
    fail(entry, code, message);
}

bool THttpGetter::inScanScope(const QUrl& link) const
{
    switch (LinkScan) {
    case scanAllLinks: return true;
    case scanInitialSite: return siteOf(link) == m_startHost;
    case scanInitialPath:
        return siteOf(link) == m_startHost && link.toString().contains(m_start.path());
    }
    return false;
}

void THttpGetter::processPage(const Entry& entry, const QString& finalUrl, const QByteArray& head,
                              const QByteArray& body)
{
    // Kept so a handler that stops the crawl, or starts another, is noticed after it returns.
    const quint64 crawl = m_crawl;
    const QUrl page(finalUrl.isEmpty() ? entry.url : finalUrl);
    if (OnPageReceived)
        OnPageReceived(page.host(), page.toString(), head, body);
    if (m_stopping || crawl != m_crawl)
        return;  // the handler stopped the crawl

    const QList<FoundLink> links = LinkFinder::find(LinkFinder::prepare(body), page);
    const QString pagePath = page.path();
    for (const FoundLink& found : links) {
        // Once MaxVisited URLs are remembered, further new links are neither reported nor
        // followed.
        if (m_visited.contains(found.url) || m_visited.size() >= MaxVisited)
            continue;
        m_visited.insert(found.url);
        const QUrl link(found.url);
        bool report = true;
        // These report filters compare a link with the current page, not with the crawl's start.
        if (LinkReport == reportCurrentSiteLinks)
            report = siteOf(link) == siteOf(page);
        else if (LinkReport == reportCurrentPathLinks)
            report = siteOf(link) == siteOf(page) && found.url.contains(pagePath);
        const bool scope = found.followable && inScanScope(link);
        bool follow = true;
        if (report && OnLinkFound) {
            LinkFound args;
            args.UrlFound = found.url;
            args.TypeLink = found.type;
            args.FromUrl = page.toString();
            args.HostName = link.host();
            // Everything up to the last "/": "/a/b/c.htm" gives "/a/b/". A path with no "/" gives
            // an empty string.
            args.UrlPath = link.path().left(link.path().lastIndexOf(QLatin1Char('/')) + 1);
            args.UrlPathWithFile = link.path();
            args.HrefOrSrc = found.hrefOrSrc;
            OnLinkFound(args);
            follow = args.FollowIfHtmlLink;
            if (m_stopping || crawl != m_crawl)
                return;
        }
        // Only "htm" links are followed. With DepthSearchLevel 2, links on the start page are
        // queued at level 2, and links found on those pages are not.
        if (follow && found.type == QLatin1String("htm") && scope && int(m_queue.size()) < MaxQueueSize
            && entry.level < std::max(1, DepthSearchLevel))
            m_queue.push_back({found.url, page.toString(), entry.level + 1, 0});
    }
}

void THttpGetter::tick()
{
    const qint64 now = m_clock.elapsed();
    for (auto& slot : m_slots) {
        // A slow download is reported as failed here. Marking it abandoned keeps onDone from
        // reporting it a second time.
        if (slot->busy && now >= slot->deadline) {
            // Not retried: a page that slow would only hold a slot again.
            const Entry entry = slot->entry;
            slot->abandoned = true;
            slot->client->abort();
            fail(entry, 0, QStringLiteral("TimeOut"));
        }
    }
}

void THttpGetter::checkOver()
{
    // The end is posted once per crawl. It waits until no slot is busy and the queue is empty, or
    // a stop has been asked for.
    if (!m_working || m_overPosted)
        return;
    for (const auto& slot : m_slots) {
        if (slot->busy)
            return;
    }
    if (!m_queue.empty() && !m_stopping)
        return;
    // Posted: never raised inside Stop or another event's handler.
    m_overPosted = true;
    const quint64 crawl = m_crawl;
    // The posted call does nothing if a newer crawl has started or this one is already over.
    QTimer::singleShot(0, this, [this, crawl] {
        if (crawl != m_crawl || !m_working)
            return;
        m_tick.stop();
        m_working = false;
        m_queue.clear();
        m_visited.clear();
        if (OnWorking)
            OnWorking(false);
    });
}

} // namespace cloakly
